#pragma once
// The reader's settings: every value in memory, read and written as a whole
// in the per-user ini file (or as values of one registry key). The main
// window and the panes read and write the fields directly.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "colors.h"
#include "gbk.h"

namespace kv {

class TIniFile;
class TRegistry;


// One font group: FONT (document pages) or TOCFONT (the contents tree).
struct FFontSettings {
  AnsiString FontName;
  std::int32_t FontSize = 10;
  std::uint8_t FontCharset = 1;
  TColor FontColor = 0;
  bool FontBold = false;
  bool FontItalic = false;
  bool FontUnderline = false;
  bool FontStrikeOut = false;
  std::int32_t BkType = 0;  // 0 colour, 1 picture
  TColor BkColor = 0xFFFFFF;
  AnsiString BkFileName;
  std::int32_t BkBmpMode = 1;
};

struct FBookmark {
  AnsiString Title;
  AnsiString Path;
  std::int32_t Position = 0;
};

// A document window open when the main window last closed.
struct FLastFile {
  AnsiString Path;
  std::int32_t Maximized = 0;
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::int32_t Position = 0;
};

class FMyConfig {
 public:
  static constexpr int BookmarkCount = 10;

  FMyConfig();
  ~FMyConfig();
  FMyConfig(const FMyConfig&) = delete;
  FMyConfig& operator=(const FMyConfig&) = delete;

  std::int32_t Type = 1;   // 1 ini file, 0 registry
  AnsiString RegKey;       // registry mode: key below the user's root
  AnsiString IniFileName;  // ini mode: the settings file
  AnsiString IniSection;

  // THIS (read only; never saved)
  AnsiString Title;
  AnsiString BaseDir;  // ends with a separator when not empty
  std::int32_t DefaultEncode = 0;
  // SETUP (read only; never saved)
  std::int32_t HistroyNum = 50;
  std::int32_t MaxOpen = 10;
  std::int32_t LineSpace = 2;
  std::int32_t MainWinState = 2;
  std::int32_t LastOpenFile = 1;
  // FONT, TOCFONT
  FFontSettings Font;
  FFontSettings TocFont;
  // FONT "FontSmoothing", a key of this reader's own: the smoothing switch,
  // kept for the next start (it is no system setting here).
  bool FontSmoothing = true;
  std::array<FBookmark, BookmarkCount> Bookmarks;
  // LAST
  std::int32_t LastMainWinState = 0;
  std::int32_t LastMainWinLeft = -1;
  std::int32_t LastMainWinTop = -1;
  std::int32_t LastMainWinWidth = -1;
  std::int32_t LastMainWinHeight = -1;
  AnsiString LastToc;  // ends with a separator when not empty
  AnsiString LastActive;
  // LASTFILE, in insertion order
  std::vector<FLastFile> LastFiles;

  void Load();
  void Save();
  // Writes FontSmoothing alone, at once.
  void SaveFontSmoothing();
  void ParseLastFile(const AnsiString& path, const AnsiString& value);
  void AddLastFile(const AnsiString& path, std::int32_t left, std::int32_t top, std::int32_t width,
                   std::int32_t height, std::int32_t position, std::int32_t maximized);
  void ClearLastFiles();

  // The typed reads and writes act on what Open opened, until Close.
  void Open();
  void Close();
  AnsiString ReadString(std::string_view section, std::string_view key, std::string_view def);
  std::int32_t ReadInteger(std::string_view section, std::string_view key, std::int32_t def);
  bool ReadBool(std::string_view section, std::string_view key, bool def);
  void WriteString(std::string_view section, std::string_view key, std::string_view value);
  void WriteInteger(std::string_view section, std::string_view key, std::int32_t value);
  void WriteBool(std::string_view section, std::string_view key, bool value);
  void EraseSection(std::string_view section);
  static bool OpenRegKey(TRegistry& reg, const AnsiString& key);

  // The stored forms of a bookmark and of an open document.
  static AnsiString BookmarkValue(const FBookmark& b);
  static FBookmark ParseBookmark(const AnsiString& value);
  static AnsiString LastFileValue(const FLastFile& f);

 private:
  void readFont(const char* section, FFontSettings& f);
  void writeFont(const char* section, const FFontSettings& f);

  std::unique_ptr<TIniFile> ini_;
  std::unique_ptr<TRegistry> reg_;
};

// Font smoothing is a switch of this program only, never a system setting.
bool GetFontSmoothing();
// Mode 0 toggles, 2 turns it on, anything else off; gives the new state.
bool SetFontSmoothing(std::int32_t mode);

}  // namespace kv
