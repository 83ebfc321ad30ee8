#include "filedevice.h"

#include <algorithm>
#include <utility>

namespace kv {
namespace {

std::atomic<TFileDevice::ReadHook> readHook{nullptr};

}  // namespace

void TFileDevice::SetReadHook(ReadHook hook) {
  readHook.store(hook);
}

TFileDevice::TFileDevice(ReadFile file, QObject* parent)
    : QIODevice(parent), file_(std::move(file)), end_(std::max<qint64>(file_.size(), 0)) {
  if (file_.isOpen() && file_.seek(0)) open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 TFileDevice::size() const {
  return end_.load();
}

bool TFileDevice::seek(qint64 pos) {
  return file_.seek(pos) && QIODevice::seek(pos);
}

qint64 TFileDevice::readData(char* data, qint64 maxSize) {
  if (maxSize <= 0) return 0;
  const qint64 at = file_.position(), end = end_.load();
  const qint64 wanted = std::min(maxSize, std::max<qint64>(end - at, 0));
  const qint64 n = file_.read(data, static_cast<std::size_t>(maxSize));
  // A read stops short of what the size promised only at the real end of a
  // file cut shorter since: the device ends there, or nothing would ever
  // tell a reader waiting for the rest that it never comes.
  if (n >= 0 && n < wanted) end_.store(at + n);
  if (ReadHook hook = readHook.load()) hook(file_, n);
  return n;
}

}  // namespace kv
