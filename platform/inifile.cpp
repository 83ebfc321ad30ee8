#include "inifile.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <random>

#include "file.h"
#include "gbk.h"
#include "paths.h"

namespace kv {

namespace {

// Far above any settings file; a larger one is not loaded into memory.
constexpr std::uint64_t kMaxIniFile = 64u << 20;

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) ++b;
  while (e > b && isBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// What a stored value reads as: trimmed, one pair of enclosing quotes gone.
std::string_view cleanValue(std::string_view raw) {
  std::string_view v = trim(raw);
  if (v.size() >= 2 && v.front() == '"' && v.back() == '"') v = v.substr(1, v.size() - 2);
  return v;
}

// The position of the first single-byte ']' (a 0x5D second byte of a
// double-byte character is no bracket), or npos.
std::size_t findCloseBracket(std::string_view s, std::size_t from) {
  for (std::size_t i = from; i < s.size(); i = gbk::nextChar(s, i))
    if (s[i] == ']') return i;
  return std::string_view::npos;
}

bool hasLineBreak(std::string_view s) {
  return s.find_first_of("\r\n") != std::string_view::npos;
}

std::optional<std::int32_t> parseInteger(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  int base = 10;
  if (s.size() > 1 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  } else if (!s.empty() && s[0] == '$') {
    base = 16;
    s.remove_prefix(1);
  }
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  if (base == 16 && !neg) {
    // Hexadecimal is a bit pattern: $80000005 is the negative number whose
    // bits it names, as colour values are often written.
    if (v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
  }
  if (neg) {
    if (v > 0x80000000u) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(v));
  }
  if (v > 0x7FFFFFFFu) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// Case-insensitive names without a copy: ASCII letters fold where a
// character starts, the two bytes of a double-byte character compare as
// they are (as gbk::upper folds them).
bool sameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 && i + 1 < a.size()) {
      if (x != y || a[i + 1] != b[i + 1]) return false;
      ++i;
      continue;
    }
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

// Chosen anew by each process: a file cannot be made of names that all
// hash alike, which would make each look-up walk them all.
std::uint64_t hashSeed() {
  static const std::uint64_t seed = [] {
    std::uint64_t s = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    try {
      std::random_device r;
      s ^= static_cast<std::uint64_t>(r()) << 32 | r();
    } catch (...) {
    }
    return s;
  }();
  return seed;
}

std::uint32_t nameHash(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325u ^ hashSeed();
  for (std::size_t i = 0; i < s.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80 && i + 1 < s.size()) {
      h = (h ^ c) * 0x100000001b3u;
      c = static_cast<unsigned char>(s[++i]);
    } else if (c >= 'a' && c <= 'z') {
      c = static_cast<unsigned char>(c - 'a' + 'A');
    }
    h = (h ^ c) * 0x100000001b3u;
  }
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdu;
  h ^= h >> 33;
  return static_cast<std::uint32_t>(h);
}

// The name of a key line, or nullopt for a line that holds no key (blank,
// comment, no "="). Only lines inside a section are asked.
std::optional<std::string_view> keyName(std::string_view line) {
  std::string_view t = trim(line);
  if (t.empty() || t[0] == ';') return std::nullopt;
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return trim(line.substr(0, eq));
}

std::string_view keyValue(std::string_view line) {
  return cleanValue(line.substr(line.find('=') + 1));
}

// The name of a section header line, or nullopt for a line that is none.
// The first line of a file may start with a UTF-8 mark.
std::optional<std::string_view> headerName(std::string_view line, bool firstLine) {
  if (firstLine && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  std::string_view t = trim(line);
  if (t.empty() || t[0] != '[') return std::nullopt;
  std::size_t close = findCloseBracket(t, 1);
  if (close == std::string_view::npos) return std::nullopt;
  return trim(t.substr(1, close - 1));
}

// Ids (sections or key lines) found by name: their names' hashes beside the
// ids, sorted by hash and then id, so that the first of equal names comes
// first. No allocation per name, the names stay where they are; names are
// compared only when their hashes agree. Built by appending and one sort,
// which walks memory in order.
class NameIndex {
 public:
  static constexpr std::uint32_t kEmpty = UINT32_MAX;
  // Whether there is an index at all (it may list no name).
  bool on() const { return on_; }
  void clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    on_ = false;
  }
  void start(std::size_t expected) {
    entries_.clear();
    entries_.reserve(expected);
    on_ = true;
  }
  // While building: ids come in ascending order.
  void push(std::uint32_t id, std::string_view name) { entries_.push_back(entry(nameHash(name), id)); }
  void sort() {
    // By hash only: the pushes came in id order and each pass keeps order.
    if (entries_.size() < 256) {
      std::sort(entries_.begin(), entries_.end());
      return;
    }
    std::unique_ptr<std::uint64_t[]> buf(new std::uint64_t[entries_.size()]);
    std::uint64_t* tmp = buf.get();
    for (int shift = 32; shift < 64; shift += 11) {
      std::size_t count[2049] = {};
      for (std::uint64_t e : entries_) ++count[((e >> shift) & 2047) + 1];
      for (std::size_t i = 1; i < 2049; ++i) count[i] += count[i - 1];
      for (std::uint64_t e : entries_) tmp[count[(e >> shift) & 2047]++] = e;
      std::copy(tmp, tmp + entries_.size(), entries_.begin());
    }
  }
  template <class NameOf>
  std::uint32_t find(std::string_view name, const NameOf& nameOf) const {
    const std::uint64_t h = nameHash(name);
    for (auto it = std::lower_bound(entries_.begin(), entries_.end(), entry(h, 0));
         it != entries_.end() && (*it >> 32) == h; ++it) {
      std::uint32_t id = static_cast<std::uint32_t>(*it);
      if (sameName(nameOf(id), name)) return id;
    }
    return kEmpty;
  }
  // Adds an id larger than every id of that name listed already.
  void add(std::uint32_t id, std::string_view name) {
    const std::uint64_t e = entry(nameHash(name), id);
    entries_.insert(std::upper_bound(entries_.begin(), entries_.end(), e), e);
  }

 private:
  static std::uint64_t entry(std::uint64_t hash, std::uint32_t id) { return hash << 32 | id; }
  std::vector<std::uint64_t> entries_;
  bool on_ = false;
};

// Sections of more lines than this get a table of their keys; smaller ones
// are searched line by line.
constexpr std::size_t kKeyTableFrom = 8;

}  // namespace

// The file's bytes stay in one buffer. A section is a range of it, found by
// its name through one table; its lines are read from the buffer when asked.
// A section that is changed gets lines of its own (a text and line records),
// so that a change costs about the size of that section.
struct TIniFile::Impl {
  static constexpr std::uint32_t kNone = UINT32_MAX;

  struct Line {
    std::uint32_t off, len;  // in Own::text
  };
  // What a changed section, or one with many keys, holds besides its range.
  struct Own {
    bool owned = false;  // the lines are these, no longer the buffer's
    std::string name;
    std::string header;  // the header line as in the file
    std::string text;
    std::vector<Line> lines;
    std::size_t garbage = 0;  // bytes of text no line uses any more
    std::uint32_t keyLines = 0;
    // Key line ids (offsets in the buffer, or indices of lines) by name.
    NameIndex keys;
  };
  struct Section {
    std::uint32_t header;  // offset of the header line; kNone for the preamble and sections of our own
    std::uint32_t body;    // the lines after it: [body, end) of the buffer
    std::uint32_t end;
    std::uint32_t own;  // index in owns, or kNone
  };

  std::string fsPath;
  std::string buffer;
  std::vector<Section> sections;  // sections[0] is the lines before the first section
  std::vector<Own> owns;
  NameIndex sectionTable;  // sections 1 and on by name
  int updateDepth = 0;
  bool dirty = false;
  // The file is there but could not be read (too large, no permission):
  // writing would replace what we never saw, so writes are refused.
  bool unreadable = false;
  // Made from contents read elsewhere: no path of its own.
  bool detached = false;
  // ... and written to memory only.
  bool inMemory = false;
  // Why the file could not be read, and why the last write was refused.
  int readError = 0;
  int writeError = 0;

  bool isOwned(const Section& s) const { return s.own != kNone && owns[s.own].owned; }

  std::string_view sectionName(std::uint32_t i) const {
    const Section& s = sections[i];
    if (isOwned(s)) return owns[s.own].name;
    std::string_view line = bufferLine(s.header, s.body);
    return headerName(line, s.header == 0).value_or(std::string_view());
  }

  std::string_view headerLine(const Section& s) const {
    if (isOwned(s)) return owns[s.own].header;
    return bufferLine(s.header, s.body);
  }

  // The line of the buffer starting at `at`, before `limit`, without its end.
  std::string_view bufferLine(std::size_t at, std::size_t limit) const {
    const char* p = buffer.data() + at;
    const std::size_t room = limit - at;
    // Most lines are short: their first bytes are looked at one by one.
    std::size_t len = 0;
    while (len < room && len < 32 && p[len] != '\n') ++len;
    if (len == 32) {
      const void* nl = std::memchr(p + len, '\n', room - len);
      len = nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - p) : room;
    }
    if (len > 0 && p[len - 1] == '\r') --len;
    return std::string_view(p, len);
  }

  // Calls f(line, id) for each line of section i in file order, until f
  // returns false. The id finds the line again (lineById).
  template <class F>
  void forEachLine(std::uint32_t i, const F& f) const {
    const Section& s = sections[i];
    if (isOwned(s)) {
      const Own& o = owns[s.own];
      for (std::uint32_t k = 0; k < o.lines.size(); ++k)
        if (!f(std::string_view(o.text).substr(o.lines[k].off, o.lines[k].len), k)) return;
      return;
    }
    std::size_t pos = s.body;
    while (pos < s.end) {
      std::string_view line = bufferLine(pos, s.end);
      if (!f(line, static_cast<std::uint32_t>(pos))) return;
      pos += line.size();
      while (pos < s.end && buffer[pos] != '\n') ++pos;  // the CR of the line end
      ++pos;
    }
  }

  std::string_view lineById(std::uint32_t i, std::uint32_t id) const {
    const Section& s = sections[i];
    if (isOwned(s)) {
      const Own& o = owns[s.own];
      return std::string_view(o.text).substr(o.lines[id].off, o.lines[id].len);
    }
    return bufferLine(id, s.end);
  }

  auto keyNameOf(std::uint32_t i) const {
    return [this, i](std::uint32_t id) { return *keyName(lineById(i, id)); };
  }
  auto sectionNameOf() const {
    return [this](std::uint32_t id) { return sectionName(id); };
  }

  // Rebuilds the table of keys of section i where it has enough lines.
  void indexKeys(std::uint32_t i, std::uint32_t keyLines, std::size_t lines) {
    Section& s = sections[i];
    if (lines <= kKeyTableFrom) {
      if (s.own != kNone) owns[s.own].keys.clear();
      return;
    }
    if (s.own == kNone) {
      s.own = static_cast<std::uint32_t>(owns.size());
      owns.emplace_back();
    }
    NameIndex& t = owns[s.own].keys;
    t.start(keyLines);
    forEachLine(i, [&](std::string_view line, std::uint32_t id) {
      if (auto name = keyName(line)) t.push(id, *name);
      return true;
    });
    t.sort();
  }

  void parse(std::string_view data) {
    buffer.assign(data);
    parseBuffer();
  }

  void parseBuffer() {
    sections.clear();
    owns.clear();
    const std::size_t n = buffer.size();
    // Room for every line that starts with a bracket, so that nothing is
    // moved while the file is read; pages reserved and never used cost no
    // memory.
    std::size_t headers = 1;
    for (std::size_t at = 0; (at = buffer.find('\n', at)) != std::string::npos; ++at)
      if (at + 1 < n && buffer[at + 1] == '[') ++headers;
    sections.reserve(headers + 1);
    sectionTable.start(headers);
    sections.push_back(Section{kNone, 0, static_cast<std::uint32_t>(n), kNone});
    std::uint32_t keys = 0;
    std::size_t lines = 0;
    auto endSection = [&](std::size_t at) {
      sections.back().end = static_cast<std::uint32_t>(at);
      if (sections.size() > 1) indexKeys(static_cast<std::uint32_t>(sections.size() - 1), keys, lines);
      keys = 0;
      lines = 0;
    };
    std::size_t pos = 0;
    while (pos < n) {
      std::string_view line = bufferLine(pos, n);
      std::size_t next = pos + line.size();
      while (next < n && buffer[next] != '\n') ++next;
      next = next < n ? next + 1 : n;
      if (auto name = headerName(line, pos == 0)) {
        endSection(pos);
        sections.push_back(Section{static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(next),
                                   static_cast<std::uint32_t>(n), kNone});
        sectionTable.push(static_cast<std::uint32_t>(sections.size() - 1), *name);
      } else {
        ++lines;
        if (sections.size() > 1 && keyName(line)) ++keys;
      }
      pos = next;
    }
    endSection(n);
    sectionTable.sort();
  }

  void indexSections() {
    sectionTable.start(sections.size());
    for (std::uint32_t i = 1; i < sections.size(); ++i) sectionTable.push(i, sectionName(i));
    sectionTable.sort();
  }

  // Gives section i lines of its own, so that they can change.
  Own& own(std::uint32_t i) {
    Section& s = sections[i];
    if (isOwned(s)) return owns[s.own];
    Own o;
    if (i > 0) {
      o.name = std::string(sectionName(i));
      o.header = std::string(headerLine(s));
    }
    o.text.reserve(s.end - s.body);
    forEachLine(i, [&](std::string_view line, std::uint32_t) {
      o.lines.push_back(
          Line{static_cast<std::uint32_t>(o.text.size()), static_cast<std::uint32_t>(line.size())});
      o.text.append(line);
      if (i > 0 && keyName(line)) ++o.keyLines;
      return true;
    });
    o.owned = true;
    if (s.own == kNone) {
      s.own = static_cast<std::uint32_t>(owns.size());
      owns.push_back(std::move(o));
    } else {
      owns[s.own] = std::move(o);
    }
    indexKeys(i, owns[s.own].keyLines, owns[s.own].lines.size());
    return owns[s.own];
  }

  std::string_view ownLine(const Own& o, std::size_t k) const {
    return std::string_view(o.text).substr(o.lines[k].off, o.lines[k].len);
  }

  Line addText(Own& o, std::string_view text) {
    if (o.garbage > 4096 && o.garbage > o.text.size() / 2) {
      // Replaced lines leave their old text behind: drop it now and then.
      std::string fresh;
      fresh.reserve(o.text.size() - o.garbage + text.size());
      for (Line& l : o.lines) {
        std::uint32_t off = static_cast<std::uint32_t>(fresh.size());
        fresh.append(o.text, l.off, l.len);
        l.off = off;
      }
      o.text = std::move(fresh);
      o.garbage = 0;
    }
    Line l{static_cast<std::uint32_t>(o.text.size()), static_cast<std::uint32_t>(text.size())};
    o.text.append(text);
    return l;
  }

  std::string serialize() const {
    std::size_t size = buffer.size();
    for (const Own& o : owns) size += o.text.size() + 2 * o.lines.size() + o.header.size() + 2;
    std::string out;
    out.reserve(size + size / 8);
    for (std::uint32_t i = 0; i < sections.size(); ++i) {
      if (i > 0) out.append(headerLine(sections[i])).append("\r\n");
      forEachLine(i, [&](std::string_view line, std::uint32_t) {
        out.append(line).append("\r\n");
        return true;
      });
    }
    return out;
  }

  // What the file on disk was when it was read: every replacement brings a
  // new inode, so another writer's change shows here.
  struct Stamp {
    bool there = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    struct timespec mtime {};
    bool operator==(const Stamp& o) const {
      return there == o.there && dev == o.dev && ino == o.ino && size == o.size &&
             mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
  };
  Stamp loaded;

  Stamp stampNow() const {
    Stamp st;
    struct stat s;
    if (::stat(fsPath.c_str(), &s) != 0) return st;
    st.there = true;
    st.dev = s.st_dev;
    st.ino = s.st_ino;
    st.size = s.st_size;
    st.mtime = s.st_mtim;
    return st;
  }

  // Before a change: another program (or another object) may have written
  // the file since it was read; its keys must not be lost by our write.
  // False when nothing may change (detached contents).
  bool refreshBeforeChange() {
    if (detached) return inMemory;
    if (dirty) return true;  // a batch's changes are only in memory
    if (!(stampNow() == loaded)) load();
    return true;
  }

  void load() {
    loaded = stampNow();
    FileData d = readWholeFile(fsPath, kMaxIniFile);
    buffer = d.ok ? std::move(d.bytes) : std::string();
    parseBuffer();
    unreadable = !d.ok && d.errnum != ENOENT && d.errnum != ENOTDIR;
    readError = unreadable ? d.errnum : 0;
    dirty = false;
  }

  bool flush() {
    if (!dirty || inMemory) return true;
    if (unreadable) {
      writeError = readError ? readError : EROFS;
      return false;
    }
    const std::string out = serialize();
    // A file the next load would refuse as too large is never written: its
    // keys would all read as gone.
    if (out.size() > kMaxIniFile) {
      writeError = EFBIG;
      return false;
    }
    if (!writeFileAtomic(fsPath, out)) {
      writeError = errno ? errno : EIO;
      return false;
    }
    writeError = 0;
    dirty = false;
    loaded = stampNow();
    return true;
  }

  // Marks a change; writes it unless a batch is open.
  bool changed() {
    dirty = true;
    return updateDepth > 0 || flush();
  }

  std::uint32_t findSection(std::string_view section) const {
    std::uint32_t i = sectionTable.find(trim(section), sectionNameOf());
    return i == NameIndex::kEmpty ? kNone : i;
  }

  // The first key line of that name in section i, as its id, or kNone.
  std::uint32_t findKey(std::uint32_t i, std::string_view ident) const {
    const Section& s = sections[i];
    std::string_view key = trim(ident);
    if (s.own != kNone && owns[s.own].keys.on()) return owns[s.own].keys.find(key, keyNameOf(i));
    std::uint32_t found = kNone;
    forEachLine(i, [&](std::string_view line, std::uint32_t id) {
      auto name = keyName(line);
      if (name && sameName(*name, key)) found = id;
      return found == kNone;
    });
    return found;
  }

  // The value of a key, or nullopt.
  std::optional<std::string_view> find(std::string_view section, std::string_view ident) const {
    std::uint32_t i = findSection(section);
    if (i == kNone) return std::nullopt;
    std::uint32_t id = findKey(i, ident);
    if (id == kNone) return std::nullopt;
    return keyValue(lineById(i, id));
  }

  template <class F>
  void forEachKey(std::string_view section, bool firstOnly, const F& f) const {
    std::uint32_t i = findSection(section);
    if (i == kNone) return;
    forEachLine(i, [&](std::string_view line, std::uint32_t id) {
      auto name = keyName(line);
      if (name && (!firstOnly || findKey(i, *name) == id)) f(*name, line);
      return true;
    });
  }
};

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)), impl_(new Impl) {
  impl_->fsPath = path::toFs(fileName_);
  impl_->load();
}

TIniFile::TIniFile(std::string fileName, std::string_view contents)
    : fileName_(std::move(fileName)), impl_(new Impl) {
  // Offsets are 32-bit: larger contents read as empty, as a file too large.
  impl_->parse(contents.size() <= kMaxIniFile ? contents : std::string_view());
  impl_->detached = true;
  impl_->unreadable = true;
}

TIniFile::TIniFile(std::string fileName, std::string_view contents, InMemory)
    : fileName_(std::move(fileName)), impl_(new Impl) {
  impl_->parse(contents.size() <= kMaxIniFile ? contents : std::string_view());
  impl_->detached = true;
  impl_->inMemory = true;
}

std::string TIniFile::Contents() const {
  return impl_->serialize();
}

TIniFile::~TIniFile() {
  // Never drop changes of a batch left open.
  impl_->flush();
  delete impl_;
}

std::string TIniFile::ReadString(std::string_view section, std::string_view ident,
                                 std::string_view def) const {
  return std::string(impl_->find(section, ident).value_or(def));
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident, std::int32_t def) const {
  auto v = impl_->find(section, ident);
  if (!v) return def;
  return parseInteger(*v).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
  auto v = impl_->find(section, ident);
  if (!v) return def;
  auto n = parseInteger(*v);
  return n ? *n != 0 : def;
}

bool TIniFile::WriteString(std::string_view section, std::string_view ident, std::string_view value) {
  return put(section, ident, value, true);
}

bool TIniFile::AppendString(std::string_view section, std::string_view ident, std::string_view value) {
  return put(section, ident, value, false);
}

bool TIniFile::put(std::string_view section, std::string_view ident, std::string_view value, bool replace) {
  std::string_view sec = trim(section);
  std::string_view key = trim(ident);
  // Names that would read back as something else, or add lines, are refused.
  if (sec.empty() || hasLineBreak(sec) || findCloseBracket(sec, 0) != std::string_view::npos ||
      sec.find('\0') != std::string_view::npos)
    return false;
  if (key.empty() || hasLineBreak(key) || key.find('=') != std::string_view::npos ||
      key.find('\0') != std::string_view::npos || key[0] == ';' || key[0] == '[')
    return false;
  std::string val(value.substr(0, value.find('\0')));
  for (char& c : val)
    if (c == '\r' || c == '\n') c = ' ';

  Impl& d = *impl_;
  if (!d.refreshBeforeChange()) return false;
  using Own = Impl::Own;
  std::uint32_t i = d.findSection(sec);
  // Lines are found by 32-bit offsets: a section never grows past them.
  if (i != Impl::kNone && d.isOwned(d.sections[i]) &&
      d.owns[d.sections[i].own].text.size() + key.size() + val.size() + 1 >= Impl::kNone)
    return false;
  if (i == Impl::kNone) {
    // A new section goes at the end, a blank line before it.
    const std::uint32_t lastIndex = static_cast<std::uint32_t>(d.sections.size() - 1);
    Own& last = d.own(lastIndex);
    bool endsBlank =
        last.lines.empty() ? lastIndex == 0 : trim(d.ownLine(last, last.lines.size() - 1)).empty();
    if (!endsBlank) last.lines.push_back(d.addText(last, ""));
    Own ns;
    ns.owned = true;
    ns.name = std::string(sec);
    ns.header = "[" + ns.name + "]";
    d.owns.push_back(std::move(ns));
    i = static_cast<std::uint32_t>(d.sections.size());
    d.sections.push_back(Impl::Section{Impl::kNone, 0, 0, static_cast<std::uint32_t>(d.owns.size() - 1)});
    d.sectionTable.add(i, sec);
  }
  Own& s = d.own(i);
  std::uint32_t found = replace ? d.findKey(i, key) : Impl::kNone;
  if (found != Impl::kNone) {
    // The key keeps its spelling.
    std::string text(*keyName(d.ownLine(s, found)));
    text.append("=").append(val);
    s.garbage += s.lines[found].len;
    s.lines[found] = d.addText(s, text);
  } else {
    // After the section's last line that is not blank, so that the blank
    // line before the next section stays where it is. Only blank lines
    // move, and they hold no key: the key table stays right.
    std::size_t at = s.lines.size();
    while (at > 0 && trim(d.ownLine(s, at - 1)).empty()) --at;
    std::string text(key);
    text.append("=").append(val);
    s.lines.insert(s.lines.begin() + static_cast<std::ptrdiff_t>(at), d.addText(s, text));
    ++s.keyLines;
    if (!s.keys.on())
      d.indexKeys(i, s.keyLines, s.lines.size());
    else
      s.keys.add(static_cast<std::uint32_t>(at), key);
  }
  return d.changed();
}

bool TIniFile::WriteInteger(std::string_view section, std::string_view ident, std::int32_t value) {
  return WriteString(section, ident, std::to_string(value));
}

bool TIniFile::WriteBool(std::string_view section, std::string_view ident, bool value) {
  return WriteString(section, ident, value ? "1" : "0");
}

std::vector<std::string> TIniFile::ReadSections() const {
  std::vector<std::string> out;
  for (std::uint32_t i = 1; i < impl_->sections.size(); ++i) {
    std::string_view name = impl_->sectionName(i);
    if (impl_->findSection(name) == i) out.emplace_back(name);
  }
  return out;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> out;
  impl_->forEachKey(section, true, [&](std::string_view name, std::string_view) { out.emplace_back(name); });
  return out;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  impl_->forEachKey(section, true, [&](std::string_view name, std::string_view line) {
    out.emplace_back(std::string(name), std::string(keyValue(line)));
  });
  return out;
}

std::vector<std::string> TIniFile::ReadSectionKeys(std::string_view section) const {
  std::vector<std::string> out;
  impl_->forEachKey(section, false, [&](std::string_view name, std::string_view) { out.emplace_back(name); });
  return out;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionLines(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  impl_->forEachKey(section, false, [&](std::string_view name, std::string_view line) {
    out.emplace_back(std::string(name), std::string(keyValue(line)));
  });
  return out;
}

bool TIniFile::SectionExists(std::string_view section) const {
  return impl_->findSection(section) != Impl::kNone;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  return impl_->find(section, ident).has_value();
}

bool TIniFile::EraseSection(std::string_view section) {
  Impl& d = *impl_;
  if (!d.refreshBeforeChange()) return false;
  if (d.findSection(section) == Impl::kNone) return true;
  std::string_view name = trim(section);
  // Every section of that name goes, so that none shows through afterwards.
  std::vector<Impl::Section> kept;
  kept.reserve(d.sections.size());
  kept.push_back(d.sections[0]);
  for (std::uint32_t i = 1; i < d.sections.size(); ++i) {
    if (!sameName(d.sectionName(i), name))
      kept.push_back(d.sections[i]);
    else if (d.sections[i].own != Impl::kNone)
      d.owns[d.sections[i].own] = Impl::Own{};
  }
  d.sections = std::move(kept);
  d.indexSections();
  return d.changed();
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  Impl& d = *impl_;
  if (!d.refreshBeforeChange()) return false;
  std::uint32_t i = d.findSection(section);
  if (i == Impl::kNone || d.findKey(i, ident) == Impl::kNone) return true;
  std::string_view key = trim(ident);
  Impl::Own& s = d.own(i);
  // Later duplicates go too: otherwise the next one would show through.
  std::erase_if(s.lines, [&](const Impl::Line& l) {
    auto name = keyName(std::string_view(s.text).substr(l.off, l.len));
    if (!name || !sameName(*name, key)) return false;
    s.garbage += l.len;
    --s.keyLines;
    return true;
  });
  d.indexKeys(i, s.keyLines, s.lines.size());
  return d.changed();
}

void TIniFile::BeginUpdate() {
  ++impl_->updateDepth;
}

bool TIniFile::EndUpdate() {
  if (impl_->updateDepth == 0) return true;
  if (--impl_->updateDepth > 0) return true;
  return impl_->flush();
}

int TIniFile::WriteError() const {
  return impl_->writeError;
}

void TIniFile::Reload() {
  if (impl_->detached) return;
  impl_->flush();
  impl_->fsPath = path::toFs(fileName_);
  impl_->load();
}

}  // namespace kv
