#pragma once
// The contact line of an about box as an address the desktop may open.
#include <string>
#include <string_view>

namespace kv {

// The address a click on a contact line (GBK) opens, as UTF-8, or empty.
// The line comes from a text table that a language file may override, so
// only a mail or web address is handed on, never a local file or program:
// "mailto:", "http://" and "https://" addresses as they are; an e-mail
// address, bare or after a label and a colon ("email:x", "信箱: x"), as
// "mailto:x".
std::string ContactAddress(std::string_view contactLine);

}  // namespace kv
