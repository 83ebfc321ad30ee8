#pragma once
// Texts of the dictionary management window.
#include <string_view>

#include "gbk.h"

namespace kv {

// Text 82 with the source file first and the dictionary second.
AnsiString ImportConfirmText(std::string_view sourceName, std::string_view zdName);
// The file name the export proposes: the dictionary's name + ".txt". The
// name comes from a description file, so path separators are left out: the
// proposal never points into another folder.
AnsiString ExportProposedName(std::string_view zdName);

}  // namespace kv
