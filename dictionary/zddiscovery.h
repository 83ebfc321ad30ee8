#pragma once
// Finding dictionaries: every description file (an ini file with a [Zanpel]
// section) in a direct sub-folder of the program folder, or of the per-user
// data folder, names one dictionary and its three data files. Folders and
// files are taken in name order, so the numbers the window gives the
// dictionaries stay the same from run to run.
#include <string>
#include <vector>

#include "gbk.h"
#include "sealedfolder.h"

namespace kv {

class TIniFile;

// Key names of a description file.
inline constexpr const char* kDictSection = "Zanpel";
inline constexpr const char* kKeyName = "NAME";
inline constexpr const char* kKeyIndexFile = "INDEXFILE";
inline constexpr const char* kKeyTitleFile = "TITLEFILE";
inline constexpr const char* kKeyNrFile = "NRFILE";
inline constexpr const char* kKeySelected = "SELECTED";

// The window numbers dictionaries in 8 bits of a result row.
inline constexpr int kMaxDictionaries = 256;

struct DictionaryDescription {
  AnsiString Name;
  // Full paths: Dir followed by the value as read (a sub-folder kept).
  AnsiString IndexFile;
  AnsiString TitleFile;
  AnsiString NrFile;
  bool Selected = false;
  AnsiString IniFile;
  AnsiString Dir;  // folder of the description file, ending in "/"
  // Dir, held open from discovery on: the description and the data files
  // are opened below it.
  SealedFolderPtr Folder = nullptr;
};

// The sub-folders of baseDir (a folder text ending in "/") that may hold
// dictionaries: every folder but the rare-character folder "qz" (any case)
// and hidden ones, as baseDir + name + "/".
std::vector<AnsiString> ListDictionaryDirs(const AnsiString& baseDir);
// Appends dir + name for every regular file of dir whose name ends in ".ini"
// (any case).
void ListIniFiles(const AnsiString& dir, std::vector<AnsiString>& list);
// The same for a folder held open: its files, links not followed, as
// folder.Text() + name.
void ListIniFiles(const SealedFolder& folder, std::vector<AnsiString>& list);
// "Zanpel" when the file has that section (any case), else empty.
AnsiString GetDictSection(const TIniFile& ini);

// The dictionary a description file names; false when it names none: no
// [Zanpel] section, an empty NAME, INDEXFILE, TITLEFILE or NRFILE, or a data
// path that leads out of the dictionary's folder. The file is read below
// folder (held for the dictionary), or below its own folder, opened now.
bool ReadDictionaryDescription(const AnsiString& iniFile, DictionaryDescription& out,
                               SealedFolderPtr folder = nullptr);

// Every dictionary of the sub-folders of the base folders, in base-folder
// order and name order within each; a base folder named twice is read once.
std::vector<DictionaryDescription> FindDictionaries(const std::vector<AnsiString>& baseDirs);

// How a data file is named in its description file: the path below dir when
// it lies there (a sub-folder kept as it was read), else its bare name.
AnsiString DescriptionValue(const AnsiString& dir, const AnsiString& fullPath);

// Writes NAME, INDEXFILE, TITLEFILE, NRFILE and SELECTED into the [Zanpel]
// section of d.IniFile (created when missing), keeping its other keys and
// sections, in one atomic replace below d.Folder (or d.Dir opened now); a
// file that holds these values already is not written. False when the file
// could not be written, or would grow past what discovery reads (EFBIG; the
// file is then left as it was).
bool SaveDictionaryIni(const DictionaryDescription& d);
// How d.IniFile compares with what SaveDictionaryIni would write: the same,
// another SELECTED only, or more (or no file).
enum class DescriptionState { Same, SelectionOnly, Other };
DescriptionState CompareDictionaryIni(const DictionaryDescription& d);

}  // namespace kv
