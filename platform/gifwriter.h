#pragma once
// A small GIF writer for pictures we make ourselves (the sample's rare
// characters, test fixtures): up to four colours, and LZW data that sends a
// clear code before every two pixels, so every code stays three bits wide.
// Simple and always valid; not meant to be small.
#include <cstdint>
#include <string>
#include <vector>

namespace kv {

// palette: up to four 0xRRGGBB colours; pixels: width * height indexes into it.
std::string MakeGif(int width, int height, const std::vector<std::uint32_t>& palette,
                    const std::vector<std::uint8_t>& pixels);

}  // namespace kv
