#pragma once
// Small text helpers shared by the reader's stored values and captions.
#include <string>
#include <string_view>

#include "gbk.h"

namespace kv {

// Line breaks become blanks: a stored value or a caption is one line.
inline std::string oneLine(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace kv
