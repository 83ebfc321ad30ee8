#include "registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <utility>

#include "appdirs.h"
#include "file.h"
#include "gbk.h"

namespace kv {

namespace {

// A key's file never grows near this; anything larger is damage.
constexpr std::uint64_t kMaxKeyFile = 16u << 20;
constexpr std::string_view kHeader = "KVREG 1\n";

std::string envOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

const char kHex[] = "0123456789ABCDEF";

// Bytes below 0x20, "%" and DEL become %XX, so that tab and line end can
// separate fields and lines whatever the bytes are.
void appendEscaped(std::string& out, std::string_view s) {
  for (char ch : s) {
    auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == '%' || c == 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool unescape(std::string_view s, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out += s[i];
      continue;
    }
    if (i + 2 >= s.size()) return false;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// A key path's file: each component in lower case with every byte outside
// [a-z0-9_-] as %XX (so "..", "/" and NUL cannot leave the root), the last
// one with ".reg" added.
std::optional<std::string> keyFile(const std::string& root, std::string_view key) {
  std::string out = root;
  bool any = false;
  std::size_t pos = 0;
  while (pos <= key.size()) {
    // "\" is a separator only as a single-byte character.
    std::size_t end = pos;
    while (end < key.size() && key[end] != '\\' && key[end] != '/') end = gbk::nextChar(key, end);
    std::string part = gbk::lower(key.substr(pos, end - pos));
    if (!part.empty()) {
      out += '/';
      for (char ch : part) {
        auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
          out += ch;
        } else {
          out += '%';
          out += kHex[c >> 4];
          out += kHex[c & 15];
        }
      }
      any = true;
    }
    pos = end + 1;
  }
  if (!any) return std::nullopt;
  return out + ".reg";
}

// Held while a writer reads, changes and replaces a key's file, so that two
// writers (in any process) never lose each other's values.
class RootLock {
 public:
  explicit RootLock(const std::string& root) {
    fd_ = ::open((root + "/.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0)
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
  }
  ~RootLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  RootLock(const RootLock&) = delete;
  RootLock& operator=(const RootLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

std::string TRegistry::DefaultRoot() {
  std::string root = envOr("KV_REGISTRY_ROOT");
  if (!root.empty()) return root;
  return appdirs::configFsPath() + "/kv-registry";
}

TRegistry::TRegistry(std::string root) : root_(std::move(root)) {}

bool TRegistry::parse(std::string_view bytes, std::vector<Value>& out) {
  out.clear();
  // The header line (a CR an editor added aside) says the file is ours.
  const std::size_t headerEnd = bytes.find('\n');
  if (headerEnd == std::string_view::npos) return false;
  std::string_view header = bytes.substr(0, headerEnd);
  if (!header.empty() && header.back() == '\r') header.remove_suffix(1);
  if (header != kHeader.substr(0, kHeader.size() - 1)) return false;
  std::size_t pos = headerEnd + 1;
  std::string name, text;
  // A line that does not read (cut short, edited by hand) is skipped: the
  // values around it stay, and the next write keeps them.
  while (pos < bytes.size()) {
    std::size_t nl = bytes.find('\n', pos);
    if (nl == std::string_view::npos) break;  // a last line cut short
    std::string_view line = bytes.substr(pos, nl - pos);
    pos = nl + 1;
    // Values escape CR, so one at the end came from an editor's line end.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // "S" or "I", a tab, the escaped name, a tab, the escaped value.
    if (line.size() < 3 || (line[0] != 'S' && line[0] != 'I') || line[1] != '\t') continue;
    std::string_view rest = line.substr(2);
    std::size_t tab = rest.find('\t');
    if (tab == std::string_view::npos || rest.find('\t', tab + 1) != std::string_view::npos) continue;
    if (!unescape(rest.substr(0, tab), name) || !unescape(rest.substr(tab + 1), text)) continue;
    Value v;
    v.name = name;
    if (line[0] == 'S') {
      v.isString = true;
      v.str = text;
    } else {
      std::int64_t n = 0;
      auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
      if (ec != std::errc() || p != text.data() + text.size() || n < INT32_MIN || n > INT32_MAX) continue;
      v.num = static_cast<std::int32_t>(n);
    }
    if (!find(out, v.name)) out.push_back(std::move(v));
  }
  return true;
}

const TRegistry::Value* TRegistry::find(const std::vector<Value>& values, std::string_view name) {
  for (const Value& v : values)
    if (gbk::equalsNoCase(v.name, name)) return &v;
  return nullptr;
}

std::vector<TRegistry::Value> TRegistry::current(bool* unreadable) const {
  std::vector<Value> values;
  if (unreadable) *unreadable = false;
  if (!open_) return values;
  FileData d = readWholeFile(file_, kMaxKeyFile);
  if (!d.ok && d.errnum != ENOENT && unreadable) *unreadable = true;
  if (!d.ok || !parse(d.bytes, values)) values.clear();
  return values;
}

bool TRegistry::load() {
  bool unreadable = false;
  values_ = current(&unreadable);
  return open_ && !unreadable;
}

bool TRegistry::save() {
  std::string out(kHeader);
  for (const Value& v : values_) {
    out += v.isString ? "S\t" : "I\t";
    appendEscaped(out, v.name);
    out += '\t';
    if (v.isString)
      appendEscaped(out, v.str);
    else
      out += std::to_string(v.num);
    out += '\n';
  }
  std::filesystem::path dir = std::filesystem::path(file_).parent_path();
  return makeDirs(dir.string()) && writeFileAtomic(file_, out);
}

bool TRegistry::KeyExists(std::string_view key) const {
  auto file = keyFile(root_, key);
  if (!file) return false;
  std::error_code ec;
  // A key exists when it has values of its own or keys below it.
  return std::filesystem::is_regular_file(*file, ec) ||
         std::filesystem::is_directory(file->substr(0, file->size() - 4), ec);
}

bool TRegistry::OpenKey(std::string_view key, bool canCreate) {
  CloseKey();
  auto file = keyFile(root_, key);
  if (!file) return false;
  if (!KeyExists(key)) {
    if (!canCreate || !makeDirs(root_)) return false;
    RootLock lock(root_);
    file_ = *file;
    std::error_code ec;
    if (!std::filesystem::exists(file_, ec) && !save()) {
      file_.clear();
      return false;
    }
  }
  file_ = *file;
  open_ = true;
  return true;
}

void TRegistry::CloseKey() {
  open_ = false;
  file_.clear();
  values_.clear();
}

bool TRegistry::ValueExists(std::string_view name) const {
  return find(current(), name) != nullptr;
}

std::optional<std::string> TRegistry::ReadString(std::string_view name) const {
  auto values = current();
  const Value* v = find(values, name);
  if (!v || !v->isString) return std::nullopt;
  return v->str;
}

std::optional<std::int32_t> TRegistry::ReadInteger(std::string_view name) const {
  auto values = current();
  const Value* v = find(values, name);
  if (!v || v->isString) return std::nullopt;
  return v->num;
}

bool TRegistry::WriteString(std::string_view name, std::string_view value) {
  return store(Value{std::string(name), true, std::string(value), 0});
}

bool TRegistry::WriteInteger(std::string_view name, std::int32_t value) {
  return store(Value{std::string(name), false, {}, value});
}

// Adds the value, or replaces the one of that name (keeping its place).
bool TRegistry::store(Value value) {
  if (!open_ || !makeDirs(root_)) return false;
  RootLock lock(root_);
  if (!load()) return false;
  if (Value* v = const_cast<Value*>(find(values_, value.name))) {
    v->isString = value.isString;
    v->str = std::move(value.str);
    v->num = value.num;
  } else {
    values_.push_back(std::move(value));
  }
  return save();
}

bool TRegistry::DeleteValue(std::string_view name) {
  if (!open_ || !makeDirs(root_)) return false;
  RootLock lock(root_);
  if (!load()) return false;
  const Value* v = find(values_, name);
  if (!v) return false;
  values_.erase(values_.begin() + (v - values_.data()));
  return save();
}

std::vector<std::string> TRegistry::GetValueNames() const {
  std::vector<std::string> names;
  for (const Value& v : current()) names.push_back(v.name);
  return names;
}

}  // namespace kv
