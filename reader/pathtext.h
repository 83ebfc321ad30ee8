#pragma once
// Folder paths held as texts end with a separator; the reader appends "/".
#include "paths.h"

namespace kv {

constexpr char PathSep = '/';

using path::endsWithSep;
using path::withTrailingSep;

}  // namespace kv
