#include "paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QList>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "dirlist.h"
#include "fdio.h"
#include "gbk.h"
#include "heldfolder.h"

namespace kv::path {
namespace {

bool existsAny(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

bool isSep(char c) {
  return c == '/';
}

// The character after the one at pos in a path text: as gbk::nextChar, but
// a lead byte before a "/" stands alone, so that the "/" stays a separator.
std::size_t nextPathChar(std::string_view s, std::size_t pos) {
  if (pos + 1 < s.size() && s[pos + 1] == '/') return pos + 1;
  return gbk::nextChar(s, pos);
}

// The simple case folding that case-insensitive comparison uses, so that two
// names fold alike exactly when they compare equal ignoring case.
std::string folded(const QString& name) {
  QList<uint> ucs = name.toUcs4();
  for (uint& c : ucs) c = QChar::toCaseFolded(c);
  return QString::fromUcs4(reinterpret_cast<const char32_t*>(ucs.constData()), ucs.size()).toStdString();
}

// A name on disk as text: its UTF-8 form, or its bytes read as GBK when they
// are no UTF-8 (a name a Windows archive unpacked raw).
QString diskNameText(const std::string& name) {
  const QByteArray bytes(name.data(), static_cast<qsizetype>(name.size()));
  QString q = QString::fromUtf8(bytes);
  return q.toUtf8() == bytes ? q : gbk::toQString(name);
}

}  // namespace

std::string slashes(std::string_view gbk) {
  std::string out(gbk);
  for (std::size_t i = 0; i < out.size(); i = nextPathChar(out, i))
    if (out[i] == '\\') out[i] = '/';
  return out;
}

namespace {
bool samePlaceText(std::string_view a, std::string_view b, bool ignoreCase) {
  // Walked a character at a time, so a "\" that ends a double-byte character
  // stays part of it; a "/" is a separator even after a lead byte.
  auto sepAt = [](std::string_view s, std::size_t i) { return s[i] == '/' || s[i] == '\\'; };
  auto fold = [ignoreCase](char c) {
    return ignoreCase && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  };
  std::size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool sa = sepAt(a, i), sb = sepAt(b, j);
    if (sa != sb) return false;
    if (sa) {
      while (i < a.size() && sepAt(a, i)) ++i;
      while (j < b.size() && sepAt(b, j)) ++j;
      continue;
    }
    const std::size_t ni = nextPathChar(a, i), nj = nextPathChar(b, j);
    if (ni - i != nj - j) return false;
    if (ni - i == 1 ? fold(a[i]) != fold(b[j]) : a.substr(i, ni - i) != b.substr(j, nj - j)) return false;
    i = ni;
    j = nj;
  }
  return i == a.size() && j == b.size();
}
}  // namespace

bool sameNoCase(std::string_view a, std::string_view b) {
  return samePlaceText(a, b, true);
}

bool samePlace(std::string_view a, std::string_view b) {
  return samePlaceText(a, b, false);
}

namespace {
// Whether a text's UTF-8 form lost bytes: a byte sequence that is no GBK
// character (a name cut after a lead byte, a Latin-1 "caf\xe9") became "?".
bool lossy(std::string_view gbkText, std::string_view utf8) {
  return std::count(gbkText.begin(), gbkText.end(), '?') != std::count(utf8.begin(), utf8.end(), '?');
}

// A GBK path text ("/" separators) with each component in the first form
// diskForms gives it. Converted a component at a time: a "/" after a lead
// byte is a separator, not half of a character.
std::string firstForms(std::string_view raw) {
  std::string whole = gbk::toUtf8(raw);
  // No GBK character holds a "/": where nothing was lost, the whole text's
  // form is each component's.
  if (!lossy(raw, whole)) return whole;
  std::string out;
  std::size_t i = 0;
  while (i <= raw.size()) {
    std::size_t j = raw.find('/', i);
    if (j == std::string_view::npos) j = raw.size();
    const std::string_view comp = raw.substr(i, j - i);
    if (!comp.empty()) out += diskForms(comp).front();
    if (j < raw.size()) out += '/';
    i = j + 1;
  }
  return out;
}
}  // namespace

std::vector<std::string> diskForms(std::string_view gbkName) {
  if (hasNul(gbkName)) return {};
  std::string utf8 = gbk::toUtf8(gbkName);
  if (utf8 == gbkName) return {std::move(utf8)};
  // The name's own bytes before a form that lost some of them: that form
  // names another file, if any.
  if (lossy(gbkName, utf8)) return {std::string(gbkName), std::move(utf8)};
  return {std::move(utf8), std::string(gbkName)};
}

std::shared_ptr<FolderNames> FolderNames::of(int dirFd) {
  auto listed = fdio::namesIn(dirFd);
  if (!listed) return nullptr;
  auto names = std::make_shared<FolderNames>();
  for (std::string& n : *listed) names->add(std::move(n));
  return names;
}

void FolderNames::add(std::string diskName) {
  auto [it, fresh] = byFolded_.try_emplace(folded(diskNameText(diskName)), diskName);
  // Of names equal ignoring case, the first in name order: the choice does
  // not depend on the order the folder lists them in.
  if (!fresh && nameOrderLess(fromFs(diskName), fromFs(it->second))) it->second = diskName;
  names_.insert(std::move(diskName));
}

const std::string* FolderNames::matchNoCase(std::string_view gbkName) const {
  auto found = byFolded_.find(folded(gbk::toQString(gbkName)));
  return found == byFolded_.end() ? nullptr : &found->second;
}

const std::string* FolderCache::match(const std::string& fsDir, std::string_view gbkName) {
  auto it = listings_.find(fsDir);
  if (it == listings_.end()) {
    std::shared_ptr<FolderNames> listing;
    const int fd = ::open(fsDir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
      listing = FolderNames::of(fd);
      ::close(fd);
    }
    it = listings_.emplace(fsDir, std::move(listing)).first;
  }
  return it->second ? it->second->matchNoCase(gbkName) : nullptr;
}

bool FolderCache::exists(const std::string& fsPath) const {
  if (hasNul(fsPath)) return false;
  const std::size_t slash = fsPath.rfind('/');
  const std::string_view name = std::string_view(fsPath).substr(slash == std::string::npos ? 0 : slash + 1);
  if (!name.empty() && name != "." && name != "..") {
    auto it = listings_.find(slash == std::string::npos ? std::string(".") : fsPath.substr(0, slash + 1));
    if (it != listings_.end() && it->second) return it->second->has(std::string(name));
  }
  return existsAny(fsPath);
}

std::optional<std::string> FolderCache::resolve(const std::string& gbk) {
  if (hasNul(gbk)) return std::nullopt;
  std::string cur = gbk.size() && gbk[0] == '/' ? "/" : "";
  std::size_t i = cur.size();
  // Paths of one batch share their folders: each is matched once. A path
  // whose folder was matched before starts at its last component, and a
  // folder ("a/b/") matched before is found at once.
  std::size_t sep = gbk.size() > 1 ? gbk.rfind('/') : std::string::npos;
  while (sep != std::string::npos && sep > 0) {
    auto known = prefixes_.find(gbk.substr(0, sep));
    if (known != prefixes_.end()) {
      if (!known->second) return std::nullopt;
      cur = *known->second + "/";
      i = sep + 1;
      break;
    }
    if (sep + 1 != gbk.size()) break;
    sep = gbk.rfind('/', sep - 1);
  }
  while (i < gbk.size()) {
    std::size_t j = gbk.find('/', i);
    if (j == std::string::npos) j = gbk.size();
    const std::string comp = gbk.substr(i, j - i);
    i = j + 1;
    if (comp.empty()) continue;
    std::optional<std::string> name;
    if (comp == "." || comp == "..") {
      name = comp;
    } else {
      for (std::string& form : diskForms(comp))
        if (exists(cur + form)) {
          name = std::move(form);
          break;
        }
      if (!name)
        if (const std::string* found = match(cur.empty() ? std::string(".") : cur, comp)) name = *found;
    }
    if (!name) {
      if (j < gbk.size()) prefixes_.emplace(gbk.substr(0, j), std::nullopt);
      return std::nullopt;
    }
    std::string candidate = cur + *name;
    if (j < gbk.size()) prefixes_.emplace(gbk.substr(0, j), candidate);
    cur = std::move(candidate);
    if (i <= gbk.size()) cur += "/";
  }
  if (cur.size() > 1 && cur.back() == '/' && (gbk.empty() || gbk.back() != '/')) cur.pop_back();
  return cur;
}

namespace {
// The absolute path with links and ".." resolved as far as it exists, with
// no trailing "/" ("" for the root).
std::optional<std::string> resolvedFs(const std::string& fsPath) {
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(fsPath, ec);
  if (!ec) p = std::filesystem::weakly_canonical(p, ec);
  if (ec) return std::nullopt;
  std::string s = p.lexically_normal().string();
  while (!s.empty() && s.back() == '/') s.pop_back();
  return s;
}
}  // namespace

std::optional<std::string> FolderCache::resolved(const std::string& written) {
  if (hasNul(written)) return std::nullopt;
  std::string_view trimmed = written;
  while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.remove_suffix(1);
  const std::string fsPath(trimmed);
  const std::size_t cut = fsPath.find_last_of('/');
  const std::string leaf = cut == std::string::npos ? fsPath : fsPath.substr(cut + 1);
  struct stat st;
  // Only a plain last name (no link, no "." or "..") may be put below its
  // folder's resolved form; anything else is resolved whole.
  if (cut == std::string::npos || leaf.empty() || leaf == "." || leaf == ".." ||
      (::lstat(fsPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode)))
    return resolvedFs(fsPath);
  const std::string folder = cut == 0 ? "/" : fsPath.substr(0, cut);
  auto [it, fresh] = resolved_.try_emplace(folder);
  if (fresh) it->second = resolvedFs(folder);
  if (!it->second) return std::nullopt;
  return *it->second + "/" + leaf;
}

std::string toFs(std::string_view gbkText, FolderCache& cache) {
  if (hasNul(gbkText)) return {};
  const std::string raw = slashes(gbkText);
  std::string first = firstForms(raw);
  // Every component in its first form: the common case, at one look.
  if (first.empty() || cache.exists(first)) return first;
  if (auto m = cache.resolve(raw)) return *m;
  // A name not on disk yet (a file about to be written) goes below its
  // folder as found, in its first form.
  const std::size_t cut = raw.rfind('/');
  if (cut != std::string::npos && cut + 1 < raw.size())
    if (auto dir = cache.resolve(raw.substr(0, cut + 1))) return *dir + firstForms(raw.substr(cut + 1));
  return first;
}

std::string toFs(std::string_view gbkText) {
  FolderCache once;
  return toFs(gbkText, once);
}

std::string fromFs(std::string_view fsPath) {
  QString q = QString::fromUtf8(fsPath.data(), static_cast<qsizetype>(fsPath.size()));
  // Bytes that are no UTF-8 came in raw (a GBK name on disk): keep them.
  if (q.toUtf8() != QByteArray(fsPath.data(), static_cast<qsizetype>(fsPath.size())))
    return std::string(fsPath);
  return gbk::fromQString(q);
}

std::optional<std::string> textOfFs(std::string_view fsPath) {
  std::string out;
  std::size_t start = 0;
  while (start <= fsPath.size()) {
    std::size_t end = fsPath.find('/', start);
    if (end == std::string_view::npos) end = fsPath.size();
    const std::string_view name = fsPath.substr(start, end - start);
    const QString q = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (q.toUtf8() != QByteArray(name.data(), static_cast<qsizetype>(name.size())))
      out += name;
    else if (gbk::encodes(q))
      out += gbk::fromQString(q);
    else
      return std::nullopt;
    if (end < fsPath.size()) out += '/';
    start = end + 1;
  }
  return out;
}

bool fileExists(std::string_view gbkText) {
  if (gbkText.empty()) return false;
  struct stat st;
  return ::stat(toFs(gbkText).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool dirExists(std::string_view gbkText) {
  if (gbkText.empty()) return false;
  struct stat st;
  return ::stat(toFs(gbkText).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool staysInside(std::string_view rel) {
  if (hasNul(rel)) return false;
  std::string p = slashes(rel);
  if (p.empty()) return true;
  if (p[0] == '/') return false;
  // A drive written on Windows ("C:\", "C:"); "a:b.txt" is a name here.
  if (p.size() >= 2 && p[1] == ':' && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') &&
      (p.size() == 2 || p[2] == '/'))
    return false;
  int depth = 0;
  std::size_t i = 0;
  while (i <= p.size()) {
    std::size_t j = p.find('/', i);
    if (j == std::string::npos) j = p.size();
    std::string_view comp(p.data() + i, j - i);
    if (comp == "..") {
      if (--depth < 0) return false;
    } else if (!comp.empty() && comp != ".") {
      ++depth;
    }
    i = j + 1;
  }
  return true;
}

std::string_view belowFolder(std::string_view rel) {
  // A first byte always starts a character, so a backslash there is a separator.
  while (!rel.empty() && (rel.front() == '/' || rel.front() == '\\')) rel.remove_prefix(1);
  return rel;
}

std::optional<std::string> joinInside(std::string_view dir, std::string_view rel, FolderCache* cache) {
  if (!staysInside(rel)) return std::nullopt;
  std::string full = join(dir, rel);
  if (!isInside(dir, full, cache)) return std::nullopt;
  return full;
}

namespace {
bool under(const std::optional<std::string>& d, const std::optional<std::string>& p) {
  if (!d || !p) return false;
  return *p == *d || (p->size() > d->size() && p->compare(0, d->size(), *d) == 0 && (*p)[d->size()] == '/');
}
}  // namespace

bool isSymlink(std::string_view gbkText) {
  struct stat st;
  return !gbkText.empty() && ::lstat(toFs(gbkText).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

namespace {
// Whether a resolved path lies in dir, resolved as found on disk or as
// written (a missing folder keeps its spelling).
bool inDir(std::string_view dir, const std::optional<std::string>& resolvedPath, FolderCache& c) {
  const std::string fsDir = toFs(dir, c), written = firstForms(slashes(dir));
  return under(c.resolved(fsDir), resolvedPath) ||
         (written != fsDir && under(c.resolved(written), resolvedPath));
}
}  // namespace

bool isInside(std::string_view dir, std::string_view p, FolderCache* cache) {
  if (hasNul(dir) || hasNul(p)) return false;
  FolderCache once;
  FolderCache& c = cache ? *cache : once;
  const std::string fsPath = toFs(p, c);
  // A missing file keeps its folder as written ("images/" where the disk has
  // "Images/"): below a spelling that does not exist, nothing exists either.
  if (dir.empty() || fsPath.empty()) return false;
  return inDir(dir, c.resolved(fsPath), c);
}

std::shared_ptr<const HeldFolder> FolderCache::held(const std::string& dirGbk) {
  const std::string key = withTrailingSep(dirGbk);
  auto [it, fresh] = held_.try_emplace(key);
  if (fresh) it->second = HeldFolder::Open(key);
  return it->second;
}

ReadFile openInside(std::string_view dir, std::string_view p, FolderCache* cache) {
  if (hasNul(dir) || hasNul(p)) {
    errno = EACCES;
    return {};
  }
  FolderCache once;
  FolderCache& c = cache ? *cache : once;
  {
    // The folder is opened once and the file found below it: judged and
    // read as one.
    const std::string folder = dir.empty() ? dirOf(p) : std::string(dir);
    auto held = c.held(folder);
    if (held && held->Holds(p)) return held->OpenFile(p);
  }
  const std::string fsPath = p.empty() ? std::string() : toFs(p, c);
  if (fsPath.empty()) {
    errno = ENOENT;
    return {};
  }
  const int fd = fdio::openRegular(fsPath, O_RDONLY);
  if (fd < 0) return {};
  ReadFile file = ReadFile::adopt(fd);
  // Where the file really is now, whatever links the path went through.
  const std::string real = fdio::realPathOf(fd);
  std::string folder(dir);
  if (folder.empty()) folder = dirOf(p);
  if (folder.empty()) folder = ".";
  if (real.empty() || !inDir(folder, real, c)) {
    file.close();
    errno = EACCES;
  }
  return file;
}

bool endsWithSep(std::string_view s) {
  if (s.empty()) return false;
  const std::size_t last = s.size() - 1;
  if (s[last] == '/') return true;
  if (s[last] != '\\') return false;
  std::size_t i = 0;
  while (i < last) i = nextPathChar(s, i);
  return i == last;
}

std::string withTrailingSep(std::string s) {
  if (!s.empty() && !endsWithSep(s)) s += '/';
  return s;
}

std::string join(std::string_view dir, std::string_view name) {
  std::string d = slashes(dir);
  if (d.empty()) return slashes(name);
  if (!isSep(d.back())) d += '/';
  return d + slashes(belowFolder(name));
}

namespace {
std::size_t lastSep(std::string_view s) {
  std::size_t last = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); i = nextPathChar(s, i))
    if (s[i] == '/' || s[i] == '\\') last = i;
  return last;
}
}  // namespace

std::string dirOf(std::string_view s) {
  std::size_t p = lastSep(s);
  return p == std::string_view::npos ? std::string() : std::string(s.substr(0, p + 1));
}

std::string nameOf(std::string_view s) {
  std::size_t p = lastSep(s);
  return p == std::string_view::npos ? std::string(s) : std::string(s.substr(p + 1));
}

std::string extOf(std::string_view s) {
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < s.size(); i = nextPathChar(s, i)) {
    if (s[i] == '.')
      dot = i;
    else if (s[i] == '/' || s[i] == '\\')
      dot = std::string_view::npos;
  }
  return dot == std::string_view::npos ? std::string() : std::string(s.substr(dot));
}

}  // namespace kv::path
