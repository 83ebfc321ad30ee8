#include "qzini.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "file.h"
#include "paths.h"
#include "qzclass.h"

namespace kv {

bool SplitIniLine(std::string_view line, AnsiString& key, AnsiString& fileName) {
  line = line.substr(0, line.find('\0'));
  const std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return false;
  key.assign(line.substr(0, eq));
  std::string_view rest = line.substr(eq + 1);
  while (!rest.empty() && (rest.back() == '\r' || rest.back() == '\n')) rest.remove_suffix(1);
  fileName.assign(rest);
  return true;
}

namespace {

// Reads the file in blocks and hands out its LF-ended lines; a line longer
// than the limit comes out once, marked too long, its bytes dropped.
class LineReader {
 public:
  LineReader(ReadFile& file, std::size_t maxLine, std::uint64_t maxBytes)
      : file_(file), maxLine_(maxLine), left_(maxBytes), block_(64 * 1024) {}

  // False at the end of the file, on a read error or past the byte limit.
  bool next(std::string& line, bool& tooLong) {
    line.clear();
    tooLong = false;
    while (true) {
      if (pos_ == end_ && !fill()) return !failed_ && (!line.empty() || tooLong);
      const char* p = block_.data() + pos_;
      const std::size_t n = end_ - pos_;
      const void* lf = std::memchr(p, '\n', n);
      const std::size_t take = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - p) : n;
      if (!tooLong) {
        if (line.size() + take > maxLine_ + 1) {  // +1: the CR of a CR LF end
          tooLong = true;
          line.clear();
        } else {
          line.append(p, take);
        }
      }
      pos_ += take;
      if (lf) {
        ++pos_;
        return true;
      }
    }
  }

 private:
  bool fill() {
    if (left_ == 0) {  // past the limit: a line cut there is dropped too
      failed_ = true;
      return false;
    }
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block_.size(), left_));
    const std::int64_t got = file_.read(block_.data(), want);
    if (got < 0) failed_ = true;  // a line cut by the error is dropped
    if (got <= 0) return false;
    pos_ = 0;
    end_ = static_cast<std::size_t>(got);
    left_ -= end_;
    return true;
  }

  ReadFile& file_;
  std::size_t maxLine_;
  std::uint64_t left_;
  std::vector<char> block_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  bool failed_ = false;
};

}  // namespace

bool LoadIni(FQzClass& table, const std::function<void()>& processMessages, const FQzIniLimits& limits) {
  // Through the table's folder, held open.
  const HeldFolderPtr& folder = table.HoldDir();
  ReadFile file = folder ? folder->OpenFile("qz.ini") : ReadFile();
  if (!file.isOpen()) return false;
  table.Clear();
  LineReader reader(file, limits.MaxLineBytes, limits.MaxFileBytes);
  std::string line;
  AnsiString key, fileName;
  std::size_t items = 0;
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> pumped;
  while (items < limits.MaxItems) {
    if (processMessages && (!pumped || Clock::now() - *pumped >= limits.PumpInterval)) {
      processMessages();
      pumped = Clock::now();
    }
    bool tooLong = false;
    if (!reader.next(line, tooLong)) break;
    if (tooLong) continue;
    if (line.size() > limits.MaxLineBytes && line.back() != '\r') continue;
    if (!SplitIniLine(line, key, fileName)) continue;
    // The picture must lie in the table's folder: a name that leads
    // elsewhere makes no item, so the key shows as its text. (A link that
    // leads out is refused when a page loads the picture, on its real path.)
    if (!path::staysInside(fileName)) continue;
    if (table.AddItem(key, fileName)) ++items;
  }
  return true;
}

}  // namespace kv
