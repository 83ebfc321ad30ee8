#pragma once
// The lines of the dictionary's about box: the machine it runs on, and the
// contact line as an address the desktop may open.
#include <string>
#include <string_view>

#include "gbk.h"

namespace kv {

// The computer's or user's name, or text 56 when there is none.
AnsiString NameOrUnknown(std::string_view name);

// The address a click on the contact line opens (UTF-8), or empty. The
// line comes from the text table, which a language file may override, so
// only a mail or web address is handed on, never a local file or program:
// "mailto:", "http://" and "https://" addresses as they are; "email:x" or
// a bare x@y as "mailto:x".
std::string ContactAddress(std::string_view contactLine);

}  // namespace kv
