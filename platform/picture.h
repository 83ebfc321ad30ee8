#pragma once
// The class library's picture loader: a picture file read by the format its
// extension names (BMP, icon, GIF, JPEG; metafiles count as pictures that
// cannot be loaded). JPEG goes through libjpeg, the others through QImage
// with the format fixed, so the bytes never choose their own decoder.
#include <QImage>
#include <optional>

#include "file.h"
#include "gbk.h"

namespace kv {

// Files larger than this are refused: no picture of an entry comes near it.
inline constexpr std::uint64_t kMaxPictureFile = std::uint64_t(64) << 20;
// Pictures with more pixels than this are refused before they are decoded.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t(64) << 20;

// The largest picture decoded: one whose header declares more is refused
// before any room is made for its pixels (a few bytes can declare gigabytes).
struct PictureLimit {
  std::int64_t MaxPixels = kMaxPicturePixels;
  int MaxSide = 1 << 30;
  bool Admits(std::int64_t width, std::int64_t height) const {
    return width <= MaxSide && height <= MaxSide && width * height <= MaxPixels;
  }
};
// No picture of the formats read packs more pixels than this into one byte
// of its file (a 12-bit code of GIF's LZW stands for 4096 pixels at most):
// a file with fewer bytes than its declared size needs is refused from the
// header, whatever the decoder would make up for the rest.
inline constexpr std::int64_t kMaxPixelsPerByte = 4096;
// A rare character is drawn into the cell of one character.
inline constexpr PictureLimit kRareCharacterLimit{256 * 256, 256};

// The picture of a file named by a GBK path; nothing when it cannot be read
// (missing, unknown extension, bad data, larger than the limit). A file that
// decodes to no pixels gives a null image.
std::optional<QImage> LoadPictureFile(const AnsiString& fileName, PictureLimit limit = {});
// The same from a file already open (found below a folder held open), its
// format from the name's extension.
std::optional<QImage> LoadPictureFrom(ReadFile& file, std::string_view name, PictureLimit limit = {});

// A picture from its bytes in the given format ("bmp", "gif", "ico",
// "jpeg"); nothing when they are not one within the limit.
std::optional<QImage> DecodePicture(std::string_view bytes, const char* format, PictureLimit limit = {});

// A JPEG image from its bytes, in RGB also when it was saved in CMYK or
// YCCK; nothing when they are no JPEG.
std::optional<QImage> DecodeJpeg(std::string_view bytes, PictureLimit limit = {});

}  // namespace kv
