#include "filedevice.h"

#include <algorithm>
#include <utility>

namespace kv {

TFileDevice::TFileDevice(ReadFile file, QObject* parent) : QIODevice(parent), file_(std::move(file)) {
  if (file_.isOpen() && file_.seek(0)) open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TFileDevice::size() const {
  return std::max<qint64>(file_.size(), 0);
}

bool TFileDevice::seek(qint64 pos) {
  return file_.seek(pos) && QIODevice::seek(pos);
}

qint64 TFileDevice::readData(char* data, qint64 maxSize) {
  if (maxSize <= 0) return 0;
  return file_.read(data, static_cast<std::size_t>(maxSize));
}

}  // namespace kv
