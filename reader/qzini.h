#pragma once
// The reader's rare-character list "qz.ini" in the table's folder: one
// key=file line for each key, each naming a picture file of its own. The
// reader fills the shared table from it instead of from the archive.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "gbk.h"

namespace kv {

class FQzClass;

struct FQzIniLimits {
  // A line longer than this (without its line end) is skipped whole: a piece
  // of it would make an item of a cut key or file name.
  std::size_t MaxLineBytes = 255;
  // Far more than any list holds; the rest of a larger file is not read.
  std::size_t MaxItems = 200'000;
  std::uint64_t MaxFileBytes = std::uint64_t(64) << 20;
  // How often the window gets its pending events while the list loads:
  // often enough to stay responsive, seldom enough that pumping costs
  // nothing next to reading (pumping before every line made a big list
  // take seconds).
  std::chrono::milliseconds PumpInterval{50};
};

// Fills table from table.Dir + "qz.ini". A missing or unreadable file leaves
// the table as it was (false); otherwise the table is emptied first and every
// good line adds its item, the first line of a key winning. Lines without
// "=", over-long lines and file names that lead out of the folder are
// skipped. processMessages, when set, runs before the first line and then
// whenever PumpInterval has passed since it last ran, so that a long list
// does not freeze the window.
bool LoadIni(FQzClass& table, const std::function<void()>& processMessages = {},
             const FQzIniLimits& limits = {});

// Splits one line (its line end included or not) at its first "=": key
// before, file name after, without the CR and LF at its end. Nothing is
// trimmed. A NUL ends the line. False when the line holds no "=".
bool SplitIniLine(std::string_view line, AnsiString& key, AnsiString& fileName);

}  // namespace kv
