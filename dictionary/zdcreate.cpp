#include "zdcreate.h"

#include <cerrno>

#include "dirlist.h"
#include "fileops.h"
#include "paths.h"
#include "writefile.h"
#include "zdlookup.h"

namespace kv {

namespace {

constexpr std::size_t kMaxNameBytes = 255;
constexpr std::size_t kLongestSuffix = std::string_view(".ini.tmpXXXXXX").size();

bool isControl(unsigned char c) {
  return c < 0x20 || c == 0x7F;
}

bool badChar(unsigned char c) {
  static constexpr std::string_view kForbidden = "/\\*?:<>|\"";
  return isControl(c) || kForbidden.find(static_cast<char>(c)) != std::string_view::npos;
}

bool nameIn(const AnsiString& name, const std::vector<AnsiString>& names) {
  for (const AnsiString& n : names)
    if (gbk::equalsNoCase(n, name)) return true;
  return false;
}

}  // namespace

AnsiString DictionaryNotCreatedText() {
  return gbk::lit("辞典未能创建，已创建的文件已删除。");
}

AnsiString TrimDictionaryName(const AnsiString& name) {
  return TrimLookupText(name);  // the same blanks as a looked-up word
}

NameCheck CheckDictionaryName(const AnsiString& name, const std::vector<AnsiString>& takenNames,
                              const std::vector<AnsiString>& baseDirs) {
  if (name.empty() || name == "." || name == ".." || gbk::upper(name) == "QZ") return NameCheck::Taken;
  // Walked by characters: a second byte 0x5C or 0x7C is part of a Chinese
  // character, not a backslash or a bar.
  for (std::size_t i = 0; i < name.size(); i = gbk::nextChar(name, i))
    if (!gbk::isLead(name[i]) && badChar(static_cast<unsigned char>(name[i]))) return NameCheck::Invalid;
  // A leading dot hides the folder from discovery; bytes that are no GBK
  // text would name a folder the name does not lead back to.
  if (name[0] == '.' || gbk::fromUtf8(gbk::toUtf8(name)) != name) return NameCheck::Invalid;
  // The file system counts the bytes of the UTF-8 form, and the longest
  // name made is the description file's temporary one.
  if (name.size() > kMaxNameBytes || gbk::toUtf8(name).size() + kLongestSuffix > kMaxNameBytes)
    return NameCheck::Invalid;
  if (nameIn(name, takenNames)) return NameCheck::Taken;
  for (const AnsiString& base : baseDirs)
    for (const DirEntry& e : listDir(path::toFs(base)))
      if (gbk::equalsNoCase(e.name, name)) return NameCheck::Taken;
  return NameCheck::Ok;
}

NewDictionaryResult CreateDictionaryFiles(const AnsiString& baseDir, const AnsiString& rawName,
                                          const std::vector<AnsiString>& takenNames,
                                          const std::vector<AnsiString>& searchDirs) {
  NewDictionaryResult r;
  AnsiString name = TrimDictionaryName(rawName);
  std::vector<AnsiString> dirs = searchDirs;
  dirs.push_back(baseDir);
  switch (CheckDictionaryName(name, takenNames, dirs)) {
    case NameCheck::Taken:
      r.UiText = 106;
      return r;
    case NameCheck::Invalid:
      r.FixedText = kCreateDirectoryError;
      return r;
    case NameCheck::Ok:
      break;
  }
  AnsiString base = baseDir;
  if (!base.empty() && base.back() != '/') base += '/';
  AnsiString dir = base + name + "/";
  std::string fsDir = path::toFs(base + name);
  if (int e = makeDir(fsDir)) {
    if (e == EEXIST)
      r.UiText = 106;
    else
      r.FixedText = kCreateDirectoryError;
    return r;
  }

  DictionaryDescription& d = r.Dict;
  d.Name = name;
  d.Dir = dir;
  d.IndexFile = dir + name + ".idx";
  d.TitleFile = dir + name + ".tit";
  d.NrFile = dir + name + ".nr";
  d.IniFile = dir + name + ".ini";
  d.Selected = false;
  // The new folder is held from here on: the files are made below it.
  const SealedFolderPtr folder = SealedFolder::Open(dir);
  d.Folder = folder;

  std::vector<std::string> made;
  AnsiString failed = folder ? AnsiString() : d.IndexFile;
  for (const AnsiString* f : {&d.IndexFile, &d.TitleFile, &d.NrFile}) {
    if (!failed.empty()) break;
    auto rel = folder->Find(*f);
    if (!rel || folder->CreateNew(*rel) != 0) {
      failed = *f;
      break;
    }
    made.push_back(*rel);
  }
  if (failed.empty()) {
    auto rel = folder->Find(d.IniFile);
    if (rel && SaveDictionaryIni(d))
      made.push_back(*rel);
    else
      failed = d.IniFile;
  }
  if (failed.empty()) {
    folder->Sync();
    r.ok = true;
    return r;
  }
  for (const std::string& f : made) folder->Remove(f);
  removeEmptyDir(fsDir);
  r.UiText = 31;
  r.FileName = failed;
  r.Dict = {};
  return r;
}

}  // namespace kv
