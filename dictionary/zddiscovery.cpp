#include "zddiscovery.h"

#include <array>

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

void ListIniFiles(const AnsiString& dir, std::vector<AnsiString>& list) {
  AnsiString base = asDir(dir);
  for (const DirEntry& e : listDir(path::toFs(base)))
    if (e.isFile && endsWithIni(e.name)) list.push_back(base + e.name);
}

AnsiString GetDictSection(const TIniFile& ini) {
  return ini.SectionExists(kDictSection) ? AnsiString(kDictSection) : AnsiString();
}

bool ReadDictionaryDescription(const AnsiString& iniFile, DictionaryDescription& out) {
  TIniFile ini(iniFile);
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
    std::vector<AnsiString> files;
    for (const AnsiString& dir : ListDictionaryDirs(base)) ListIniFiles(dir, files);
    for (const AnsiString& file : files) {
      DictionaryDescription d;
      if (ReadDictionaryDescription(file, d)) found.push_back(std::move(d));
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
bool holds(const TIniFile& ini, const DictionaryDescription& d, std::size_t count) {
  if (!path::fileExists(d.IniFile)) return false;
  const auto values = descriptionValues(d);
  for (std::size_t i = 0; i < count; ++i)
    if (ini.ReadString(kDictSection, values[i].first, "") != values[i].second) return false;
  return true;
}

}  // namespace

DescriptionState CompareDictionaryIni(const DictionaryDescription& d) {
  TIniFile ini(d.IniFile);
  if (holds(ini, d, 5)) return DescriptionState::Same;
  return holds(ini, d, 4) ? DescriptionState::SelectionOnly : DescriptionState::Other;
}

bool SaveDictionaryIni(const DictionaryDescription& d) {
  TIniFile ini(d.IniFile);
  // A file that already says all this is left alone: it may not be ours to
  // write (a system-wide install).
  if (holds(ini, d, 5)) return true;
  ini.BeginUpdate();
  for (const auto& [key, value] : descriptionValues(d)) ini.WriteString(kDictSection, key, value);
  return ini.EndUpdate();
}

}  // namespace kv
