#pragma once
// The class library's picture loader: a picture file read by the format its
// extension names (BMP, icon, GIF, JPEG; metafiles count as pictures that
// cannot be loaded). JPEG goes through libjpeg, the others through QImage
// with the format fixed, so the bytes never choose their own decoder.
#include <QImage>
#include <optional>

#include "gbk.h"

namespace kv {

// Files larger than this are refused: no picture of an entry comes near it.
inline constexpr std::uint64_t kMaxPictureFile = std::uint64_t(64) << 20;
// Pictures with more pixels than this are refused before they are decoded.
inline constexpr std::int64_t kMaxPicturePixels = std::int64_t(64) << 20;

// The picture of a file named by a GBK path; nothing when it cannot be read
// (missing, unknown extension, bad data). A file that decodes to no pixels
// gives a null image.
std::optional<QImage> LoadPictureFile(const AnsiString& fileName);

// A JPEG image from its bytes; nothing when they are no JPEG.
std::optional<QImage> DecodeJpeg(std::string_view bytes);

}  // namespace kv
