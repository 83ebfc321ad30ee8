#pragma once
// The class library's picture loader: a picture file opened by name, its
// kind taken from the extension as the loader does (".bmp", ".ico", ".gif",
// ".jpg"/".jpeg"). Metafiles and anything else count as pictures that cannot
// be loaded. JPEG goes through libjpeg, the others through QImage.
#include <QImage>
#include <string_view>

#include "gbk.h"

namespace kv {

// Its own inline namespace keeps this loader apart, at link time, from the
// one of picture.h, which has the same name and argument.
inline namespace picloader {

// The picture, or a null image when the file is missing, of a kind we do not
// load, damaged, or larger than MaxPicturePixels.
QImage LoadPictureFile(const AnsiString& path);

// Decoding from bytes; ext is the extension, with or without its dot, any case.
QImage DecodePicture(std::string_view bytes, std::string_view ext);

inline constexpr long long MaxPicturePixels = 1LL << 26;

}  // namespace picloader
}  // namespace kv
