#include "pdfcheck.h"

#include <fcntl.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "file.h"

namespace kv {

namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

std::string_view skipSpace(std::string_view s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
  return s;
}

// A decimal number at the front of s (after blanks), taken off it.
bool number(std::string_view& s, std::int64_t& out) {
  s = skipSpace(s);
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  if (ec != std::errc() || out < 0) return false;
  s.remove_prefix(static_cast<std::size_t>(end - s.data()));
  return true;
}

bool take(std::string_view& s, std::string_view word) {
  s = skipSpace(s);
  if (s.substr(0, word.size()) != word) return false;
  s.remove_prefix(word.size());
  return true;
}

std::string readAt(ReadFile& f, std::int64_t offset, std::size_t count) {
  std::string out(count, '\0');
  const std::int64_t n = f.readAt(out.data(), count, offset);
  out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  return out;
}

}  // namespace

bool pdfIsWhole(int fd) {
  ReadFile f = ReadFile::adopt(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
  const std::int64_t size = f.size();
  if (size < 32 || readAt(f, 0, 5) != "%PDF-") return false;

  // The end: "startxref", the table's offset, "%%EOF".
  const std::int64_t tailAt = size > 1024 ? size - 1024 : 0;
  const std::string tail = readAt(f, tailAt, static_cast<std::size_t>(size - tailAt));
  // The writer ends its last line too: a file cut just before that is not
  // whole either.
  std::string_view t = tail;
  if (t.substr(t.size() - 1) == "\n") t.remove_suffix(1);
  if (t.substr(t.size() - 1) == "\r") t.remove_suffix(1);
  if (t.size() == tail.size() || t.size() < 5 || t.substr(t.size() - 5) != "%%EOF") return false;
  const std::size_t sx = t.rfind("startxref");
  if (sx == std::string_view::npos) return false;
  std::string_view rest = t.substr(sx + 9);
  std::int64_t xref = 0;
  if (!number(rest, xref) || skipSpace(rest) != "%%EOF" || xref >= tailAt + static_cast<std::int64_t>(sx))
    return false;

  // The table, up to its trailer and the "startxref" found above.
  const std::string table = readAt(f, xref, static_cast<std::size_t>(tailAt + static_cast<std::int64_t>(sx) - xref));
  std::string_view s = table;
  if (!take(s, "xref")) return false;
  while (!take(s, "trailer")) {
    std::int64_t first = 0, count = 0;
    if (!number(s, first) || !number(s, count)) return false;
    s = skipSpace(s);
    if (count > static_cast<std::int64_t>(s.size() / 20)) return false;
    for (std::int64_t k = 0; k < count; ++k, s.remove_prefix(20)) {
      std::string_view entry = s.substr(0, 20);
      std::int64_t offset = 0, gen = 0;
      if (!number(entry, offset) || !number(entry, gen)) return false;
      entry = skipSpace(entry);
      if (entry.empty() || (entry[0] != 'n' && entry[0] != 'f')) return false;
      if (entry[0] == 'f') continue;
      // Each object where the table puts it.
      if (offset >= xref) return false;
      const std::string head = readAt(f, offset, 48);
      std::string_view h = head;
      std::int64_t object = 0, generation = 0;
      if (!number(h, object) || !number(h, generation) || object != first + k || generation != gen || !take(h, "obj"))
        return false;
    }
  }
  // The trailer's dictionary names the document's root and closes before
  // "startxref".
  s = skipSpace(s);
  const std::size_t close = s.rfind(">>");
  return s.substr(0, 2) == "<<" && close != std::string_view::npos && s.find("/Root") < close &&
         skipSpace(s.substr(close + 2)).empty();
}

}  // namespace kv
