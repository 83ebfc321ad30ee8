#pragma once
// The markup of scripture texts: "[" key "]" is a rare character,
// "<PIC>" name "</PIC>" a picture, any other element is left out with its
// content, and CR, LF, CR LF or LF LF is one line end. A byte of 0x80 or more
// and the byte after it are one character and never markup.
#include <cstdint>
#include <string>

#include "gbk.h"

namespace kv {

enum TokenKind : std::int32_t {
  ttEnd = 0,
  ttKey = 1,
  ttElement = 2,
  ttLineEnd = 4,
};

// The parts of one opening tag: its name and up to ten name=value pairs.
class FTagAttr {
 public:
  static constexpr int MaxAttrs = 10;

  std::int32_t AttrCount = 0;
  AnsiString TagText;
  AnsiString Name;
  AnsiString AttrName[MaxAttrs];
  AnsiString AttrValue[MaxAttrs];

  void SetTagText(const AnsiString& text);
  void Parse();
  static bool NextAttr(AnsiString& rest, AnsiString& name, AnsiString& value);
};

// Cuts the next token off text from pos (0-based) and advances pos. Call from
// pos 0 until it returns ttEnd.
std::int32_t NextToken(const AnsiString& text, std::int32_t& pos, AnsiString& before, AnsiString& content,
                       FTagAttr& attr);

// Blanks and control characters (bytes 0x20 and below) trimmed from both ends.
AnsiString TrimCtl(const AnsiString& s);

}  // namespace kv
