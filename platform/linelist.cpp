/*
 * Keeps lists of text lines in files: loadLineList reads at most maxBytes in chunks and hands them
 * to splitTextLines, and saveLineList joins the lines with CR LF and replaces the file atomically.
 */
#include "linelist.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "file.h"
#include "filecreate.h"
#include "paths.h"

namespace kv {

std::vector<AnsiString> splitTextLines(std::string_view text) {
  // Without a NUL, find gives npos and the whole text is kept.
  text = text.substr(0, text.find('\0'));
  std::vector<AnsiString> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '\r' && c != '\n') continue;
    lines.emplace_back(text.substr(start, i - start));
    // CR LF is one line end: "a\r\nb" gives "a", "b", while "a\n\rb" gives "a", "", "b".
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  // A last line without a line end still counts as an entry.
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

std::vector<AnsiString> loadLineList(const AnsiString& fileName, std::size_t maxBytes) {
  const std::string fs = path::toFs(fileName);
  ReadFile f;
  if (!f.open(fs)) {
    createFileIfMissing(fs);
    return {};
  }
  // Grown as read: a short history file must not cost a buffer of maxBytes.
  std::string bytes;
  char chunk[65536];
  while (bytes.size() < maxBytes) {
    // Each read is capped at what is left of maxBytes, so the total never exceeds it.
    const std::int64_t n = f.read(chunk, std::min(sizeof chunk, maxBytes - bytes.size()));
    if (n <= 0) break;
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  return splitTextLines(bytes);
}

bool saveLineList(const AnsiString& fileName, const std::vector<AnsiString>& lines) {
  std::string bytes;
  for (const AnsiString& line : lines) {
    bytes += line;
    bytes += "\r\n";
  }
  return writeFileAtomic(path::toFs(fileName), bytes);
}

}  // namespace kv
