#include "picture.h"

#include <gtest/gtest.h>

#include <cmath>

#include "bmpfile.h"
#include "gifwriter.h"
#include "hostile_pictures.h"
#include "jpeg_bytes.h"
#include "test_support.h"

using namespace kv;
using kvtest::writeBytes;

namespace {

using kvtest::makeJpeg;

TEST(Picture, LoadsByExtensionAndRefusesTheRest) {
  kvtest::TempDir tmp;
  writeBytes(tmp.file("a.gif"), MakeGif(3, 2, {0, 0xFFFFFF}, {0, 1, 0, 1, 0, 1}));
  writeBytes(tmp.file("b.BMP"), EncodeBmp(QImage(4, 5, QImage::Format_RGB32)));
  const std::string jpeg = makeJpeg(7, 6);
  writeBytes(tmp.file("c.jpg"), jpeg);
  writeBytes(tmp.file("d.gif"), jpeg);  // the extension decides: no GIF
  writeBytes(tmp.file("e.wmf"), "whatever");
  writeBytes(tmp.file("f.jpeg"),
             jpeg.substr(0, jpeg.size() / 3));  // cut short: still a picture or none, no crash
  writeBytes(tmp.file("g.jpg"), "\xFF\xD8garbage");

  auto a = LoadPictureFile(tmp.file("a.gif"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), QSize(3, 2));
  auto b = LoadPictureFile(tmp.file("b.BMP"));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->size(), QSize(4, 5));
  auto c = LoadPictureFile(tmp.file("c.jpg"));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->size(), QSize(7, 6));
  EXPECT_NEAR(qGray(c->pixel(3, 3)), 128, 3);
  EXPECT_FALSE(LoadPictureFile(tmp.file("d.gif")));
  EXPECT_FALSE(LoadPictureFile(tmp.file("e.wmf")));
  EXPECT_FALSE(LoadPictureFile(tmp.file("g.jpg")));
  EXPECT_FALSE(LoadPictureFile(tmp.file("missing.gif")));
  (void)LoadPictureFile(tmp.file("f.jpeg"));
}

// The segments of a JPEG: each marker with its header and, for a scan, the
// coded data after it up to the next marker.
std::vector<std::string> jpegSegments(const std::string& j) {
  std::vector<std::string> out{j.substr(0, 2)};
  std::size_t pos = 2;
  while (pos + 4 <= j.size()) {
    const auto marker = static_cast<unsigned char>(j[pos + 1]);
    if (marker == 0xD9) break;
    std::size_t end =
        pos + 2 + (static_cast<unsigned char>(j[pos + 2]) << 8 | static_cast<unsigned char>(j[pos + 3]));
    if (marker == 0xDA)
      while (end + 1 < j.size() && !(j[end] == '\xFF' && j[end + 1] != 0 &&
                                     (static_cast<unsigned char>(j[end + 1]) & 0xF8) != 0xD0))
        ++end;
    out.push_back(j.substr(pos, end - pos));
    pos = end;
  }
  return out;
}

// Hostile progressive files: a tiny one that claims a huge picture, and one
// that repeats a scan thousands of times. Both are refused without the
// memory or time they ask for.
TEST(Picture, HostileProgressiveJpegRefusedEarly) {
  const std::vector<std::string> segs = jpegSegments(makeJpeg(16, 16, true));
  std::string huge, repeated;
  for (const std::string& s : segs) {
    std::string seg = s;
    if (seg.size() > 8 && static_cast<unsigned char>(seg[1]) == 0xC2) {
      std::string big = seg;
      big[5] = big[7] = '\x9C';  // 40000 x 40000
      big[6] = big[8] = '\x40';
      huge += big;
    } else {
      huge += seg;
    }
    repeated += seg;
    if (static_cast<unsigned char>(seg[1]) == 0xDA)
      for (int i = 0; i < 3000; ++i) repeated += seg;
  }
  huge += "\xFF\xD9";
  repeated += "\xFF\xD9";
  ASSERT_TRUE(DecodeJpeg(makeJpeg(16, 16, true)));
  EXPECT_FALSE(DecodeJpeg(huge));
  EXPECT_FALSE(DecodeJpeg(repeated));
}

// A few bytes declaring a picture far beyond the limit: refused from the
// header, before room is made for the pixels.
TEST(Picture, HostilePicturesOfEveryKindAreRefusedFromTheirHeader) {
  kvtest::TempDir tmp;
  const auto files = kvtest::picturesOfEveryKind("h", 40000);
  for (const auto& [name, bytes] : files) {
    writeBytes(tmp.file(name), bytes);
    EXPECT_FALSE(LoadPictureFile(tmp.file(name))) << name;
  }
  // The same files at a modest size are pictures: the size alone refuses.
  // (The JPEG decoder does not make up what its data lacks: see below.)
  auto modest = kvtest::picturesOfEveryKind("m", 64);
  modest.back().second = makeJpeg(64, 64);
  for (const auto& [name, bytes] : modest) {
    writeBytes(tmp.file(name), bytes);
    const auto picture = LoadPictureFile(tmp.file(name));
    ASSERT_TRUE(picture) << name;
    EXPECT_EQ(picture->size(), QSize(64, 64)) << name;
  }
  // Within the pixel limit of a page but not of a rare character's cell.
  const std::string gif = kvtest::hostileGif(7000, 4600);
  EXPECT_FALSE(DecodePicture(gif, "gif", kRareCharacterLimit));
  EXPECT_FALSE(DecodePicture(kvtest::hostileBmp(300, 10), "bmp", kRareCharacterLimit));
  const auto small =
      DecodePicture(MakeGif(3, 2, {0, 0xFFFFFF}, {0, 1, 0, 1, 0, 1}), "gif", kRareCharacterLimit);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), QSize(3, 2));
}

// The header up to the first scan of a JPEG, and that scan's header alone.
std::pair<std::string, std::string> headersAndFirstScan(const std::string& jpeg) {
  std::string head;
  for (const std::string& seg : jpegSegments(jpeg)) {
    if (static_cast<unsigned char>(seg[1]) == 0xDA)
      return {head, seg.substr(0, 2 + (static_cast<unsigned char>(seg[2]) << 8 |
                                       static_cast<unsigned char>(seg[3])))};
    head += seg;
  }
  return {head, {}};
}

// The frame header of a JPEG's headers set to width x height.
std::string resized(std::string head, unsigned width, unsigned height) {
  for (std::size_t p = 2; p + 9 < head.size();) {
    const auto marker = static_cast<unsigned char>(head[p + 1]);
    if (marker == 0xC0 || marker == 0xC2) {
      head.replace(p + 5, 4, kvtest::be16(height) + kvtest::be16(width));
      break;
    }
    p += 2 + (static_cast<unsigned char>(head[p + 2]) << 8 | static_cast<unsigned char>(head[p + 3]));
  }
  return head;
}

// Real files whose data runs out before the picture they declare is
// complete: the decoder would make up the rest, at the cost of the declared
// size. Each is refused; the same pictures whole still load.
TEST(Picture, JpegWhoseDataRunsOutIsRefused) {
  const std::string whole = makeJpeg(256, 256), wholeProgressive = makeJpeg(256, 256, true);
  const auto [head, scan] = headersAndFirstScan(makeJpeg(16, 16, true));
  std::string emptyScans400 = resized(head, 2000, 2000), emptyScans600 = resized(head, 8000, 8000);
  for (int i = 0; i < 400; ++i) emptyScans400 += scan;
  for (int i = 0; i < 600; ++i) emptyScans600 += scan;
  emptyScans400 += "\xFF\xD9";
  emptyScans600 += "\xFF\xD9";
  // A comment pays for the declared size with bytes that are no picture.
  std::string padded = kvtest::hostileJpeg(2000, 2000);
  padded.insert(2, std::string("\xFF\xFE", 2) + kvtest::be16(2 + 4000) + std::string(4000, 'c'));
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"declares 8000 x 8000 in a few dozen bytes", kvtest::hostileJpeg(8000, 8000)},
      {"declares 64 x 64 with 32 bytes of data", kvtest::hostileJpeg(64, 64)},
      {"declares 2000 x 2000 behind a comment of 4000 bytes", padded},
      {"a real picture cut in half", whole.substr(0, whole.size() / 2)},
      {"a real picture cut in half, its end marker kept", whole.substr(0, whole.size() / 2) + "\xFF\xD9"},
      {"a progressive picture cut in half", wholeProgressive.substr(0, wholeProgressive.size() / 2)},
      {"400 empty scans of 2000 x 2000", emptyScans400},
      {"600 empty scans of 8000 x 8000", emptyScans600},
  };
  for (const auto& c : cases) EXPECT_FALSE(DecodeJpeg(c.bytes)) << c.name;
  for (const std::string& real : {whole, wholeProgressive}) {
    const auto picture = DecodeJpeg(real);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->size(), QSize(256, 256));
    EXPECT_NEAR(qGray(picture->pixel(200, 200)), 128, 3);
  }
}

// Each scan of a progressive file is a pass over the whole picture: beyond
// the few dozen of a real picture, the passes must be paid for by the
// file's bytes. A valid file of 379 scans over a flat picture of a few
// kilobytes is refused; the same picture in the usual scans loads, and so
// does the many-scan one when it is small.
TEST(Picture, ProgressiveScansArePaidForByTheFilesBytes) {
  const std::string many = makeJpeg(512, 512, true, kvtest::manyScans());
  EXPECT_FALSE(DecodeJpeg(many)) << many.size() << " bytes";
  const auto usual = DecodeJpeg(makeJpeg(512, 512, true));
  ASSERT_TRUE(usual);
  EXPECT_EQ(usual->size(), QSize(512, 512));
  const auto small = DecodeJpeg(makeJpeg(48, 48, true, kvtest::manyScans()));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->size(), QSize(48, 48));
}

// Four-component pictures, as print work and scanned plates are saved:
// CMYK with ink amounts, CMYK inverted under the Adobe marker, and YCCK
// (always under the marker). Each file of a known ink shows the colour that
// ink gives on paper; the header checks and the limit apply to them alike.
TEST(Picture, CmykAndYcckJpegsShowTheirColour) {
  struct Ink {
    const char* name;
    unsigned char cmyk[4];
  } inks[] = {
      {"red", {0, 255, 255, 0}}, {"blue", {255, 255, 0, 0}},    {"white", {0, 0, 0, 0}},
      {"black", {0, 0, 0, 255}}, {"muted", {30, 140, 220, 60}}, {"grey", {0, 0, 0, 128}},
  };
  const struct {
    const char* name;
    J_COLOR_SPACE stored;
    bool adobe;
  } kinds[] = {{"CMYK", JCS_CMYK, false}, {"Adobe CMYK", JCS_CMYK, true}, {"Adobe YCCK", JCS_YCCK, true}};
  kvtest::TempDir tmp;
  for (const auto& kind : kinds)
    for (const Ink& ink : inks) {
      SCOPED_TRACE(std::string(kind.name) + " " + ink.name);
      const std::string bytes = kvtest::makeCmykJpeg(24, 16, ink.cmyk, kind.stored, kind.adobe);
      writeBytes(tmp.file("p.jpg"), bytes);
      const auto picture = LoadPictureFile(tmp.file("p.jpg"));
      ASSERT_TRUE(picture);
      ASSERT_EQ(picture->size(), QSize(24, 16));
      auto paper = [&](int ch) {
        return static_cast<int>(std::lround((255.0 - ink.cmyk[ch]) * (255.0 - ink.cmyk[3]) / 255.0));
      };
      for (QPoint at : {QPoint(0, 0), QPoint(12, 8), QPoint(23, 15)}) {
        const QRgb c = picture->pixel(at);
        EXPECT_NEAR(qRed(c), paper(0), 4) << at.x() << "," << at.y();
        EXPECT_NEAR(qGreen(c), paper(1), 4) << at.x() << "," << at.y();
        EXPECT_NEAR(qBlue(c), paper(2), 4) << at.x() << "," << at.y();
      }
      // The limit and the header checks as for every JPEG.
      EXPECT_FALSE(DecodeJpeg(bytes, PictureLimit{24 * 16 - 1}));
      EXPECT_FALSE(DecodeJpeg(bytes.substr(0, bytes.size() / 2)));
    }
  // A file of another writer, inverted under the Adobe marker: red ink
  // on the left half, cyan on the right.
  const auto other = LoadPictureFile(std::string(KV_TEST_DATA_DIR) + "/platform/data/cmyk-red-cyan.jpg");
  ASSERT_TRUE(other);
  ASSERT_EQ(other->size(), QSize(16, 8));
  for (auto [x, rgb] : {std::pair{2, qRgb(255, 0, 0)}, std::pair{13, qRgb(0, 255, 255)}}) {
    const QRgb c = other->pixel(x, 4);
    EXPECT_NEAR(qRed(c), qRed(rgb), 6) << x;
    EXPECT_NEAR(qGreen(c), qGreen(rgb), 6) << x;
    EXPECT_NEAR(qBlue(c), qBlue(rgb), 6) << x;
  }
}

// Other kinds: a file with fewer bytes than its declared size needs is
// refused from its header, however little the limit asks.
TEST(Picture, PicturesOfEveryKindMustPayForTheirSizeWithBytes) {
  for (const auto& [name, bytes] : kvtest::picturesOfEveryKind("h", 5000)) {
    const std::string format = name.ends_with(".jpg") ? "jpeg" : name.substr(name.size() - 3);
    EXPECT_FALSE(DecodePicture(bytes, format.c_str())) << name;
  }
}

}  // namespace
