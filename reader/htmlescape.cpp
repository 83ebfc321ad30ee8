/*
 * Escapes text for three contexts: HTML text, HTML attributes and CSS strings. The HTML forms
 * share escapeRuns, which classifies each byte through a 256-entry table and hands plain runs and
 * entity strings to an appender. That appender writes to FBuff for the append functions and to
 * std::string for htmlAttr. cssString works on its own, keeping double-byte pairs and hex-escaping
 * other bytes.
 */
#include "htmlescape.h"

#include <array>
#include <cstdint>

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

// What a byte is to the escaping: 0 plain, 1 special in text and attribute
// values, 2 special in attribute values only. A table lookup per byte, and
// plain bytes copied in runs: most texts have no special byte at all.
constexpr std::array<std::uint8_t, 256> kSpecial = [] {
  std::array<std::uint8_t, 256> t{};
  t['&'] = t['<'] = t['>'] = 1;
  t['"'] = t['\''] = 2;
  return t;
}();

template <class Append>
void escapeRuns(std::string_view s, bool attr, Append&& append) {
  // In text mode the quote bytes (class 2) exceed last and are copied as plain. This matches
  // entity, which returns null for them.
  const std::uint8_t last = attr ? 2 : 1;
  const char* run = s.data();
  const char* const end = run + s.size();
  for (const char* p = run; p != end; ++p) {
    const std::uint8_t k = kSpecial[static_cast<unsigned char>(*p)];
    if (k == 0 || k > last) continue;
    // This may append an empty run, as between two adjacent special bytes.
    append(std::string_view(run, static_cast<std::size_t>(p - run)));
    append(std::string_view(entity(*p, attr)));
    run = p + 1;
  }
  // This appends the tail after the last special byte, or the whole input if there was none.
  append(std::string_view(run, static_cast<std::size_t>(end - run)));
}

void appendEscaped(FBuff& out, std::string_view s, bool attr) {
  escapeRuns(s, attr, [&out](std::string_view part) { out.Append(part); });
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
  escapeRuns(s, true, [&out](std::string_view part) { out.append(part); });
  return out;
}

std::string cssString(std::string_view s) {
  static const char* hexDigits = "0123456789ABCDEF";
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // A lead byte 0x81–0xFE followed by a valid trail byte is copied as a pair, unchanged. A lone
    // byte of 0x80 or above falls to the next branch and is copied too.
    if (c >= 0x81 && c <= 0xFE && i + 1 < s.size() && validTrail(static_cast<unsigned char>(s[i + 1]))) {
      out += s[i];
      out += s[++i];
    } else if (c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == ' ' || c == '-' || c == '_' || c == '.') {
      out += static_cast<char>(c);
    } else {
      // Example: '"' (0x22) becomes "\22 " and a newline becomes "\A ". The trailing blank ends
      // the escape, so a following hex digit is not absorbed into it.
      out += '\\';
      if (c >= 16) out += hexDigits[c >> 4];
      out += hexDigits[c & 15];
      out += ' ';
    }
  }
  return out;
}

}  // namespace kv
