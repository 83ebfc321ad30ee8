/*
 * Keeps the dictionary's settings in one registry key under root_. LoadSettings opens the key,
 * creating it when missing, and fills each member through the ReadIntDef, ReadStrDef and
 * ReadBoolDef helpers, which return the stored value or write the default and return it. Each Save
 * method opens the key again through withKey and writes only its own members. No registry handle
 * is kept between calls: every call builds its own TRegistry on root_.
 */
#include "zdsettings.h"

#include <utility>

namespace kv {

ZdSettings::ZdSettings(std::string registryRoot) : root_(std::move(registryRoot)) {}

bool ZdSettings::OpenSettingsKey(TRegistry& reg, std::string_view keyPath) {
  // Creating uses OpenKey with true. The OpenKey with false that follows opens the key whether it
  // was just made or was already there. The result is false when a missing key could not be made
  // or the final open fails.
  if (!reg.KeyExists(keyPath) && !reg.OpenKey(keyPath, true)) return false;
  return reg.OpenKey(keyPath, false);
}

std::int32_t ZdSettings::ReadIntDef(TRegistry& reg, std::string_view name, std::int32_t def) {
  // Any value ReadInteger gives back wins, even 0. Only an absent value makes def get written and
  // returned.
  if (auto v = reg.ReadInteger(name)) return *v;
  reg.WriteInteger(name, def);
  return def;
}

AnsiString ZdSettings::ReadStrDef(TRegistry& reg, std::string_view name, std::string_view def) {
  if (auto v = reg.ReadString(name)) return *v;
  reg.WriteString(name, def);
  return AnsiString(def);
}

bool ZdSettings::ReadBoolDef(TRegistry& reg, std::string_view name, bool def) {
  // Any nonzero integer reads as true, for example 2. A missing value is stored as 1 or 0.
  if (auto v = reg.ReadInteger(name)) return *v != 0;
  reg.WriteInteger(name, def ? 1 : 0);
  return def;
}

void ZdSettings::LoadSettings(const AnsiString& exeFile) {
  TRegistry reg(root_);
  OpenSettingsKey(reg, kZanpelKey);  // unopened, every read gives its default
  // Keeps only the low byte, so a stored 258 becomes 2 and -1 becomes 255.
  auto low8 = [](std::int32_t v) { return static_cast<std::uint8_t>(v & 0xFF); };
  Language = low8(ReadIntDef(reg, "Language", 0));
  // ExeFile and Version are overwritten on every load. Version takes VersionNumber as it stands
  // now, so it must already be set, or 0 is written.
  reg.WriteString("ExeFile", exeFile);
  reg.WriteInteger("Version", VersionNumber);
  SearchType = low8(ReadIntDef(reg, "SearchType", 0));
  DispType = low8(ReadIntDef(reg, "DispType", 0));
  FontName = ReadStrDef(reg, "FontName", "MS Sans Serif");
  FontSize = ReadIntDef(reg, "FontSize", 9);
  FontColor = ReadIntDef(reg, "FontColor", 0);
  FontCharset = ReadIntDef(reg, "FontCharset", 1);
  BgColor = ReadIntDef(reg, "BgColor", 0xFFFFFF);
  LvFontName = ReadStrDef(reg, "LvFontName", "MS Sans Serif");
  LvFontSize = ReadIntDef(reg, "LvFontSize", 9);
  LvFontColor = ReadIntDef(reg, "LvFontColor", 0);
  LvFontCharset = ReadIntDef(reg, "LvFontCharset", 1);
  LvBgColor = ReadIntDef(reg, "LvBgColor", 0xFFFFFF);
  KeyColor = ReadIntDef(reg, "KeyColor", 0x000080);
  JumpColor = ReadIntDef(reg, "JumpColor", 0x808040);
  HisNum = ReadIntDef(reg, "HisNum", 50);
  AlwaysOnTop = ReadBoolDef(reg, "AlwaysOnTop", false);
  DispFw = ReadBoolDef(reg, "DispFw", false);
  SearchAll = ReadBoolDef(reg, "SearchAll", false);
}

template <typename F>
bool ZdSettings::withKey(F write) {
  // Each call gets a fresh TRegistry. write runs only once the key has opened, otherwise the
  // result is false.
  TRegistry reg(root_);
  if (!OpenSettingsKey(reg, kZanpelKey)) return false;
  return write(reg);
}

// Language, SearchType and HisNum have their own savers, and DispType is not written here.
bool ZdSettings::SaveSettings() {
  return withKey([&](TRegistry& reg) {
    // &= keeps going after a failed write, so every value is attempted and ok ends false if any
    // write failed.
    bool ok = true;
    ok &= reg.WriteString("FontName", FontName);
    ok &= reg.WriteInteger("FontSize", FontSize);
    ok &= reg.WriteInteger("FontColor", FontColor);
    ok &= reg.WriteInteger("BgColor", BgColor);
    ok &= reg.WriteInteger("FontCharset", FontCharset);
    ok &= reg.WriteString("LvFontName", LvFontName);
    ok &= reg.WriteInteger("LvFontSize", LvFontSize);
    ok &= reg.WriteInteger("LvFontColor", LvFontColor);
    ok &= reg.WriteInteger("LvBgColor", LvBgColor);
    ok &= reg.WriteInteger("KeyColor", KeyColor);
    ok &= reg.WriteInteger("JumpColor", JumpColor);
    ok &= reg.WriteInteger("LvFontCharset", LvFontCharset);
    ok &= reg.WriteInteger("AlwaysOnTop", AlwaysOnTop ? 1 : 0);
    ok &= reg.WriteInteger("DispFw", DispFw ? 1 : 0);
    ok &= reg.WriteInteger("SearchAll", SearchAll ? 1 : 0);
    return ok;
  });
}

bool ZdSettings::SaveHisNum() {
  return withKey([&](TRegistry& reg) { return reg.WriteInteger("HisNum", HisNum); });
}

bool ZdSettings::SaveLanguage() {
  return withKey([&](TRegistry& reg) { return reg.WriteInteger("Language", Language); });
}

bool ZdSettings::SaveSearchType() {
  return withKey([&](TRegistry& reg) { return reg.WriteInteger("SearchType", SearchType); });
}

}  // namespace kv
