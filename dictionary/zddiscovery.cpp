#include "zddiscovery.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>

#include "dirlist.h"
#include "inifile.h"
#include "paths.h"
#include "writefile.h"

namespace kv {

namespace {

bool endsWithIni(const std::string& name) {
  return name.size() > 4 && gbk::equalsNoCase(std::string_view(name).substr(name.size() - 4), ".ini");
}

AnsiString asDir(AnsiString dir) {
  return path::withTrailingSep(std::move(dir));
}

// A description file holds a handful of lines.
constexpr std::uint64_t kMaxDescriptionBytes = 1u << 20;

SealedFolderPtr folderOf(const SealedFolderPtr& given, const AnsiString& dir) {
  return given ? given : SealedFolder::Open(dir);
}

// The description file's contents read below its folder; nothing when it is
// there but cannot be read (a link, no access, far too large).
std::optional<std::string> readDescription(const SealedFolder& folder, const AnsiString& iniFile) {
  auto rel = folder.Find(iniFile);
  if (!rel) return std::nullopt;
  FileData f = folder.ReadWhole(*rel, kMaxDescriptionBytes);
  if (f.ok) return std::move(f.bytes);
  if (f.errnum == ENOENT) return std::string();
  return std::nullopt;
}

}  // namespace

std::vector<AnsiString> ListDictionaryDirs(const AnsiString& baseDir) {
  std::vector<AnsiString> dirs;
  AnsiString base = asDir(baseDir);
  for (const DirEntry& e : listDir(path::toFs(base))) {
    if (!e.isDir || gbk::upper(e.name) == "QZ") continue;
    dirs.push_back(base + e.name + "/");
  }
  return dirs;
}

void ListIniFiles(const SealedFolder& folder, std::vector<AnsiString>& list) {
  std::vector<AnsiString> names;
  for (const std::string& fsName : folder.Files()) {
    AnsiString name = path::fromFs(fsName);
    if (fsName[0] != '.' && endsWithIni(name)) names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end(), nameOrderLess);
  for (const AnsiString& name : names) list.push_back(folder.Text() + name);
}

void ListIniFiles(const AnsiString& dir, std::vector<AnsiString>& list) {
  if (SealedFolderPtr folder = SealedFolder::Open(asDir(dir))) ListIniFiles(*folder, list);
}

AnsiString GetDictSection(const TIniFile& ini) {
  return ini.SectionExists(kDictSection) ? AnsiString(kDictSection) : AnsiString();
}

bool ReadDictionaryDescription(const AnsiString& iniFile, DictionaryDescription& out,
                               SealedFolderPtr folder) {
  folder = folderOf(folder, path::dirOf(iniFile));
  if (!folder) return false;
  auto text = readDescription(*folder, iniFile);
  if (!text) return false;
  TIniFile ini(iniFile, *text);
  AnsiString section = GetDictSection(ini);
  if (section.empty()) return false;
  AnsiString name = ini.ReadString(section, kKeyName, "");
  AnsiString idx = ini.ReadString(section, kKeyIndexFile, "");
  AnsiString tit = ini.ReadString(section, kKeyTitleFile, "");
  AnsiString nr = ini.ReadString(section, kKeyNrFile, "");
  if (name.empty() || idx.empty() || tit.empty() || nr.empty()) return false;
  // A data path that leaves the dictionary's folder would let a description
  // file point the import at any file of the user's.
  for (const AnsiString* v : {&idx, &tit, &nr}) {
    AnsiString p = path::slashes(*v);
    if (!path::staysInside(p) || p.back() == '/' || path::nameOf(p) == "." || path::nameOf(p) == "..")
      return false;
  }
  DictionaryDescription d;
  d.Dir = path::dirOf(iniFile);
  d.Name = name;
  d.IndexFile = d.Dir + idx;
  d.TitleFile = d.Dir + tit;
  d.NrFile = d.Dir + nr;
  d.Selected = ini.ReadBool(section, kKeySelected, false);
  d.IniFile = iniFile;
  d.Folder = std::move(folder);
  out = std::move(d);
  return true;
}

std::vector<DictionaryDescription> FindDictionaries(const std::vector<AnsiString>& baseDirs) {
  std::vector<DictionaryDescription> found;
  std::vector<std::string> seen;
  for (const AnsiString& base : baseDirs) {
    std::string fs = path::toFs(asDir(base));
    bool again = false;
    for (const std::string& s : seen) again = again || s == fs || sameFile(s, fs);
    if (again || !path::dirExists(base)) continue;
    seen.push_back(fs);
    for (const AnsiString& dir : ListDictionaryDirs(base)) {
      // The folder is opened once, here: what is listed is what is read,
      // and every later open of the dictionary's files is made below it.
      SealedFolderPtr folder = SealedFolder::Open(dir);
      if (!folder) continue;
      std::vector<AnsiString> files;
      ListIniFiles(*folder, files);
      for (const AnsiString& file : files) {
        DictionaryDescription d;
        if (ReadDictionaryDescription(file, d, folder)) found.push_back(std::move(d));
      }
    }
  }
  return found;
}

AnsiString DescriptionValue(const AnsiString& dir, const AnsiString& fullPath) {
  if (!dir.empty() && fullPath.size() > dir.size() && fullPath.compare(0, dir.size(), dir) == 0) {
    AnsiString rel = fullPath.substr(dir.size());
    if (path::staysInside(rel)) return rel;
  }
  return path::nameOf(fullPath);
}

namespace {

// The five values of a description file, as written back; SELECTED last.
std::array<std::pair<const char*, AnsiString>, 5> descriptionValues(const DictionaryDescription& d) {
  return {{{kKeyName, d.Name},
           {kKeyIndexFile, DescriptionValue(d.Dir, d.IndexFile)},
           {kKeyTitleFile, DescriptionValue(d.Dir, d.TitleFile)},
           {kKeyNrFile, DescriptionValue(d.Dir, d.NrFile)},
           {kKeySelected, d.Selected ? "1" : "0"}}};
}

// Whether the file holds the first `count` values already.
bool holds(const TIniFile& ini, const DictionaryDescription& d, std::size_t count, bool there) {
  if (!there) return false;
  const auto values = descriptionValues(d);
  for (std::size_t i = 0; i < count; ++i)
    if (ini.ReadString(kDictSection, values[i].first, "") != values[i].second) return false;
  return true;
}

}  // namespace

DescriptionState CompareDictionaryIni(const DictionaryDescription& d) {
  const SealedFolderPtr folder = folderOf(d.Folder, d.Dir);
  const auto rel = folder ? folder->Find(d.IniFile) : std::nullopt;
  auto text = rel ? readDescription(*folder, d.IniFile) : std::nullopt;
  const bool there = text && folder->Exists(*rel);
  TIniFile ini(d.IniFile, text ? *text : std::string());
  if (holds(ini, d, 5, there)) return DescriptionState::Same;
  return holds(ini, d, 4, there) ? DescriptionState::SelectionOnly : DescriptionState::Other;
}

bool SaveDictionaryIni(const DictionaryDescription& d) {
  const SealedFolderPtr folder = folderOf(d.Folder, d.Dir);
  if (!folder) return false;
  const auto rel = folder->Find(d.IniFile);
  // A file there that cannot be read is never replaced: what was in it
  // would be lost.
  auto text = rel ? readDescription(*folder, d.IniFile) : std::nullopt;
  if (!text) return false;
  TIniFile ini(d.IniFile, *text, TIniFile::InMemory{});
  // A file that already says all this is left alone: it may not be ours to
  // write (a system-wide install).
  if (holds(ini, d, 5, folder->Exists(*rel))) return true;
  for (const auto& [key, value] : descriptionValues(d))
    if (!ini.WriteString(kDictSection, key, value)) return false;
  const std::string out = ini.Contents();
  // Discovery would skip a file this large: the dictionary would be gone.
  if (out.size() > kMaxDescriptionBytes) {
    errno = EFBIG;
    return false;
  }
  return folder->WriteWhole(*rel, out);
}

}  // namespace kv
