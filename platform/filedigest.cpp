/*
 * Hashes a byte range of an open file with SHA-256 through pread, then the optional extra bytes,
 * and returns the digest as lower-case hex.
 */
#include "filedigest.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <cerrno>
#include <vector>

namespace kv {

std::string DigestOfRange(int fd, std::int64_t from, std::int64_t to, std::string_view then) {
  // A range with from equal to to hashes no file bytes, only those of then.
  if (fd < 0 || from < 0 || to < from) return {};
  QCryptographicHash hash(QCryptographicHash::Sha256);
  std::vector<char> buf(64 * 1024);
  while (from < to) {
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(to - from, std::int64_t(buf.size())));
    const ssize_t n = ::pread(fd, buf.data(), want, static_cast<off_t>(from));
    // An interrupted read is retried at the same offset.
    if (n < 0 && errno == EINTR) continue;
    // A file shorter than asked has none of the bytes to tell.
    if (n <= 0) return {};
    hash.addData(QByteArrayView(buf.data(), n));
    from += n;
  }
  hash.addData(QByteArrayView(then.data(), static_cast<qsizetype>(then.size())));
  return hash.result().toHex().toStdString();
}

}  // namespace kv
