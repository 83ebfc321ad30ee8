/*
 * Names the machine or user, or gives text 56 when empty.
 */
#include "zdabout.h"

#include "uitexts.h"

namespace kv {

AnsiString NameOrUnknown(std::string_view name) {
  return name.empty() ? GetUiText(56) : AnsiString(name);
}

}  // namespace kv
