/*
 * Checks the bitmap writer. EncodeBmp yields an uncompressed 24-bit file with a 54-byte header and
 * bottom-up rows of blue, green and red bytes. SaveBmpFile writes that file with the given
 * resolution and reports failure to write.
 */
#include "bmpfile.h"

#include <gtest/gtest.h>

#include <QImage>

#include "test_support.h"

using namespace kv;

namespace {

TEST(Bmp, HeaderAndBottomUpPaddedRows) {
  QImage img(2, 2, QImage::Format_RGB32);
  img.setPixelColor(0, 0, QColor(1, 2, 3));
  img.setPixelColor(1, 0, QColor(4, 5, 6));
  img.setPixelColor(0, 1, QColor(7, 8, 9));
  img.setPixelColor(1, 1, QColor(10, 11, 12));
  // The file size 0x46 is 70 and the pixel offset 0x36 is 54. The positive height 2 puts the
  // image's bottom row first. 0x0EC4 is 3780 pixels per metre, about 96 dots per inch.
  const std::string b = EncodeBmp(img);
  // Rows of 6 bytes padded to 8; two rows after the 54 header bytes.
  EXPECT_EQ(kvtest::toHex(b),
            kvtest::toHex(kvtest::hex("42 4D 46 00 00 00 00 00 00 00 36 00 00 00"
                                      "28 00 00 00 02 00 00 00 02 00 00 00 01 00 18 00 00 00 00 00"
                                      "10 00 00 00 C4 0E 00 00 C4 0E 00 00 00 00 00 00 00 00 00 00"
                                      "09 08 07 0C 0B 0A 00 00"
                                      "03 02 01 06 05 04 00 00")));
}

TEST(Bmp, EmptyPictureIsAHeaderOnlyFile) {
  const std::string b = EncodeBmp(QImage());
  ASSERT_EQ(b.size(), 54u);
  EXPECT_EQ(b.substr(0, 2), "BM");
}

TEST(Bmp, SavedFileReadsBackAndTransparencyIsDropped) {
  kvtest::TempDir dir;
  QImage img(5, 3, QImage::Format_ARGB32);
  img.fill(QColor(200, 100, 50));
  img.setPixelColor(4, 2, QColor(1, 2, 3, 0));
  ASSERT_TRUE(SaveBmpFile(dir.file("p.bmp"), img, 600, 600));
  QImage back;
  ASSERT_TRUE(back.load(QString::fromStdString(dir.file("p.bmp")), "BMP"));
  EXPECT_EQ(back.size(), QSize(5, 3));
  EXPECT_EQ(back.pixelColor(0, 0), QColor(200, 100, 50));
  // Alpha is dropped: the fully transparent pixel comes back as opaque 1, 2, 3.
  EXPECT_EQ(back.pixelColor(4, 2), QColor(1, 2, 3));
  // 600 dots per inch is 600 / 0.0254, about 23622 pixels per metre.
  EXPECT_EQ(back.dotsPerMeterX(), 23622);
  EXPECT_FALSE(SaveBmpFile(dir.file("no/such/p.bmp"), img));
}

}  // namespace
