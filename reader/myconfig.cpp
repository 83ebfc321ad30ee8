/*
 * Loads and saves the reader's settings held in FMyConfig, against either an ini file or the
 * values of one registry key, as Type chooses. Load, Save and SaveFontSmoothing each wrap their
 * work in Open and Close, and the typed reads and writes go to whichever store Open made. When
 * neither store is open, reads return their defaults and writes do nothing. In ini mode the writes
 * are buffered from Open and written together in Close, which reports a failure through
 * NoticeSettingsNotStored. Bookmarks and remembered document windows are stored as comma-joined
 * values and parsed back here, while the smoothing switch is a process-wide atomic kept apart from
 * the fields.
 */
#include "myconfig.h"

#include <atomic>
#include <charconv>

#include "filecreate.h"
#include "inifile.h"
#include "paths.h"
#include "pathtext.h"
#include "readertexts.h"
#include "registry.h"
#include "textline.h"

namespace kv {
namespace {

// Section names of the stored file; in registry mode valueName joins each with its key.
constexpr const char* kThis = "THIS";
constexpr const char* kSetup = "SETUP";
constexpr const char* kFont = "FONT";
constexpr const char* kTocFont = "TOCFONT";
constexpr const char* kBookmark = "BOOKMARK";
constexpr const char* kLast = "LAST";
constexpr const char* kLastFile = "LASTFILE";
constexpr const char* kFontSmoothing = "FontSmoothing";

// A decimal number with blanks trimmed; 0 when the text is none.
std::int32_t decimalOrZero(std::string_view s) {
  s = trimBlanks(s);
  // std::from_chars takes no leading '+', so it is dropped here: " +12 " reads as 12.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Trailing text, an empty string or a number out of int32 range all give 0: "12x" and
  // "99999999999" both read as 0.
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return 0;
  return v;
}

// A key that would not read back as itself, or would start a section or a
// remark, is not written.
bool writableKey(std::string_view key) {
  // Both ini mode and registry mode pass through this check, so a refused key is dropped in either
  // store.
  if (key.empty() || key.front() == '[' || key.front() == ';') return false;
  return key.find('=') == std::string_view::npos;
}

// The registry has no sections here, so section and key become one value name: "BOOKMARK" and "3"
// give "BOOKMARK_3".
std::string valueName(std::string_view section, std::string_view key) {
  std::string n(section);
  n += '_';
  n += key;
  return n;
}

// Starts on; it is read and set without a lock, apart from FMyConfig::FontSmoothing.
std::atomic<bool> fontSmoothing{true};

}  // namespace

// Both fonts start with the same default name that readFont falls back to.
FMyConfig::FMyConfig() {
  Font.FontName = GetText(31);
  TocFont.FontName = GetText(31);
}

// An instance destroyed between Open and Close still ends its ini update here.
FMyConfig::~FMyConfig() {
  Close();
}

// ---- stored forms ----

AnsiString FMyConfig::BookmarkValue(const FBookmark& b) {
  // Stored as path,position,title. ParseBookmark gives the title everything after the second
  // comma, so commas in the title survive.
  return oneLine(b.Path) + "," + std::to_string(b.Position) + "," + oneLine(b.Title);
}

FBookmark FMyConfig::ParseBookmark(const AnsiString& v) {
  FBookmark b;
  // No comma means a bare path, which also serves as the title; an empty value gives an empty
  // bookmark.
  std::size_t comma = v.find(',');
  if (comma == AnsiString::npos) {
    b.Path = v;
    b.Title = v;
    return b;
  }
  b.Path = v.substr(0, comma);
  std::string_view rest(v);
  rest.remove_prefix(comma + 1);
  std::size_t c2 = rest.find(',');
  // A single comma means path,title with position 0. Otherwise "a.txt,12,Intro, part 2" gives path
  // "a.txt", position 12 and title "Intro, part 2".
  if (c2 == std::string_view::npos) {
    b.Title = rest;
  } else {
    b.Position = decimalOrZero(rest.substr(0, c2));
    b.Title = rest.substr(c2 + 1);
  }
  return b;
}

AnsiString FMyConfig::LastFileValue(const FLastFile& f) {
  // Six numbers in the order ParseLastFile reads them, for example "10,20,640,480,300,1".
  return std::to_string(f.Left) + "," + std::to_string(f.Top) + "," + std::to_string(f.Width) + "," +
         std::to_string(f.Height) + "," + std::to_string(f.Position) + "," + (f.Maximized ? "1" : "0");
}

void FMyConfig::ParseLastFile(const AnsiString& path, const AnsiString& value) {
  std::int32_t n[6] = {0, 0, 0, 0, 0, 0};
  std::string_view rest(value);
  // The first five are taken only when a comma follows them; the sixth is
  // what is left, so a short value ends in the maximized flag.
  for (int i = 0; i < 5; ++i) {
    std::size_t c = rest.find(',');
    if (c == std::string_view::npos) continue;
    n[i] = decimalOrZero(rest.substr(0, c));
    rest.remove_prefix(c + 1);
  }
  // Anything after a sixth comma is ignored. A short value such as "10,20,640" gives left 10, top
  // 20 and maximized 640, and every other field 0.
  n[5] = decimalOrZero(rest.substr(0, rest.find(',')));
  AddLastFile(path, n[0], n[1], n[2], n[3], n[4], n[5]);
}

void FMyConfig::AddLastFile(const AnsiString& path, std::int32_t left, std::int32_t top, std::int32_t width,
                            std::int32_t height, std::int32_t position, std::int32_t maximized) {
  FLastFile f;
  f.Path = path;
  f.Maximized = maximized;
  f.Left = left;
  f.Top = top;
  f.Width = width;
  f.Height = height;
  f.Position = position;
  // Appended as given; the same path added twice keeps both entries.
  LastFiles.push_back(std::move(f));
}

void FMyConfig::ClearLastFiles() {
  LastFiles.clear();
}

// ---- the store ----

void FMyConfig::Open() {
  // A second Open before Close reuses the store that is already open.
  if (Type != 0) {
    if (ini_) return;
    // A missing file is created empty; whatever else is there (a folder, a
    // FIFO) is left alone. Reads then give defaults, and the first write
    // refused is told.
    if (!IniFileName.empty()) createFileIfMissing(path::toFs(IniFileName));
    // The store is made even when IniFileName is empty, so reads and writes still go through ini_.
    ini_ = std::make_unique<TIniFile>(IniFileName);
    ini_->BeginUpdate();  // one atomic write at Close
  } else {
    if (reg_) return;
    reg_ = std::make_unique<TRegistry>();
    // When the key cannot be opened, reg_ stays empty, so reads give their defaults and writes are
    // dropped.
    if (!OpenRegKey(*reg_, RegKey)) reg_.reset();
  }
}

void FMyConfig::Close() {
  if (ini_) {
    // The settings stay in memory; the user learns, once a run, that they
    // are not being stored.
    if (!ini_->EndUpdate())
      NoticeSettingsNotStored(path::toFs(IniFileName), SettingsWriteErrorText(ini_->WriteError()));
    ini_.reset();
  }
  // Any open registry key is released here; registry writes are not buffered the way ini writes
  // are.
  reg_.reset();
}

bool FMyConfig::OpenRegKey(TRegistry& reg, const AnsiString& key) {
  return reg.OpenKey(key, true);
}

AnsiString FMyConfig::ReadString(std::string_view section, std::string_view key, std::string_view def) {
  if (ini_) return ini_->ReadString(section, key, def);
  if (reg_) {
    std::string name = valueName(section, key);
    // A value that is missing is written with its default, so after one Load the key holds every
    // setting that was read.
    if (auto v = reg_->ReadString(name)) return *v;
    reg_->WriteString(name, oneLine(def));
  }
  return AnsiString(def);
}

std::int32_t FMyConfig::ReadInteger(std::string_view section, std::string_view key, std::int32_t def) {
  if (ini_) return ini_->ReadInteger(section, key, def);
  if (reg_) {
    std::string name = valueName(section, key);
    // This follows the same rule as ReadString: a missing integer is stored with its default.
    if (auto v = reg_->ReadInteger(name)) return *v;
    reg_->WriteInteger(name, def);
  }
  return def;
}

bool FMyConfig::ReadBool(std::string_view section, std::string_view key, bool def) {
  if (ini_) return ini_->ReadBool(section, key, def);
  // The registry keeps booleans as integers, and any non-zero value reads as true.
  return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void FMyConfig::WriteString(std::string_view section, std::string_view key, std::string_view value) {
  // The key is made one line before it is checked, unlike WriteInteger, which checks the key as
  // given.
  std::string k = oneLine(key);
  if (!writableKey(k)) return;
  if (ini_)
    ini_->WriteString(section, k, oneLine(value));
  else if (reg_)
    reg_->WriteString(valueName(section, k), oneLine(value));
}

void FMyConfig::WriteInteger(std::string_view section, std::string_view key, std::int32_t value) {
  if (!writableKey(key)) return;
  if (ini_)
    ini_->WriteInteger(section, key, value);
  else if (reg_)
    reg_->WriteInteger(valueName(section, key), value);
}

void FMyConfig::WriteBool(std::string_view section, std::string_view key, bool value) {
  WriteInteger(section, key, value ? 1 : 0);
}

void FMyConfig::EraseSection(std::string_view section) {
  // In registry mode nothing is erased, so LASTFILE values from earlier runs stay under the key.
  if (ini_) ini_->EraseSection(section);
}

void FMyConfig::readFont(const char* s, FFontSettings& f) {
  f.FontName = ReadString(s, "FontName", GetText(31));
  f.FontSize = ReadInteger(s, "FontSize", 10);
  // Only the low byte of the stored charset is kept: 257 reads as 1.
  f.FontCharset = static_cast<std::uint8_t>(ReadInteger(s, "FontCharset", 1) & 0xFF);
  f.FontColor = ReadInteger(s, "FontColor", 0);
  f.FontBold = ReadBool(s, "FontBold", false);
  f.FontItalic = ReadBool(s, "FontItalic", false);
  f.FontUnderline = ReadBool(s, "FontUnderline", false);
  f.FontStrikeOut = ReadBool(s, "FontStrikeOut", false);
  f.BkColor = ReadInteger(s, "BkColor", 0xFFFFFF);
  f.BkType = ReadInteger(s, "BkType", 0);
  f.BkFileName = ReadString(s, "BkFileName", "");
  f.BkBmpMode = ReadInteger(s, "BkBmpMode", 1);
  // A size of 0 or less stays as stored: fonts are made from its absolute
  // value (0 as 10 points), as the font dialog shows it.
}

void FMyConfig::writeFont(const char* s, const FFontSettings& f) {
  WriteString(s, "FontName", f.FontName);
  WriteInteger(s, "FontSize", f.FontSize);
  WriteInteger(s, "FontCharset", f.FontCharset);
  WriteInteger(s, "FontColor", f.FontColor);
  WriteBool(s, "FontBold", f.FontBold);
  WriteBool(s, "FontItalic", f.FontItalic);
  WriteBool(s, "FontUnderline", f.FontUnderline);
  WriteBool(s, "FontStrikeOut", f.FontStrikeOut);
  WriteInteger(s, "BkColor", f.BkColor);
  WriteInteger(s, "BkType", f.BkType);
  WriteString(s, "BkFileName", f.BkFileName);
}

// THIS and SETUP are only read here. In registry mode, reading them also stores their defaults.
void FMyConfig::Load() {
  Open();
  Title = ReadString(kThis, "Title", "Zeviroza");
  BaseDir = withTrailingSep(ReadString(kThis, "BASEDIR", ""));
  DefaultEncode = ReadInteger(kThis, "DEFAULTENCODE", 0);
  HistroyNum = ReadInteger(kSetup, "HistroyNum", 50);
  MaxOpen = ReadInteger(kSetup, "MaxOpen", 10);
  LineSpace = ReadInteger(kSetup, "LineSpace", 2);
  MainWinState = ReadInteger(kSetup, "MainWinState", 2);
  LastOpenFile = ReadInteger(kSetup, "LastOpenFile", 1);
  readFont(kFont, Font);
  readFont(kTocFont, TocFont);
  FontSmoothing = ReadBool(kFont, kFontSmoothing, true);
  for (int i = 0; i < BookmarkCount; ++i)
    Bookmarks[static_cast<std::size_t>(i)] = ParseBookmark(ReadString(kBookmark, std::to_string(i), ""));
  LastMainWinState = ReadInteger(kLast, "MainWinState", 0);
  LastMainWinLeft = ReadInteger(kLast, "MainWinStateLeft", -1);
  LastMainWinTop = ReadInteger(kLast, "MainWinStateTop", -1);
  LastMainWinWidth = ReadInteger(kLast, "MainWinStateWidth", -1);
  LastMainWinHeight = ReadInteger(kLast, "MainWinStateHeight", -1);
  LastToc = withTrailingSep(ReadString(kLast, "TOC", ""));
  LastActive = ReadString(kLast, "ACTIVE", "");
  ClearLastFiles();
  // LASTFILE keys are paths, listed only from an ini section, so in registry mode LastFiles stays
  // empty after Load.
  if (ini_)
    for (const auto& [key, value] : ini_->ReadSectionLines(kLastFile)) ParseLastFile(key, value);
  // Close comes before the checks below, so the corrected values are used in memory but not
  // stored.
  Close();

  // Values the rest of the reader relies on being usable.
  if (MaxOpen < 1) MaxOpen = 1;
  // Any DefaultEncode outside 0 to 4 falls back to 0; a MaxOpen of 0 or less becomes 1.
  if (DefaultEncode < 0 || DefaultEncode > 4) DefaultEncode = 0;
}

// THIS and SETUP are never written, so values the user edited by hand there are kept.
void FMyConfig::Save() {
  Open();
  writeFont(kFont, Font);
  WriteBool(kFont, kFontSmoothing, FontSmoothing);
  writeFont(kTocFont, TocFont);
  for (int i = 0; i < BookmarkCount; ++i)
    WriteString(kBookmark, std::to_string(i), BookmarkValue(Bookmarks[static_cast<std::size_t>(i)]));
  WriteInteger(kLast, "MainWinState", LastMainWinState);
  WriteInteger(kLast, "MainWinStateLeft", LastMainWinLeft);
  WriteInteger(kLast, "MainWinStateTop", LastMainWinTop);
  WriteInteger(kLast, "MainWinStateWidth", LastMainWinWidth);
  WriteInteger(kLast, "MainWinStateHeight", LastMainWinHeight);
  WriteString(kLast, "TOC", LastToc);
  WriteString(kLast, "ACTIVE", LastActive);
  // The section is rewritten whole, so windows that were open at the last save but not now drop
  // out in ini mode.
  EraseSection(kLastFile);
  // Keys of this section are paths and compare exactly: two documents whose
  // paths differ only in case keep a line each.
  for (const FLastFile& f : LastFiles) {
    const std::string key = oneLine(f.Path);
    // A path that cannot be a key goes to WriteString, which drops it. In registry mode every
    // entry goes that way, as a value named LASTFILE_ followed by the path.
    if (ini_ && writableKey(key))
      ini_->AppendString(kLastFile, key, LastFileValue(f));
    else
      WriteString(kLastFile, f.Path, LastFileValue(f));
  }
  Close();
}

void FMyConfig::SaveFontSmoothing() {
  // This is a store session of its own; in ini mode it is written at its own Close.
  Open();
  WriteBool(kFont, kFontSmoothing, FontSmoothing);
  Close();
}

bool GetFontSmoothing() {
  return fontSmoothing.load();
}

bool SetFontSmoothing(std::int32_t mode) {
  bool now = GetFontSmoothing();
  // From on: mode 0 gives off, mode 2 gives on, and mode 1 gives off.
  bool next = mode == 0 ? !now : mode == 2;
  fontSmoothing.store(next);
  return next;
}

}  // namespace kv
