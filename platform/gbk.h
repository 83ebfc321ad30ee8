#pragma once
// The GBK codec. Every text of the programs is a std::string of GBK bytes;
// Unicode appears only where a text meets Qt. Unicode to GBK writes "?" for a
// character GBK lacks; GBK to Unicode decodes a character at a time, so one
// bad sequence spoils only itself.
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

namespace kv {

using AnsiString = std::string;

namespace gbk {

// UTF-16 units (host order) to GBK. An unpaired surrogate or a character GBK
// lacks becomes "?"; a NUL unit is kept as a NUL byte.
std::string fromUtf16(const char16_t* units, std::size_t count);
inline std::string fromUtf16(std::u16string_view s) {
  return fromUtf16(s.data(), s.size());
}
// Appends instead of returning; the hot path of the text readers.
void appendUtf16(const char16_t* units, std::size_t count, std::string& out);

// GBK to UTF-16. A byte sequence that is no GBK character becomes "?".
std::u16string toUtf16(std::string_view gbk);

std::string fromUtf8(std::string_view utf8);
std::string toUtf8(std::string_view gbk);

QString toQString(std::string_view gbk);
std::string fromQString(const QString& text);
// Whether every character of text has a GBK form (fromQString loses none).
bool encodes(const QString& text);

// A literal of the system written in UTF-8 source, as GBK bytes.
inline std::string lit(std::string_view utf8) {
  return fromUtf8(utf8);
}

// The double-byte rule: a byte of 0x80 or more and the byte after it form one
// character.
inline bool isLead(unsigned char c) {
  return c >= 0x80;
}
inline bool isLead(char c) {
  return static_cast<unsigned char>(c) >= 0x80;
}

// Index of the character after the one starting at pos (at most size()).
inline std::size_t nextChar(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  if (isLead(s[pos]) && pos + 1 < s.size()) return pos + 2;
  return pos + 1;
}

// Whether pos starts a character when the text is walked from its start.
bool isCharStart(std::string_view s, std::size_t pos);

// The largest character start <= pos: cutting there never splits a character.
std::size_t floorCharStart(std::string_view s, std::size_t pos);

// At most maxBytes of s without splitting a character.
inline std::string_view truncate(std::string_view s, std::size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  return s.substr(0, floorCharStart(s, maxBytes));
}

// ASCII upper and lower case; double-byte characters are left as they are.
std::string upper(std::string_view s);
std::string lower(std::string_view s);
// Case-insensitive (ASCII letters only) comparison; double-byte aware.
bool equalsNoCase(std::string_view a, std::string_view b);

// Tells UTF-8 text from GBK, fed a piece at a time: UTF-8 when the bytes up
// to the end (or the first NUL) are all valid UTF-8 and at least one
// character takes three or four bytes, as every Chinese character does.
// GBK text practically never is. Two-byte sequences alone do not count:
// GBK words such as 谢谢 are made of them (they read as Cyrillic letters).
class Utf8Sniffer {
 public:
  // False once more bytes cannot change the answer (an invalid sequence, a NUL).
  bool Feed(std::string_view bytes);
  // After the last piece: whether the text is UTF-8.
  bool IsUtf8() const { return !invalid_ && need_ == 0 && wide_; }

 private:
  int need_ = 0;              // continuation bytes still to come
  unsigned char low_ = 0x80;  // the range the next one must lie in
  unsigned char high_ = 0xBF;
  bool invalid_ = false;
  bool ended_ = false;
  bool wide_ = false;
};

}  // namespace gbk

// Blanks and control characters trimmed at both ends, as AnsiString's Trim
// (no such byte is ever the second byte of a character).
inline std::string_view trimBlanks(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 0x20) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 0x20) s.remove_suffix(1);
  return s;
}

}  // namespace kv
