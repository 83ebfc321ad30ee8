/*
 * Serialises a QImage as an uncompressed 24-bit bitmap in memory and writes it to a file
 * atomically. The image is converted to RGB888 first. The 54-byte header and the padded rows are
 * then appended through little-endian helpers.
 */
#include "bmpfile.h"

#include <cstdint>

#include "file.h"
#include "fonts.h"
#include "paths.h"

namespace kv {

namespace {

// Writes the low byte first, the byte order the bitmap header fields use.
void put16(std::string& s, std::uint32_t v) {
  s.push_back(char(v & 0xFF));
  s.push_back(char((v >> 8) & 0xFF));
}
void put32(std::string& s, std::uint32_t v) {
  put16(s, v & 0xFFFF);
  put16(s, v >> 16);
}

}  // namespace

std::string EncodeBmp(const QImage& image, int ppiX, int ppiY) {
  QImage rgb = image.isNull() ? QImage() : image.convertToFormat(QImage::Format_RGB888);
  const std::uint32_t w = rgb.isNull() ? 0 : std::uint32_t(rgb.width());
  const std::uint32_t h = rgb.isNull() ? 0 : std::uint32_t(rgb.height());
  // Rows pad to a multiple of four bytes. A 5-pixel row takes 15 bytes and pads to 16.
  const std::uint64_t stride = (std::uint64_t(w) * 3 + 3) / 4 * 4;
  const std::uint64_t pixels = stride * h;
  std::string s;
  s.reserve(std::size_t(54 + pixels));
  // File header, then the 40-byte info header.
  s += "BM";
  put32(s, std::uint32_t(54 + pixels));
  put32(s, 0);
  put32(s, 54);
  put32(s, 40);
  put32(s, w);
  // A positive height means the rows are stored bottom-up, matching the loop below.
  put32(s, h);
  put16(s, 1);
  put16(s, 24);
  put32(s, 0);  // no compression
  put32(s, std::uint32_t(pixels));
  // Pixels per metre, as a 96 dpi screen gives 3780.
  put32(s, std::uint32_t(MulDiv(ppiX > 0 ? ppiX : 96, 10000, 254)));
  put32(s, std::uint32_t(MulDiv(ppiY > 0 ? ppiY : 96, 10000, 254)));
  put32(s, 0);
  put32(s, 0);
  // y-- > 0 runs y from h-1 down to 0, and the loop body never runs when h is 0.
  for (std::uint32_t y = h; y-- > 0;) {
    const uchar* line = rgb.constScanLine(int(y));
    std::size_t start = s.size();
    for (std::uint32_t x = 0; x < w; ++x) {
      // RGB888 holds R, G, B, while the file wants B, G, R.
      s.push_back(char(line[x * 3 + 2]));
      s.push_back(char(line[x * 3 + 1]));
      s.push_back(char(line[x * 3]));
    }
    // Fills the row with zeros up to stride.
    s.append(std::size_t(stride) - (s.size() - start), '\0');
  }
  return s;
}

bool SaveBmpFile(const AnsiString& fileName, const QImage& image, int ppiX, int ppiY) {
  // An empty name is refused before any encoding.
  if (fileName.empty()) return false;
  return writeFileAtomic(path::toFs(fileName), EncodeBmp(image, ppiX, ppiY));
}

}  // namespace kv
