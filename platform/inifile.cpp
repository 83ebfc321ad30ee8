#include "inifile.h"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <optional>
#include <unordered_map>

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

}  // namespace

struct TIniFile::Impl {
  struct Entry {
    std::string text;                    // the line as in the file, without its line end
    std::size_t eq = std::string::npos;  // position of "=", npos for other lines
    bool isKey() const { return eq != std::string::npos; }
    std::string_view name() const { return trim(std::string_view(text).substr(0, eq)); }
    std::string_view value() const { return cleanValue(std::string_view(text).substr(eq + 1)); }
  };
  struct Section {
    std::string header;  // the "[name]" line as in the file; empty for the lines before the first section
    std::string name;
    std::string upper;
    bool preamble = false;
    std::vector<Entry> entries;
    std::unordered_map<std::string, std::size_t> index;  // upper-case key -> first entry
  };

  std::string fsPath;
  std::vector<Section> sections;                              // sections[0] is the preamble
  std::unordered_map<std::string, std::size_t> sectionIndex;  // upper-case name -> first section
  int updateDepth = 0;
  bool dirty = false;
  // The file is there but could not be read (too large, no permission):
  // writing would replace what we never saw, so writes are refused.
  bool unreadable = false;
  // Made from contents read elsewhere: no path of its own.
  bool detached = false;
  // ... and written to memory only.
  bool inMemory = false;

  void parse(std::string_view data) {
    sections.clear();
    sectionIndex.clear();
    sections.emplace_back();
    sections.back().preamble = true;
    std::size_t pos = 0;
    bool first = true;
    while (pos < data.size()) {
      std::size_t nl = data.find('\n', pos);
      std::size_t end = nl == std::string_view::npos ? data.size() : nl;
      std::string_view line = data.substr(pos, end - pos);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      pos = nl == std::string_view::npos ? data.size() : nl + 1;
      std::string_view look = line;
      if (first && look.substr(0, 3) == "\xEF\xBB\xBF") look.remove_prefix(3);
      first = false;
      addLine(line, look);
    }
    for (std::size_t i = 1; i < sections.size(); ++i) sectionIndex.emplace(sections[i].upper, i);
  }

  void addLine(std::string_view line, std::string_view look) {
    std::string_view t = trim(look);
    if (!t.empty() && t[0] == '[') {
      std::size_t close = findCloseBracket(t, 1);
      if (close != std::string_view::npos) {
        Section s;
        s.header = std::string(line);
        s.name = std::string(trim(t.substr(1, close - 1)));
        s.upper = gbk::upper(s.name);
        sections.push_back(std::move(s));
        return;
      }
    }
    Section& s = sections.back();
    Entry e;
    e.text = std::string(line);
    if (!s.preamble && !t.empty() && t[0] != ';') {
      std::size_t eq = e.text.find('=');
      if (eq != std::string::npos) {
        e.eq = eq;
        s.index.emplace(gbk::upper(e.name()), s.entries.size());
      }
    }
    s.entries.push_back(std::move(e));
  }

  std::string serialize() const {
    std::string out;
    for (const Section& s : sections) {
      if (!s.preamble) out.append(s.header).append("\r\n");
      for (const Entry& e : s.entries) out.append(e.text).append("\r\n");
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
    parse(d.ok ? std::string_view(d.bytes) : std::string_view());
    unreadable = !d.ok && d.errnum != ENOENT && d.errnum != ENOTDIR;
    dirty = false;
  }

  bool flush() {
    if (!dirty || inMemory) return true;
    if (unreadable) return false;
    if (!writeFileAtomic(fsPath, serialize())) return false;
    dirty = false;
    loaded = stampNow();
    return true;
  }

  // Marks a change; writes it unless a batch is open.
  bool changed() {
    dirty = true;
    return updateDepth > 0 || flush();
  }

  const Section* findSection(std::string_view section) const {
    auto it = sectionIndex.find(gbk::upper(trim(section)));
    return it == sectionIndex.end() ? nullptr : &sections[it->second];
  }
  Section* findSection(std::string_view section) {
    return const_cast<Section*>(static_cast<const Impl*>(this)->findSection(section));
  }

  const Entry* findEntry(std::string_view section, std::string_view ident) const {
    const Section* s = findSection(section);
    if (!s) return nullptr;
    auto it = s->index.find(gbk::upper(trim(ident)));
    return it == s->index.end() ? nullptr : &s->entries[it->second];
  }

  void rebuildSectionIndex() {
    sectionIndex.clear();
    for (std::size_t i = 1; i < sections.size(); ++i) sectionIndex.emplace(sections[i].upper, i);
  }

  // Entries are only inserted before a section's trailing blank lines, which
  // hold no keys, so no index entry moves.
  static void insertEntry(Section& s, std::size_t at, Entry e, const std::string& upperKey) {
    s.entries.insert(s.entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
    s.index.emplace(upperKey, at);
  }

  static void rebuildKeyIndex(Section& s) {
    s.index.clear();
    for (std::size_t i = 0; i < s.entries.size(); ++i)
      if (s.entries[i].isKey()) s.index.emplace(gbk::upper(s.entries[i].name()), i);
  }
};

TIniFile::TIniFile(std::string fileName) : fileName_(std::move(fileName)), impl_(new Impl) {
  impl_->fsPath = path::toFs(fileName_);
  impl_->load();
}

TIniFile::TIniFile(std::string fileName, std::string_view contents)
    : fileName_(std::move(fileName)), impl_(new Impl) {
  impl_->parse(contents);
  impl_->detached = true;
  impl_->unreadable = true;
}

TIniFile::TIniFile(std::string fileName, std::string_view contents, InMemory)
    : fileName_(std::move(fileName)), impl_(new Impl) {
  impl_->parse(contents);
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
  const Impl::Entry* e = impl_->findEntry(section, ident);
  return std::string(e ? e->value() : def);
}

std::int32_t TIniFile::ReadInteger(std::string_view section, std::string_view ident, std::int32_t def) const {
  const Impl::Entry* e = impl_->findEntry(section, ident);
  if (!e) return def;
  return parseInteger(e->value()).value_or(def);
}

bool TIniFile::ReadBool(std::string_view section, std::string_view ident, bool def) const {
  const Impl::Entry* e = impl_->findEntry(section, ident);
  if (!e) return def;
  auto v = parseInteger(e->value());
  return v ? *v != 0 : def;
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
  Impl::Section* s = d.findSection(sec);
  if (!s) {
    // A new section goes at the end, a blank line before it.
    const Impl::Section& last = d.sections.back();
    bool endsBlank = last.entries.empty() ? last.preamble : trim(last.entries.back().text).empty();
    if (!endsBlank) d.sections.back().entries.push_back(Impl::Entry{});
    Impl::Section ns;
    ns.name = std::string(sec);
    ns.upper = gbk::upper(sec);
    ns.header = "[" + ns.name + "]";
    d.sections.push_back(std::move(ns));
    d.sectionIndex.emplace(d.sections.back().upper, d.sections.size() - 1);
    s = &d.sections.back();
  }
  std::string upperKey = gbk::upper(key);
  auto it = replace ? s->index.find(upperKey) : s->index.end();
  if (it != s->index.end()) {
    Impl::Entry& e = s->entries[it->second];
    std::string name(e.name());
    e.text = name + "=" + val;
    e.eq = name.size();
  } else {
    // After the section's last line that is not blank, so that the blank
    // line before the next section stays where it is.
    std::size_t at = s->entries.size();
    while (at > 0 && trim(s->entries[at - 1].text).empty()) --at;
    Impl::Entry e;
    e.text = std::string(key) + "=" + val;
    e.eq = key.size();
    Impl::insertEntry(*s, at, std::move(e), upperKey);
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
  for (std::size_t i = 1; i < impl_->sections.size(); ++i) {
    const Impl::Section& s = impl_->sections[i];
    auto it = impl_->sectionIndex.find(s.upper);
    if (it != impl_->sectionIndex.end() && it->second == i) out.push_back(s.name);
  }
  return out;
}

std::vector<std::string> TIniFile::ReadSection(std::string_view section) const {
  std::vector<std::string> out;
  for (const auto& [name, value] : ReadSectionValues(section)) out.push_back(name);
  return out;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionValues(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  const Impl::Section* s = impl_->findSection(section);
  if (!s) return out;
  for (std::size_t i = 0; i < s->entries.size(); ++i) {
    const Impl::Entry& e = s->entries[i];
    if (!e.isKey()) continue;
    auto it = s->index.find(gbk::upper(e.name()));
    if (it != s->index.end() && it->second == i)
      out.emplace_back(std::string(e.name()), std::string(e.value()));
  }
  return out;
}

std::vector<std::string> TIniFile::ReadSectionKeys(std::string_view section) const {
  std::vector<std::string> out;
  if (const Impl::Section* s = impl_->findSection(section))
    for (const Impl::Entry& e : s->entries)
      if (e.isKey()) out.emplace_back(e.name());
  return out;
}

std::vector<std::pair<std::string, std::string>> TIniFile::ReadSectionLines(std::string_view section) const {
  std::vector<std::pair<std::string, std::string>> out;
  if (const Impl::Section* s = impl_->findSection(section))
    for (const Impl::Entry& e : s->entries)
      if (e.isKey()) out.emplace_back(std::string(e.name()), std::string(e.value()));
  return out;
}

bool TIniFile::SectionExists(std::string_view section) const {
  return impl_->findSection(section) != nullptr;
}

bool TIniFile::ValueExists(std::string_view section, std::string_view ident) const {
  return impl_->findEntry(section, ident) != nullptr;
}

bool TIniFile::EraseSection(std::string_view section) {
  Impl& d = *impl_;
  if (!d.refreshBeforeChange()) return false;
  std::string upper = gbk::upper(trim(section));
  bool any = false;
  // Every section of that name goes, so that none shows through afterwards.
  for (std::size_t i = d.sections.size(); i-- > 1;) {
    if (d.sections[i].upper != upper) continue;
    d.sections.erase(d.sections.begin() + static_cast<std::ptrdiff_t>(i));
    any = true;
  }
  if (!any) return true;
  d.rebuildSectionIndex();
  return d.changed();
}

bool TIniFile::DeleteKey(std::string_view section, std::string_view ident) {
  Impl& d = *impl_;
  if (!d.refreshBeforeChange()) return false;
  Impl::Section* s = d.findSection(section);
  if (!s) return true;
  std::string upper = gbk::upper(trim(ident));
  if (!s->index.count(upper)) return true;
  // Later duplicates go too: otherwise the next one would show through.
  std::erase_if(s->entries, [&](const Impl::Entry& e) { return e.isKey() && gbk::upper(e.name()) == upper; });
  Impl::rebuildKeyIndex(*s);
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

void TIniFile::Reload() {
  if (impl_->detached) return;
  impl_->flush();
  impl_->fsPath = path::toFs(fileName_);
  impl_->load();
}

}  // namespace kv
