#include "zdlist.h"

#include "appdirs.h"
#include "paths.h"
#include "uitexts.h"
#include "zdimport.h"
#include "zdlookup.h"

namespace kv {

Fzd* FDictionaryList::RegisterDictionary(const AnsiString& name, const AnsiString& indexFile,
                                         const AnsiString& titleFile, const AnsiString& nrFile, bool selected,
                                         const AnsiString& iniFile) {
  if (Full()) return nullptr;
  auto d = std::make_unique<Fzd>();
  d->Index_FileName = indexFile;
  d->Title_FileName = titleFile;
  d->Nr_FileName = nrFile;
  d->IniFileName = iniFile;
  d->Dir = path::dirOf(iniFile);
  d->ZdName = name;
  d->Selected = selected;
  // A data file that is a link, or leads out of the folder, is neither
  // read nor written: the dictionary is listed as one that cannot be opened.
  if (d->FilesSafe()) {
    // An import killed half-way left a journal: its files go back to how
    // they were before the dictionary is read.
    RecoverInterruptedImport(ImportTarget{indexFile, titleFile, nrFile, d->Dir});
    d->Open();
  } else {
    unsafe_.push_back(name);
  }
  list_.push_back(std::move(d));
  RenumberDictionaries();
  return list_.back().get();
}

Fzd* FDictionaryList::RegisterDictionary(const DictionaryDescription& d) {
  return RegisterDictionary(d.Name, d.IndexFile, d.TitleFile, d.NrFile, d.Selected, d.IniFile);
}

int FDictionaryList::LoadDictionaries(const std::vector<AnsiString>& baseDirs) {
  int skipped = 0;
  for (const DictionaryDescription& d : FindDictionaries(baseDirs))
    if (!RegisterDictionary(d)) ++skipped;
  return skipped;
}

void FDictionaryList::RenumberDictionaries() {
  // Only changed numbers are written: a look-up thread may be reading them.
  for (std::size_t i = 0; i < list_.size(); ++i)
    if (list_[i]->Index != static_cast<int>(i)) list_[i]->Index = static_cast<int>(i);
}

bool FDictionaryList::SaveDictionaryInis(AnsiString* failedFile) const {
  for (const auto& d : list_) {
    if (!SaveDictionaryIni(DescriptionOf(*d))) {
      if (failedFile) *failedFile = d->IniFileName;
      return false;
    }
  }
  return true;
}

NewDictionaryResult FDictionaryList::CreateDictionary(const AnsiString& baseDir, const AnsiString& name,
                                                      const std::vector<AnsiString>& searchDirs) {
  if (Full()) {
    NewDictionaryResult r;
    r.UiText = 81;
    return r;
  }
  NewDictionaryResult r = CreateDictionaryFiles(baseDir, name, Names(), searchDirs);
  if (r.ok) RegisterDictionary(r.Dict);
  return r;
}

std::vector<Fzd*> FDictionaryList::Dictionaries() const {
  std::vector<Fzd*> out;
  for (const auto& d : list_) out.push_back(d.get());
  return out;
}

std::vector<AnsiString> FDictionaryList::Names() const {
  std::vector<AnsiString> names;
  for (const auto& d : list_) names.push_back(d->ZdName);
  return names;
}

namespace {
constexpr const char* kProgramName = "Zanpel";
}

std::vector<AnsiString> DictionarySearchDirs(const AnsiString& programDir) {
  return {programDir, appdirs::dataDir(kProgramName)};
}

AnsiString NewDictionaryBaseDir(const AnsiString& programDir) {
  return appdirs::writableDirFor(programDir, kProgramName);
}

AnsiString DictionaryMenuCaption(const Fzd& d) {
  return "&" + std::to_string(d.Index + 1) + "." + d.ZdName;
}

AnsiString DictionaryCountText(const FDictionaryList& list) {
  DictionaryCount c = CountDictionaries(list.Dictionaries());
  return FormatUiText(GetUiText(16), {c.open, c.selected});
}

DictionaryDescription DescriptionOf(const Fzd& d) {
  DictionaryDescription out;
  out.Name = d.ZdName;
  out.IndexFile = d.Index_FileName;
  out.TitleFile = d.Title_FileName;
  out.NrFile = d.Nr_FileName;
  out.Selected = d.Selected;
  out.IniFile = d.IniFileName;
  out.Dir = d.Dir;
  return out;
}

AnsiString UnsafeDictionariesMessage(const std::vector<AnsiString>& names) {
  if (names.empty()) return {};
  AnsiString text = gbk::lit("以下辞典的数据文件是符号链接或位于辞典文件夹之外，辞典未打开，文件未改动：");
  for (const AnsiString& n : names) text += "\r\n" + n;
  return text;
}

AnsiString CreateMessage(const NewDictionaryResult& r) {
  if (r.ok) return {};
  if (r.UiText == 31) return FormatUiText(GetUiText(31), {r.FileName}) + "\r\n" + DictionaryNotCreatedText();
  if (r.UiText > 0) return GetUiText(r.UiText);
  return r.FixedText;
}

}  // namespace kv
