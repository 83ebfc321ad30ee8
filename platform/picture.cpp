#include "picture.h"

#include <jerror.h>
#include <jpeglib.h>

#include <QBuffer>
#include <QImageReader>
#include <algorithm>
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

// The decoder makes up grey for data that is not there: a file of a few
// bytes would decode to any size it declares. When the data runs out, the
// picture is refused.
void onJpegMessage(j_common_ptr cinfo, int level) {
  const int code = cinfo->err->msg_code;
  if (level < 0 && (code == JWRN_JPEG_EOF || code == JWRN_HIT_MARKER)) onJpegError(cinfo);
}

// A progressive file can repeat scans without end, each one a pass over the
// whole picture; real pictures have a dozen or so. Beyond a few dozen,
// every pass must be paid for by the file's bytes, so that a small file
// cannot buy hundreds of passes over a large picture.
constexpr int kMaxJpegScans = 500;
constexpr int kFreeJpegScans = 32;
constexpr std::int64_t kBlocksPerByte = 64;

struct JpegProgress {
  jpeg_progress_mgr mgr;
  int maxScans;
};

int scanCap(const jpeg_decompress_struct& cinfo, std::size_t fileBytes) {
  std::int64_t blocks = 0;
  for (int c = 0; c < cinfo.num_components; ++c)
    blocks += std::int64_t{cinfo.comp_info[c].width_in_blocks} * cinfo.comp_info[c].height_in_blocks;
  const std::int64_t paid =
      static_cast<std::int64_t>(fileBytes) * kBlocksPerByte / std::max<std::int64_t>(blocks, 1);
  return static_cast<int>(std::clamp<std::int64_t>(paid, kFreeJpegScans, kMaxJpegScans));
}

void limitScans(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > reinterpret_cast<JpegProgress*>(cinfo->progress)->maxScans) onJpegError(cinfo);
}

// Paper under ink: each of cyan, magenta and yellow takes its share of red,
// green and blue, black of all three. Adobe's writers (who say so in their
// marker) store every value inverted, 255 for no ink.
void cmykToRgb(const JSAMPLE* inks, unsigned char* rgb, std::size_t width, bool inverted) {
  for (std::size_t x = 0; x < width; ++x, inks += 4, rgb += 3) {
    unsigned paper[4];
    for (int i = 0; i < 4; ++i) paper[i] = inverted ? inks[i] : 255u - inks[i];
    for (int i = 0; i < 3; ++i) rgb[i] = static_cast<unsigned char>((paper[i] * paper[3] + 127) / 255);
  }
}

bool paidFor(std::int64_t width, std::int64_t height, std::size_t fileBytes) {
  return width * height <= static_cast<std::int64_t>(fileBytes) * kMaxPixelsPerByte;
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
  if (!size.isValid() || !limit.Admits(size.width(), size.height()) ||
      !paidFor(size.width(), size.height(), bytes.size()))
    return std::nullopt;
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
  err.mgr.emit_message = onJpegMessage;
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
  JpegProgress progress{};
  progress.mgr.progress_monitor = limitScans;
  progress.maxScans = kMaxJpegScans;
  cinfo.progress = &progress.mgr;
  jpeg_read_header(&cinfo, TRUE);
  progress.maxScans = scanCap(cinfo, bytes.size());
  // Before any room is made: a progressive file's coefficients for the
  // whole picture are allocated and filled at the start.
  if (!limit.Admits(cinfo.image_width, cinfo.image_height) ||
      !paidFor(cinfo.image_width, cinfo.image_height, bytes.size()))
    onJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
  // libjpeg makes no RGB of four components: those come as CMYK, and we
  // mix the colour ourselves.
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_RGB;
  jpeg_start_decompress(&cinfo);
  const std::int64_t w = cinfo.output_width, h = cinfo.output_height;
  if (w <= 0 || h <= 0 || !limit.Admits(w, h) || cinfo.output_components != (cmyk ? 4 : 3))
    onJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
  *out = QImage(static_cast<int>(w), static_cast<int>(h), QImage::Format_RGB888);
  if (out->isNull()) onJpegError(reinterpret_cast<j_common_ptr>(&cinfo));
  // A row of CMYK in the decoder's own pool, freed with it.
  JSAMPARRAY inks = cmyk ? (*cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&cinfo), JPOOL_IMAGE,
                                                      static_cast<JDIMENSION>(w * 4), 1)
                         : nullptr;
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out->scanLine(static_cast<int>(cinfo.output_scanline));
    if (!cmyk) {
      jpeg_read_scanlines(&cinfo, &row, 1);
      continue;
    }
    jpeg_read_scanlines(&cinfo, inks, 1);
    cmykToRgb(inks[0], row, static_cast<std::size_t>(w), cinfo.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  QImage result = std::move(*out);
  delete out;
  return result;
}

namespace {
// The format a picture file's name gives it; null for metafiles and the
// unknown.
const char* formatOf(std::string_view name) {
  const std::string ext = lowerAscii(path::extOf(name));
  if (ext == ".bmp") return "bmp";
  if (ext == ".ico") return "ico";
  if (ext == ".gif") return "gif";
  if (ext == ".jpg" || ext == ".jpeg") return "jpeg";
  return nullptr;
}
}  // namespace

std::optional<QImage> LoadPictureFile(const AnsiString& fileName, PictureLimit limit) {
  const char* format = formatOf(fileName);
  if (!format) return std::nullopt;
  if (!path::fileExists(fileName)) return std::nullopt;
  FileData d = readWholeFile(path::toFs(fileName), kMaxPictureFile);
  if (!d.ok) return std::nullopt;
  return DecodePicture(d.bytes, format, limit);
}

std::optional<QImage> LoadPictureFrom(ReadFile& file, std::string_view name, PictureLimit limit) {
  const char* format = formatOf(name);
  if (!format || !file.isOpen()) return std::nullopt;
  FileData d = readWhole(file, kMaxPictureFile);
  if (!d.ok) return std::nullopt;
  return DecodePicture(d.bytes, format, limit);
}

}  // namespace kv
