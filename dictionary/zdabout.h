#pragma once
// The lines of the dictionary's about box: the machine it runs on, and the
// contact line as an address the desktop may open (contactlink.h).
#include <string>
#include <string_view>

#include "contactlink.h"
#include "gbk.h"

namespace kv {

// The computer's or user's name, or text 56 when there is none.
AnsiString NameOrUnknown(std::string_view name);

}  // namespace kv
