#include "htmlescape.h"

#include <cstring>

namespace kv {
namespace {

const char* entity(char c, bool attr) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return attr ? "&quot;" : nullptr;
    case '\'':
      return attr ? "&#39;" : nullptr;
    default:
      return nullptr;
  }
}

void appendEscaped(FBuff& out, std::string_view s, bool attr) {
  const char* specials = attr ? "&<>\"'" : "&<>";
  std::size_t run = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Plain bytes are copied in runs; most texts have no special byte at all.
    if (std::strchr(specials, s[i]) == nullptr || s[i] == '\0') continue;
    out.Append(s.substr(run, i - run));
    out.AppendStr(entity(s[i], attr));
    run = i + 1;
  }
  out.Append(s.substr(run));
}

bool validTrail(unsigned char c) {
  return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE);
}

}  // namespace

void appendHtmlText(FBuff& out, std::string_view s) {
  appendEscaped(out, s, false);
}
void appendHtmlAttr(FBuff& out, std::string_view s) {
  appendEscaped(out, s, true);
}

std::string htmlAttr(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    const char* e = entity(c, true);
    if (e)
      out += e;
    else
      out += c;
  }
  return out;
}

std::string cssString(std::string_view s) {
  static const char* hexDigits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x81 && c <= 0xFE && i + 1 < s.size() && validTrail(static_cast<unsigned char>(s[i + 1]))) {
      out += s[i];
      out += s[++i];
    } else if (c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      out += '\\';
      if (c >= 16) out += hexDigits[c >> 4];
      out += hexDigits[c & 15];
      out += ' ';
    }
  }
  return out;
}

}  // namespace kv
