#pragma once
// The dictionary's settings, kept as values of one registry key. Every value
// read and found missing (or of the other type) is written with its default
// at once, so after one start the key holds them all. A write the registry
// refuses is dropped (the registry tells the user, once a run): the program
// goes on with its settings in memory.
#include <cstdint>
#include <string>
#include <string_view>

#include "gbk.h"
#include "instanceblock.h"
#include "registry.h"

namespace kv {

inline constexpr std::string_view kZanpelKey = kDictRegistryKey;

class ZdSettings {
 public:
  explicit ZdSettings(std::string registryRoot = TRegistry::DefaultRoot());

  std::uint8_t Language = 0;  // 0 "&GB", 1 "&BIG5": changes no text
  std::int32_t VersionNumber = 0;
  std::uint8_t SearchType = 0;  // 0 normal, 1 exact, 2 include
  std::uint8_t DispType = 0;    // read and created, never used
  AnsiString FontName = "MS Sans Serif";
  std::int32_t FontSize = 9;
  std::int32_t FontColor = 0;
  std::int32_t FontCharset = 1;
  std::int32_t BgColor = 0xFFFFFF;
  AnsiString LvFontName = "MS Sans Serif";
  std::int32_t LvFontSize = 9;
  std::int32_t LvFontColor = 0;
  std::int32_t LvFontCharset = 1;
  std::int32_t LvBgColor = 0xFFFFFF;
  std::int32_t KeyColor = 0x000080;
  std::int32_t JumpColor = 0x808040;
  std::int32_t HisNum = 50;
  bool AlwaysOnTop = false;
  bool DispFw = false;
  bool SearchAll = false;

  // Reads every value (writing the missing ones), and writes ExeFile and
  // Version (VersionNumber) whatever they held.
  void LoadSettings(const AnsiString& exeFile);
  // The fonts, colours and three options, written at close.
  bool SaveSettings();
  bool SaveHisNum();
  bool SaveLanguage();
  // Only the registry value; the window then writes the description files.
  bool SaveSearchType();

  // Creates the key when missing, then opens it.
  static bool OpenSettingsKey(TRegistry& reg, std::string_view keyPath);
  static std::int32_t ReadIntDef(TRegistry& reg, std::string_view name, std::int32_t def);
  static AnsiString ReadStrDef(TRegistry& reg, std::string_view name, std::string_view def);
  static bool ReadBoolDef(TRegistry& reg, std::string_view name, bool def);

 private:
  template <typename F>
  bool withKey(F write);
  std::string root_;
};

}  // namespace kv
