#pragma once
// Small text helpers shared by the reader's stored values and captions.
#include <string>
#include <string_view>

namespace kv {

// Blanks and control characters trimmed at both ends, as AnsiString's Trim.
inline std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

// Line breaks become blanks: a stored value or a caption is one line.
inline std::string oneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace kv
