#pragma once
// Windows bitmap files: 24 bits per pixel, rows bottom-up and padded to four
// bytes, the resolution in the header. Written by our own small encoder, so
// the bytes are the same on every machine and an empty picture (0 x 0) can
// be written as well.
#include <QImage>
#include <string>

#include "gbk.h"

namespace kv {

// The bytes of a bitmap file for image (alpha is dropped: transparent
// pixels become what their colour channels hold, so callers compose onto a
// background first). Resolution in pixels per inch.
std::string EncodeBmp(const QImage& image, int ppiX = 96, int ppiY = 96);

// Writes image as a bitmap file named by a GBK path, replacing the file
// atomically. False when it could not be written.
bool SaveBmpFile(const AnsiString& fileName, const QImage& image, int ppiX = 96, int ppiY = 96);

}  // namespace kv
