#include "picture.h"

#include <jpeglib.h>

#include <QBuffer>
#include <QImageReader>
#include <csetjmp>
#include <cstdio>

#include "file.h"
#include "paths.h"

namespace kv {

namespace {

struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

void onJpegError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  std::longjmp(err->jump, 1);
}

void quietJpeg(j_common_ptr, int) {}

// A progressive file can repeat scans without end, each one a pass over the
// whole picture; real pictures have a dozen or so.
constexpr int kMaxJpegScans = 500;

void limitScans(j_common_ptr cinfo) {
  if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxJpegScans)
    onJpegError(cinfo);
}

std::string lowerAscii(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

}  // namespace

std::optional<QImage> DecodePicture(std::string_view bytes, const char* format, PictureLimit limit) {
  if (std::string_view(format) == "jpeg") return DecodeJpeg(bytes, limit);
  QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QBuffer buffer(&data);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setDecideFormatFromContent(false);
  // The header alone: a size it cannot tell is no picture of ours.
  const QSize size = reader.size();
  if (!size.isValid() || !limit.Admits(size.width(), size.height())) return std::nullopt;
  QImage image;
  if (!reader.read(&image)) return std::nullopt;
  if (!limit.Admits(image.width(), image.height())) return std::nullopt;
  return image;
}

std::optional<QImage> DecodeJpeg(std::string_view bytes, PictureLimit limit) {
  jpeg_decompress_struct cinfo{};
  JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  err.mgr.emit_message = quietJpeg;
  // Objects with destructors stay out of the frame that longjmp leaves.
  QImage* out = new QImage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    delete out;
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(bytes.data()),
               static_cast<unsigned long>(bytes.size()));
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limitScans;
  cinfo.progress = &progress;
  jpeg_read_header(&cinfo, TRUE);
  // Before any room is made: a progressive file's coefficients for the
  // whole picture are allocated and filled at the start.
  if (!limit.Admits(cinfo.image_width, cinfo.image_height))
    onJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const std::int64_t w = cinfo.output_width, h = cinfo.output_height;
  if (w <= 0 || h <= 0 || !limit.Admits(w, h) || cinfo.output_components != 3)
    onJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
  *out = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB888);
  if (out->isNull()) onJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->scanLine(static_cast<int>(cinfo.output_scanline));
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  QImage result = std::move(*out);
  delete out;
  return result;
}

std::optional<QImage> LoadPictureFile(const AnsiString& fileName, PictureLimit limit) {
  const std::string ext = lowerAscii(path::extOf(fileName));
  const char* format = "jpeg";
  if (ext == ".bmp")
    format = "bmp";
  else if (ext == ".ico")
    format = "ico";
  else if (ext == ".gif")
    format = "gif";
  else if (ext != ".jpg" && ext != ".jpeg")
    return std::nullopt;  // metafiles and the unknown
  if (!path::fileExists(fileName)) return std::nullopt;
  FileData d = readWholeFile(path::toFs(fileName), kMaxPictureFile);
  if (!d.ok) return std::nullopt;
  return DecodePicture(d.bytes, format, limit);
}

}  // namespace kv
