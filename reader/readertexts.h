#pragma once
// The reader's user-interface texts: one fixed table addressed by number.
// Every caption, hint and message set at run time comes from here.
#include "gbk.h"

namespace kv {

constexpr int ReaderTextCount = 56;

// A copy of text `index` (GBK); an index outside the table gives an empty text.
AnsiString GetText(int index);

}  // namespace kv
