#pragma once
// Small GIF streams built in code: a four-colour palette (black, white, red,
// blue).
#include <cstdint>
#include <string>
#include <vector>

#include "gifwriter.h"

namespace kvtest {

inline std::string gifBytes(int width, int height, const std::vector<std::uint8_t>& pixels) {
  return kv::MakeGif(width, height, {0x000000, 0xFFFFFF, 0xFF0000, 0x0000FF}, pixels);
}

// A width x height picture in one colour of the palette.
inline std::string gifBytes(int width, int height, std::uint8_t colour) {
  return gifBytes(width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width * height), colour));
}

}  // namespace kvtest
