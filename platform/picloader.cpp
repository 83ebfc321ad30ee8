/*
 * Decodes a picture from its bytes by the extension's kind: JPEG through libjpeg, whose fatal
 * errors jump back into decodeJpeg, and BMP, GIF and ICO through QImageReader with the format
 * named. LoadPictureFile checks that the file exists, reads it with MaxPictureFileBytes as the
 * limit, and passes the bytes and extension to DecodePicture.
 */
#include "picloader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <csetjmp>
#include <cstdio>

#include "file.h"
#include "paths.h"

extern "C" {
#include <jpeglib.h>
}

namespace kv {
inline namespace picloader {
namespace {

// 64 << 20 is 67,108,864 bytes.
constexpr std::uint64_t MaxPictureFileBytes = 64u << 20;

// jpegFail casts cinfo->err back to JpegError, which works only because mgr is the first member.
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void jpegFail(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}
void jpegQuiet(j_common_ptr, int) {}
void jpegNoMessage(j_common_ptr) {}

// Kept free of objects with destructors between setjmp and a longjmp: the
// image lives in the caller.
bool decodeJpeg(const unsigned char* data, unsigned long size, QImage* out) {
  jpeg_decompress_struct cinfo;
  JpegError err;
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = jpegFail;
  err.mgr.emit_message = jpegQuiet;
  err.mgr.output_message = jpegNoMessage;
  // A nonzero return means jpegFail jumped here from a libjpeg call below; the decoder is
  // destroyed and the image emptied.
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    *out = QImage();
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, const_cast<unsigned char*>(data), size);
  jpeg_read_header(&cinfo, TRUE);
  // Multiplied in long long: 65536 × 65536 is 2^32, past 32 bits. A picture of 8192 × 8192 is
  // exactly 1 << 26 and passes.
  long long pixels = static_cast<long long>(cinfo.image_width) * cinfo.image_height;
  if (cinfo.image_width == 0 || cinfo.image_height == 0 || pixels > MaxPicturePixels) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  // Sources that give other than three components after this request are refused below.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  if (cinfo.output_components != 3) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  *out = QImage(static_cast<int>(cinfo.output_width), static_cast<int>(cinfo.output_height),
                QImage::Format_RGB888);
  if (out->isNull()) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each scanline goes straight into the image's row, since RGB888 has libjpeg's three-byte RGB
    // layout.
    JSAMPROW row = out->scanLine(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

QImage DecodePicture(std::string_view bytes, std::string_view ext) {
  if (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
  std::string e = gbk::lower(ext);
  if (e == "jpg" || e == "jpeg") {
    QImage image;
    if (!decodeJpeg(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &image)) return {};
    return image.convertToFormat(QImage::Format_RGB32);
  }
  const char* format = e == "bmp" ? "bmp" : e == "gif" ? "gif" : e == "ico" ? "ico" : nullptr;
  if (!format) return {};
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  QSize size = reader.size();
  // When the reader cannot tell the size from the header, this check is skipped and read()
  // decides.
  if (size.isValid() && static_cast<long long>(size.width()) * size.height() > MaxPicturePixels) return {};
  QImage image = reader.read();
  if (image.isNull()) return {};
  return image;
}

QImage LoadPictureFile(const AnsiString& path) {
  if (!path::fileExists(path)) return {};
  FileData f = readWholeFile(path::toFs(path), MaxPictureFileBytes);
  if (!f.ok) return {};
  return DecodePicture(f.bytes, path::extOf(path));
}

}  // namespace picloader
}  // namespace kv
