#include "markup.h"

#include <emmintrin.h>

#include <algorithm>
#include <climits>

namespace kv {

AnsiString TrimCtl(const AnsiString& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
  return s.substr(b, e - b);
}

void FTagAttr::SetTagText(const AnsiString& text) {
  TagText = TrimCtl(text);
  Parse();
}

void FTagAttr::Parse() {
  AttrCount = 0;
  std::size_t blank = TagText.find(' ');
  if (blank == AnsiString::npos) {
    Name = gbk::upper(TagText);
    return;
  }
  Name = TagText.substr(0, blank);
  AnsiString rest = TagText.substr(blank + 1);
  AnsiString name, value;
  while (AttrCount < MaxAttrs && NextAttr(rest, name, value)) {
    AttrName[AttrCount] = TrimCtl(name);
    AttrValue[AttrCount] = TrimCtl(value);
    ++AttrCount;
  }
}

bool FTagAttr::NextAttr(AnsiString& rest, AnsiString& name, AnsiString& value) {
  std::size_t eq = rest.find('=');
  if (rest.empty() || eq == AnsiString::npos) return false;
  name = rest.substr(0, eq);
  rest = rest.substr(eq + 1);
  std::size_t blank = rest.find(' ');
  if (blank != AnsiString::npos) {
    value = rest.substr(0, blank);
    rest = rest.substr(blank + 1);
  } else {
    value = rest;
    rest.clear();
  }
  return true;
}

namespace {

bool special(unsigned char c) {
  return c == '[' || c == '<' || c == '\r' || c == '\n' || c == 0;
}

// From a character start p, the first byte that may be markup ("[", "<", CR,
// LF or NUL) and is itself a character start, or size. A byte below 0x80
// always ends a character, so a candidate at i starts a character exactly
// when the run of bytes >= 0x80 right before it (after p) is even.
std::size_t skipPlain(const unsigned char* t, std::size_t p, std::size_t size) {
  std::size_t i = p;
  for (;;) {
    const __m128i lb = _mm_set1_epi8('['), lt = _mm_set1_epi8('<'), cr = _mm_set1_epi8('\r'),
                  lf = _mm_set1_epi8('\n'), nul = _mm_setzero_si128();
    while (i + 16 <= size) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t + i));
      __m128i m = _mm_or_si128(
          _mm_or_si128(_mm_cmpeq_epi8(v, lb), _mm_cmpeq_epi8(v, lt)),
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf)), _mm_cmpeq_epi8(v, nul)));
      int bits = _mm_movemask_epi8(m);
      if (bits) {
        i += static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(bits)));
        break;
      }
      i += 16;
    }
    if (i + 16 > size) {
      while (i < size && !special(t[i])) ++i;
      if (i >= size) return size;
    }
    // A NUL ends the text even right after a first byte.
    if (t[i] == 0) return i;
    std::size_t j = i;
    while (j > p && t[j - 1] >= 0x80) --j;
    if ((i - j) % 2 == 0) return i;
    ++i;  // the second byte of a character
  }
}

}  // namespace

std::int32_t NextToken(const AnsiString& text, std::int32_t& pos, AnsiString& before, AnsiString& content,
                       FTagAttr& attr) {
  enum State { Text, Bracket, Tag, Element, LineEnd };
  before.clear();
  content.clear();
  attr.Name.clear();
  // pos is 32-bit: bytes it cannot reach count as past the end, or a
  // wrapped pos would start the text over and over.
  const std::size_t size = std::min<std::size_t>(text.size(), INT32_MAX);
  std::size_t p = pos < 0 ? 0 : static_cast<std::size_t>(pos);
  const std::size_t s = p < size ? p : size;
  State state = Text;
  std::size_t tokenStart = 0;    // "[" or "<" of the token, or the line-end byte
  std::size_t contentStart = 0;  // after the opening tag's ">"
  std::size_t closeStart = 0;    // after the most recent "<" inside an element
  bool sawLt = false;

  // The text ends at its end or at a NUL byte.
  auto at = [&](std::size_t i) -> unsigned char {
    return i < size ? static_cast<unsigned char>(text[i]) : 0;
  };

  while (at(p) != 0) {
    unsigned char c = at(p);
    if (state == LineEnd) {
      if (c == '\n') ++p;
      before.assign(text, s, tokenStart - s);
      pos = static_cast<std::int32_t>(p);
      return ttLineEnd;
    }
    if (c >= 0x80) {
      p += at(p + 1) != 0 ? 2 : 1;
      continue;
    }
    switch (state) {
      case Text:
        if (!special(c)) {
          p = skipPlain(reinterpret_cast<const unsigned char*>(text.data()), p, size);
          continue;
        }
        if (c == '[') {
          tokenStart = p;
          state = Bracket;
        } else if (c == '<') {
          tokenStart = p;
          state = Tag;
        } else if (c == '\r' || c == '\n') {
          tokenStart = p;
          state = LineEnd;
        }
        break;
      case Bracket:
        if (c == ']') {
          before.assign(text, s, tokenStart - s);
          content.assign(text, tokenStart + 1, p - tokenStart - 1);
          pos = static_cast<std::int32_t>(p + 1);
          return ttKey;
        }
        if (c == '[') {
          tokenStart = p;
        } else if (c == '<') {
          tokenStart = p;
          state = Tag;
        }
        break;
      case Tag:
        if (c == '<') {
          tokenStart = p;
        } else if (c == '>') {
          attr.SetTagText(text.substr(tokenStart + 1, p - tokenStart - 1));
          contentStart = p + 1;
          sawLt = false;
          state = Element;
        }
        break;
      case Element:
        if (c == '<') {
          closeStart = p + 1;
          sawLt = true;
        } else if (c == '>' && sawLt) {
          std::size_t len = p - closeStart;
          if (len == attr.Name.size() + 1 && text[closeStart] == '/' &&
              text.compare(closeStart + 1, attr.Name.size(), attr.Name) == 0) {
            before.assign(text, s, tokenStart - s);
            content.assign(text, contentStart, closeStart - 1 - contentStart);
            pos = static_cast<std::int32_t>(p + 1);
            return ttElement;
          }
        }
        break;
      case LineEnd:
        break;
    }
    ++p;
  }
  // The end: everything from the start, malformed markup included, is text.
  std::size_t end = p < size ? p : size;
  before.assign(text, s, end - s);
  pos = static_cast<std::int32_t>(end);
  return ttEnd;
}

}  // namespace kv
