#pragma once
// An image list: equally sized pictures picked by index, as bullets and hot
// spots of the rich-text view draw them. The caller keeps it; items that use
// it hold a share of it, so it outlives every item that shows it.
#include <QImage>
#include <cstdint>
#include <vector>

namespace kv {

struct TImageList {
  std::int32_t Width = 16;
  std::int32_t Height = 16;
  std::vector<QImage> Images;

  int Count() const { return static_cast<int>(Images.size()); }
  // The image at index, or a null image outside the list.
  QImage Image(int index) const {
    return index >= 0 && index < Count() ? Images[static_cast<std::size_t>(index)] : QImage();
  }
};

}  // namespace kv
