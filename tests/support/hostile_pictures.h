#pragma once
// Pictures of a few dozen bytes whose headers declare a width x height far
// beyond their data: what a hostile picture folder or "qz.dat" holds.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

inline std::string le16(unsigned v) {
  return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
}
inline std::string le32(std::uint32_t v) {
  return le16(v & 0xFFFF) + le16(v >> 16);
}
inline std::string be16(unsigned v) {
  return {static_cast<char>(v >> 8 & 0xFF), static_cast<char>(v & 0xFF)};
}

// Screen and image of width x height, two colours, a scrap of LZW data.
inline std::string hostileGif(unsigned width, unsigned height) {
  return "GIF89a" + le16(width) + le16(height) + std::string("\x80\x00\x00", 3) +
         std::string("\x00\x00\x00\xFF\xFF\xFF", 6) + "\x2C" + le16(0) + le16(0) + le16(width) +
         le16(height) + std::string("\x00\x02\x02\x4C\x01\x00\x3B", 7);
}

// The info header of a 24-bit picture, as a BMP file and inside an icon.
inline std::string bitmapInfo(std::uint32_t width, std::uint32_t height, unsigned bits) {
  return le32(40) + le32(width) + le32(height) + le16(1) + le16(bits) + le32(0) + le32(0) + le32(2835) +
         le32(2835) + le32(0) + le32(0);
}

inline std::string hostileBmp(std::uint32_t width, std::uint32_t height) {
  const std::string info = bitmapInfo(width, height, 24);
  return "BM" + le32(14 + 40 + 16) + le32(0) + le32(14 + 40) + info + std::string(16, '\x7F');
}

// One icon whose bitmap declares width x height (an icon's bitmap holds
// twice the height: the picture and its mask); the pixels of a small one
// are all there.
inline std::string hostileIco(std::uint32_t width, std::uint32_t height) {
  const std::uint64_t pixels = std::uint64_t(width) * height;
  const std::size_t data =
      pixels <= 256 * 256 ? static_cast<std::size_t>(pixels * 4 + (width + 31) / 32 * 4 * height) : 64;
  const std::string image = bitmapInfo(width, height * 2, 32) + std::string(data, '\x7F');
  return le16(0) + le16(1) + le16(1) + std::string("\x00\x00\x00\x00", 4) + le16(1) + le16(32) +
         le32(static_cast<std::uint32_t>(image.size())) + le32(22) + image;
}

// Start, a quantization table, a frame header of width x height with three
// components, a scan header (the decoder's default code tables) and a scrap
// of data.
inline std::string hostileJpeg(unsigned width, unsigned height) {
  std::string sof = std::string("\xFF\xC0", 2) + be16(17) + "\x08" + be16(height) + be16(width) + "\x03" +
                    std::string("\x01\x11\x00\x02\x11\x00\x03\x11\x00", 9);
  std::string sos =
      std::string("\xFF\xDA", 2) + be16(12) + "\x03" + std::string("\x01\x00\x02\x11\x03\x11\x00\x3F\x00", 9);
  std::string dqt = std::string("\xFF\xDB", 2) + be16(67) + std::string(1, '\0') + std::string(64, '\x01');
  return std::string("\xFF\xD8", 2) + dqt + sof + sos + std::string(32, '\x55') + "\xFF\xD9";
}

// One file of each kind ("<stem>.bmp", .gif, .ico, .jpg) declaring a
// side x side picture: far beyond a budget when side is large, a real
// picture when it is small.
inline std::vector<std::pair<std::string, std::string>> picturesOfEveryKind(const std::string& stem,
                                                                             unsigned side) {
  return {{stem + ".bmp", hostileBmp(side, side)},
          {stem + ".gif", hostileGif(side, side)},
          {stem + ".ico", hostileIco(side, side)},
          {stem + ".jpg", hostileJpeg(side, side)}};
}

}  // namespace kvtest
