#pragma once
// A list of text lines kept in a file, one a line, as the history lists are.
#include <cstddef>
#include <string_view>
#include <vector>

#include "gbk.h"

namespace kv {

// Lines end at CR LF, a lone CR or a lone LF; a line end at the very end adds
// no entry, and a NUL ends the text.
std::vector<AnsiString> splitTextLines(std::string_view text);

// Reads at most maxBytes of fileName (GBK path) as lines. A missing file is
// created empty and reads as no lines.
std::vector<AnsiString> loadLineList(const AnsiString& fileName, std::size_t maxBytes);

// Writes the lines, each ended by CR LF, replacing the file whole.
bool saveLineList(const AnsiString& fileName, const std::vector<AnsiString>& lines);

}  // namespace kv
