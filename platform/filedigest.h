#pragma once
// A digest of part of an open file: what tells a file's bytes from another
// edition's without keeping them.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

// The SHA-256 digest, in lower-case hex, of the bytes from..to of the file
// open as fd (read at their offsets; the position is left alone). Empty
// when they cannot all be read. The bytes of then, when given, follow them.
std::string DigestOfRange(int fd, std::int64_t from, std::int64_t to, std::string_view then = {});

}  // namespace kv
