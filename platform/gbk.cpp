/*
 * GBK and UTF-16 convert through two 64K look-up tables, built once from iconv on first use. The
 * UTF-8 and QString forms are layered on top by passing through UTF-16. The character-aware
 * helpers walk from the text's start with nextChar, because a GBK trail byte can lie in the ASCII
 * range and only a forward walk finds the boundaries. Utf8Sniffer is a separate state machine
 * whose state carries across Feed calls.
 */
#include "gbk.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace kv::gbk {
namespace {

// Owns an iconv descriptor. The constructor throws when iconv lacks the pair, and the exception
// leaves tables() on its first use.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  iconv_t get() {
    // The all-null call resets the shift state, so each use starts from the initial state.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return cd_;
  }

 private:
  iconv_t cd_;
};

bool isHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool isLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

// Conversion tables, built once from iconv: a table look-up per character is
// many times faster than iconv on long texts.
struct Tables {
  std::vector<std::uint16_t> toGbk;  // by UTF-16 unit: GBK code, 0 when missing
  std::vector<char16_t> fromGbk;     // by lead << 8 | trail: unit, 0 when no character
  // With 0x10000 entries, any UTF-16 unit, or lead << 8 | trail, indexes the table directly. 0 can
  // mark "none" because ASCII never reaches the tables.
  Tables() : toGbk(0x10000, 0), fromGbk(0x10000, 0) {
    Iconv gbkToUnicode("UTF-16LE", "GBK");
    iconv_t cd = gbkToUnicode.get();
    // Lead 0x81-0xFE with trail 0x40-0xFE spans GBK's double-byte range, and each pair is
    // converted on its own.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
      for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        char16_t out[2];
        char* ip = in;
        char* op = reinterpret_cast<char*>(out);
        std::size_t il = 2, ol = sizeof out;
        // A pair that fails or does not give exactly one UTF-16 unit stays 0. After an error the
        // state is reset before the next pair.
        if (iconv(cd, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || ol != 2) {
          iconv(cd, nullptr, nullptr, nullptr, nullptr);
          continue;
        }
        fromGbk[lead << 8 | trail] = out[0];
      }
    }
    Iconv unicodeToGbk("GBK", "UTF-16LE");
    iconv_t back = unicodeToGbk.get();
    for (unsigned u = 0x80; u <= 0xFFFF; ++u) {
      if (u >= 0xD800 && u <= 0xDFFF) continue;
      char16_t in = static_cast<char16_t>(u);
      unsigned char out[4];
      char* ip = reinterpret_cast<char*>(&in);
      char* op = reinterpret_cast<char*>(out);
      std::size_t il = 2, ol = sizeof out;
      if (iconv(back, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1)) {
        iconv(back, nullptr, nullptr, nullptr, nullptr);
        continue;
      }
      // One output byte is stored as is; two are stored as lead << 8 | trail, e.g. bytes C4 E3
      // become 0xC4E3.
      std::size_t n = sizeof out - ol;
      if (n == 1)
        toGbk[u] = out[0];
      else if (n == 2)
        toGbk[u] = static_cast<std::uint16_t>(out[0] << 8 | out[1]);
    }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

void appendUtf16(const char16_t* units, std::size_t count, std::string& out) {
  const std::uint16_t* table = tables().toGbk.data();
  std::size_t w = out.size();
  // The output grows to the worst case of two bytes per unit, is written through a raw pointer,
  // and is cut back to w at the end.
  out.resize(w + count * 2);
  char* o = out.data();
  for (std::size_t i = 0; i < count; ++i) {
    char16_t u = units[i];
    if (u < 0x80) {
      o[w++] = static_cast<char>(u);
      continue;
    }
    std::uint16_t g = table[u];
    if (g == 0) {
      // Missing, or a surrogate: a pair is one character, "?" for both units.
      if (isHigh(u) && i + 1 < count && isLow(units[i + 1])) ++i;
      o[w++] = '?';
    } else if (g < 0x100) {
      o[w++] = static_cast<char>(g);
    } else {
      o[w++] = static_cast<char>(g >> 8);
      o[w++] = static_cast<char>(g & 0xFF);
    }
  }
  out.resize(w);
}

std::string fromUtf16(const char16_t* units, std::size_t count) {
  std::string out;
  out.reserve(count * 2);
  appendUtf16(units, count, out);
  return out;
}

std::u16string toUtf16(std::string_view s) {
  const char16_t* table = tables().fromGbk.data();
  // There are never more units than input bytes, so s.size() bounds the output.
  std::u16string out(s.size(), u'\0');
  std::size_t w = 0;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out[w++] = c;
      ++i;
      continue;
    }
    char16_t u = 0;
    // A lead byte at the very end has no trail, so u stays 0 and becomes "?".
    if (i + 1 < s.size()) u = table[c << 8 | static_cast<unsigned char>(s[i + 1])];
    // Not a GBK character: one character by the double-byte rule becomes "?".
    out[w++] = u ? u : u'?';
    // A lead byte with a following byte always advances two, even when the pair is invalid, so one
    // bad pair yields a single "?".
    i = nextChar(s, i);
  }
  out.resize(w);
  return out;
}

std::string fromUtf8(std::string_view utf8) {
  QString q = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  return fromQString(q);
}

std::string toUtf8(std::string_view gbk) {
  return toQString(gbk).toStdString();
}

QString toQString(std::string_view gbk) {
  std::u16string u = toUtf16(gbk);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

std::string fromQString(const QString& text) {
  return fromUtf16(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

bool encodes(const QString& text) {
  // Any character turned into "?" makes the round trip differ from the original.
  return toQString(fromQString(text)) == text;
}

bool isCharStart(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return pos == s.size();
  std::size_t i = 0;
  while (i < pos) i = nextChar(s, i);
  return i == pos;
}

// For s = "a\xC4\xE3b" and pos 2: i = 0 steps to 1, and the next start, 3, is past 2, so the
// result is 1.
std::size_t floorCharStart(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  std::size_t i = 0;
  while (true) {
    std::size_t n = nextChar(s, i);
    if (n > pos) return i;
    i = n;
  }
}

std::string upper(std::string_view s) {
  std::string out(s);
  // Stepping by nextChar skips trail bytes, which may fall in 'a'-'z', so double-byte characters
  // are never changed.
  for (std::size_t i = 0; i < out.size(); i = nextChar(out, i)) {
    char& c = out[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); i = nextChar(out, i)) {
    char& c = out[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  // ASCII case changes keep the byte count, so texts of different lengths can never match.
  if (a.size() != b.size()) return false;
  return upper(a) == upper(b);
}

bool Utf8Sniffer::Feed(std::string_view bytes) {
  for (const char ch : bytes) {
    // Once the text is invalid or has ended, later bytes change nothing and Feed keeps returning
    // false.
    if (invalid_ || ended_) return false;
    const auto c = static_cast<unsigned char>(ch);
    if (need_ > 0) {
      // low_ and high_ narrow only the first continuation byte. E0 needs A0-BF, shutting out
      // overlong forms, and ED needs 80-9F, shutting out surrogates. Afterwards the range is reset
      // to 80-BF.
      if (c < low_ || c > high_) {
        invalid_ = true;
        return false;
      }
      low_ = 0x80;
      high_ = 0xBF;
      --need_;
      continue;
    }
    if (c == 0) {
      ended_ = true;
    } else if (c < 0x80) {
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      need_ = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      // No overlong forms, no surrogates.
      need_ = 2;
      wide_ = true;
      if (c == 0xE0) low_ = 0xA0;
      if (c == 0xED) high_ = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need_ = 3;
      wide_ = true;
      if (c == 0xF0) low_ = 0x90;
      if (c == 0xF4) high_ = 0x8F;
    } else {
      // Bytes 80-C1 as a lead, and F5-FF, can start no UTF-8 character.
      invalid_ = true;
    }
  }
  return !invalid_ && !ended_;
}

}  // namespace kv::gbk
