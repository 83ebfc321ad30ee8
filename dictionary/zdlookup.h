#pragma once
// Small pieces of a look-up that the window puts together: the text as it
// is looked up, and the dictionary count of the status bar.
#include <string_view>
#include <vector>

#include "fzd.h"
#include "gbk.h"

namespace kv {

// Leading and trailing bytes of value 32 or below removed.
AnsiString TrimLookupText(std::string_view text);

struct DictionaryCount {
  int open = 0;
  int selected = 0;  // open or not
};
DictionaryCount CountDictionaries(const std::vector<Fzd*>& dicts);

}  // namespace kv
