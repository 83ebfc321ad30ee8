#include "zdabout.h"

#include "uitexts.h"
#include "zdlookup.h"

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

}  // namespace

AnsiString NameOrUnknown(std::string_view name) {
  return name.empty() ? GetUiText(56) : AnsiString(name);
}

std::string ContactAddress(std::string_view contactLine) {
  const AnsiString trimmed = TrimLookupText(contactLine);
  std::string_view s = trimmed;
  if (!plainAddress(s)) return {};
  std::string address;
  if (startsNoCase(s, "mailto:") || startsNoCase(s, "http://") || startsNoCase(s, "https://")) {
    address = std::string(s);
  } else {
    if (startsNoCase(s, "email:")) s.remove_prefix(6);
    const std::size_t at = s.find('@');
    if (at == std::string_view::npos || at == 0 || at + 1 == s.size() ||
        s.find_first_of(":/?#") != std::string_view::npos)
      return {};
    address = "mailto:" + std::string(s);
  }
  return gbk::toUtf8(address);
}

}  // namespace kv
