#pragma once
// Escaping of GBK texts put into a generated page. Every byte that HTML or
// CSS gives a meaning is escaped on its own, even after a lead byte: a browser
// that finds no valid second byte reads it again as itself.
#include <string>
#include <string_view>

#include "buff.h"

namespace kv {

// Text content: "&", "<" and ">" become character references.
void appendHtmlText(FBuff& out, std::string_view s);
// An attribute value in double quotes: also '"' and "'".
void appendHtmlAttr(FBuff& out, std::string_view s);
std::string htmlAttr(std::string_view s);
// The inside of a double-quoted CSS string within a style element: anything
// but letters, digits, blanks, "-", "_", "." and double-byte characters
// becomes a hexadecimal CSS escape, so neither the string nor the element
// can end early.
std::string cssString(std::string_view s);

}  // namespace kv
