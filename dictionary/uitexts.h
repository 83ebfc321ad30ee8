#pragma once
// The dictionary's 119 user-interface texts: built in, and overridden per
// language by "lang.ini" in a sub-folder of the program folder named after
// the language identifier. Texts are never used as printf formats: "%d" and
// "%s" are filled by FormatUiText, and a translation is taken only when its
// placeholders are those of the built-in text, in order, or the first of
// them.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "gbk.h"

namespace kv {

constexpr int UiTextCount = 119;

// Text index (0 to 118); any other index gives an empty text.
const AnsiString& GetUiText(int index);
const AnsiString& BuiltInUiText(int index);
// Back to the built-in texts (for tests).
void ResetUiTexts();

// programDir + langId in decimal + "/lang.ini".
AnsiString LanguageFileName(std::string_view programDir, std::uint16_t langId);
// Takes keys "0" to "118" of section [Zanpel] when the file exists; a
// missing key keeps the text, an empty value empties it.
void LoadLanguageFile(std::string_view programDir, std::uint16_t langId);

// One value for a placeholder: "%d" takes a number, "%s" a text.
struct UiArg {
  UiArg(int n) : isNumber(true), number(n) {}
  UiArg(long long n) : isNumber(true), number(n) {}
  UiArg(std::string_view s) : text(s) {}
  UiArg(const char* s) : text(s) {}
  UiArg(const std::string& s) : text(s) {}
  bool isNumber = false;
  long long number = 0;
  std::string_view text;
};

// The placeholders of a text in order, e.g. "dd" for "%d ... %d"; "%%" is
// a percent sign, not a placeholder.
std::string UiPlaceholders(std::string_view text);
// Fills the placeholders in order; a missing value leaves its place empty.
AnsiString FormatUiText(std::string_view text, std::initializer_list<UiArg> args);

}  // namespace kv
