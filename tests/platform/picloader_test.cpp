/*
 * Checks which files the picture loader turns into images: files of each kind are written to a
 * temporary folder, then loaded, and only those whose extension and content agree come back
 * non-null. Helpers build a test image and, through Qt's writer, its JPEG bytes in memory.
 */
#include "picloader.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImageWriter>

#include "bmpfile.h"
#include "gifwriter.h"
#include "test_support.h"

using namespace kv;

namespace {

// A red fill with a blue top row, so that a blue pixel at row 0 shows the rows were not decoded
// upside down.
QImage sample(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(qRgb(200, 30, 30));
  for (int x = 0; x < w; ++x) img.setPixel(x, 0, qRgb(0, 0, 250));
  return img;
}

std::string jpegBytes(const QImage& img) {
  QByteArray data;
  QBuffer buffer(&data);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter w(&buffer, "jpeg");
  w.setQuality(100);
  // An empty result lets the JPEG test skip rather than fail when Qt has no JPEG writer.
  if (!w.write(img)) return {};
  return data.toStdString();
}

}  // namespace

TEST(PictureLoader, KindsByExtension) {
  kvtest::TempDir dir;
  QImage img = sample(12, 7);
  kvtest::writeBytes(dir.file("a.bmp"), EncodeBmp(img));
  kvtest::writeBytes(dir.file("b.GIF"), MakeGif(3, 2, {0x000000, 0xFFFFFF}, {0, 1, 0, 1, 0, 1}));
  kvtest::writeBytes(dir.file("c.wmf"), EncodeBmp(img));  // a metafile is never loaded
  kvtest::writeBytes(dir.file("d.gif"), EncodeBmp(img));  // content of another kind
  kvtest::writeBytes(dir.file("e.txt"), "hello");

  QImage bmp = LoadPictureFile(dir.file("a.bmp"));
  ASSERT_FALSE(bmp.isNull());
  EXPECT_EQ(bmp.size(), QSize(12, 7));
  EXPECT_EQ(bmp.pixel(3, 0), qRgb(0, 0, 250));
  EXPECT_EQ(LoadPictureFile(dir.file("b.GIF")).size(), QSize(3, 2));
  EXPECT_TRUE(LoadPictureFile(dir.file("c.wmf")).isNull());
  EXPECT_TRUE(LoadPictureFile(dir.file("d.gif")).isNull());
  EXPECT_TRUE(LoadPictureFile(dir.file("e.txt")).isNull());
  EXPECT_TRUE(LoadPictureFile(dir.file("missing.bmp")).isNull());
  EXPECT_TRUE(LoadPictureFile(dir.path()).isNull());  // a folder
}

TEST(PictureLoader, JpegThroughLibjpeg) {
  std::string jpeg = jpegBytes(sample(40, 30));
  if (jpeg.empty()) GTEST_SKIP() << "no JPEG writer to make the fixture";
  QImage img = DecodePicture(jpeg, ".JPG");
  ASSERT_FALSE(img.isNull());
  EXPECT_EQ(img.size(), QSize(40, 30));
  QColor c = img.pixelColor(20, 20);
  EXPECT_NEAR(c.red(), 200, 12);
  EXPECT_NEAR(c.blue(), 30, 12);
  // The kind is accepted as ".JPG", with a dot and in capitals, and as "jpeg" without one.
  EXPECT_FALSE(DecodePicture(jpeg, "jpeg").isNull());

  // Damaged: cut short, garbage, a header claiming a huge picture.
  for (std::size_t n : {std::size_t(0), std::size_t(2), std::size_t(20), jpeg.size() / 2}) {
    QImage cut = DecodePicture(jpeg.substr(0, n), "jpg");
    EXPECT_TRUE(cut.isNull() || cut.size() == QSize(40, 30)) << n;  // libjpeg fills a cut tail
  }
  EXPECT_TRUE(DecodePicture(std::string(100, '\xAB'), "jpg").isNull());
  std::string huge = jpeg;
  // Width and height of the first SOF0 frame header.
  std::size_t sof = huge.find("\xFF\xC0");
  ASSERT_NE(sof, std::string::npos);
  // Offsets 5 to 8 after the marker hold height then width, two bytes each, so the header now
  // claims 65535 x 65535.
  huge[sof + 5] = '\xFF';
  huge[sof + 6] = '\xFF';
  huge[sof + 7] = '\xFF';
  huge[sof + 8] = '\xFF';
  EXPECT_TRUE(DecodePicture(huge, "jpg").isNull());
}
