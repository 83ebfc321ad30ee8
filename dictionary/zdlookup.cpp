/*
 * Trims the text to look up and counts open and selected dictionaries for the status bar; neither
 * function keeps state.
 */
#include "zdlookup.h"

namespace kv {

AnsiString TrimLookupText(std::string_view text) {
  // "\t ab \r\n" trims to "ab".
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  std::size_t b = 0, e = text.size();
  while (b < e && blank(text[b])) ++b;
  while (e > b && blank(text[e - 1])) --e;
  return AnsiString(text.substr(b, e - b));
}

DictionaryCount CountDictionaries(const std::vector<Fzd*>& dicts) {
  DictionaryCount c;
  for (const Fzd* d : dicts) {
    // Null entries are skipped.
    if (!d) continue;
    c.open += d->Opened();
    c.selected += d->Selected;
  }
  return c;
}

}  // namespace kv
