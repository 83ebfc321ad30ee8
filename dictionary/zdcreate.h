#pragma once
// Making a new, empty dictionary: its folder, three empty data files named
// after it and its description file. The name becomes a folder name, so it
// is checked first; a creation that fails half-way removes what it made.
#include <vector>

#include "gbk.h"
#include "zddiscovery.h"

namespace kv {

enum class NameCheck {
  Ok,
  Taken,    // empty, ".", "..", "qz", or the name of a dictionary or folder (any case)
  Invalid,  // a character no folder name may hold, a leading ".", or too long
};

// The name with surrounding blanks and control characters removed.
AnsiString TrimDictionaryName(const AnsiString& name);
// Checks a trimmed name against the names of the registered dictionaries
// and the entries of the base folders (dictionaries are found there).
NameCheck CheckDictionaryName(const AnsiString& name, const std::vector<AnsiString>& takenNames,
                              const std::vector<AnsiString>& baseDirs);

struct NewDictionaryResult {
  bool ok = false;
  // The message when !ok: a text of the table (UiText > 0, with FileName in
  // place of its "%s") or a fixed text.
  int UiText = 0;
  AnsiString FixedText;
  AnsiString FileName;
  DictionaryDescription Dict;  // the new dictionary when ok (not selected)
};

// Creates dictionary `name` (trimmed here) in baseDir (a folder text ending
// in "/", the first of searchDirs normally). takenNames are the registered
// dictionaries' names; searchDirs are all folders dictionaries are found in.
NewDictionaryResult CreateDictionaryFiles(const AnsiString& baseDir, const AnsiString& name,
                                          const std::vector<AnsiString>& takenNames,
                                          const std::vector<AnsiString>& searchDirs);

// Texts of a failed creation that the table does not hold.
inline constexpr const char* kCreateDirectoryError = "Create Directory Error!";
AnsiString DictionaryNotCreatedText();

}  // namespace kv
