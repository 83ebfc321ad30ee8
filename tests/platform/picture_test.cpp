#include "picture.h"

#include <gtest/gtest.h>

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
  const auto modest = kvtest::picturesOfEveryKind("m", 64);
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

}  // namespace
