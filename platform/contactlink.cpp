#include "contactlink.h"

#include "gbk.h"

namespace kv {

namespace {

bool startsNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && gbk::equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// No blanks, controls, quotes or angle brackets: one address, nothing more.
bool plainAddress(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (c <= ' ' || c == 0x7F || c == '"' || c == '<' || c == '>' || c == '\\') return false;
  return true;
}

// The text after a label ending in a colon (single-byte or full-width), or
// the whole text when there is none.
std::string_view afterLabel(std::string_view s) {
  static const std::string wideColon = gbk::lit("：");
  for (std::size_t i = 0; i < s.size(); i = gbk::nextChar(s, i)) {
    if (s[i] == ':') return s.substr(i + 1);
    if (s.compare(i, wideColon.size(), wideColon) == 0) return s.substr(i + wideColon.size());
  }
  return s;
}

}  // namespace

std::string ContactAddress(std::string_view contactLine) {
  std::string_view s = trimBlanks(contactLine);
  std::string address;
  if (startsNoCase(s, "mailto:") || startsNoCase(s, "http://") || startsNoCase(s, "https://")) {
    if (!plainAddress(s)) return {};
    address = std::string(s);
  } else {
    s = trimBlanks(afterLabel(s));
    const std::size_t at = s.find('@');
    if (!plainAddress(s) || at == std::string_view::npos || at == 0 || at + 1 == s.size() ||
        s.find_first_of(":/?#") != std::string_view::npos)
      return {};
    address = "mailto:" + std::string(s);
  }
  return gbk::toUtf8(address);
}

}  // namespace kv
