#pragma once
// Folder paths held as texts end with a separator; the reader appends "/"
// (a "\" written on Windows counts as one too, unless it is the second byte of
// a double-byte character).
#include <string_view>

#include "gbk.h"

namespace kv {

constexpr char PathSep = '/';

inline bool endsWithSep(std::string_view s) {
  if (s.empty()) return false;
  std::size_t last = s.size() - 1;
  return (s[last] == '/' || s[last] == '\\') && gbk::isCharStart(s, last);
}

// A separator appended to a text that is not empty and does not end with one.
inline AnsiString withTrailingSep(AnsiString s) {
  if (!s.empty() && !endsWithSep(s)) s += PathSep;
  return s;
}

}  // namespace kv
