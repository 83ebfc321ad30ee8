/*
 * Writes a whole GIF89a file into a string: header, a four-entry global colour table, and one
 * image covering the picture. The LZW data uses 3-bit codes packed low bits first and is cut into
 * sub-blocks of at most 255 bytes.
 */
#include "gifwriter.h"

namespace kv {

std::string MakeGif(int width, int height, const std::vector<std::uint32_t>& palette,
                    const std::vector<std::uint8_t>& pixels) {
  auto u16 = [](std::string& s, int v) {
    s.push_back(static_cast<char>(v & 0xFF));
    s.push_back(static_cast<char>((v >> 8) & 0xFF));
  };
  std::string out = "GIF89a";
  u16(out, width);
  u16(out, height);
  // 0x81 means a global table is present with size field 1, i.e. 2^(1+1) = 4 entries; background
  // index and aspect are 0.
  out += std::string("\x81\x00\x00", 3);  // global palette of 4 colours
  for (std::size_t i = 0; i < 4; ++i) {
    std::uint32_t c = i < palette.size() ? palette[i] : 0;
    out.push_back(static_cast<char>((c >> 16) & 0xFF));
    out.push_back(static_cast<char>((c >> 8) & 0xFF));
    out.push_back(static_cast<char>(c & 0xFF));
  }
  out.push_back(',');
  u16(out, 0);
  u16(out, 0);
  u16(out, width);
  u16(out, height);
  out.push_back('\0');
  out.push_back('\x02');  // minimum code size: codes 0-3 pixels, 4 clear, 5 end

  std::string data;
  std::uint32_t acc = 0;
  int bits = 0;
  auto code = [&](std::uint32_t c) {
    // Codes are packed from the low bits up, and each full byte is flushed as soon as it fills.
    acc |= c << bits;
    bits += 3;
    while (bits >= 8) {
      data.push_back(static_cast<char>(acc & 0xFF));
      acc >>= 8;
      bits -= 8;
    }
  };
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // A clear before every two pixels keeps the decoder's table small enough that every code stays
    // three bits wide.
    if (i % 2 == 0) code(4);
    code(pixels[i] & 3);
  }
  code(5);
  // Leftover bits go out in a final byte padded with zeros.
  if (bits > 0) data.push_back(static_cast<char>(acc & 0xFF));
  for (std::size_t pos = 0; pos < data.size(); pos += 255) {
    std::string chunk = data.substr(pos, 255);
    out.push_back(static_cast<char>(chunk.size()));
    out += chunk;
  }
  // A zero-length block ends the image data, and ';' ends the file.
  out.push_back('\0');
  out.push_back(';');
  return out;
}

}  // namespace kv
