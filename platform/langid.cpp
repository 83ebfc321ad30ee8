/*
 * Turns a POSIX locale name into a Windows language identifier. The codeset and modifier are cut
 * off, and the language and territory are split and brought to one case. The language picks a
 * kPrimaries entry, and the territory may refine its sub-language from kSubs. GetUserDefaultLangID
 * asks the test override first, then the locale variables, and falls back to English (United
 * States).
 */
#include "langid.h"

#include <cstdlib>
#include <string>

namespace kv {

namespace {

struct Primary {
  const char* lang;
  std::uint16_t id;
  std::uint16_t defaultSub;  // the sub-language of a name without a territory
};

// Primary language identifiers of the Windows table.
constexpr Primary kPrimaries[] = {
    {"ar", 0x01, 1}, {"bg", 0x02, 1}, {"ca", 0x03, 1}, {"zh", 0x04, 2}, {"cs", 0x05, 1}, {"da", 0x06, 1},
    {"de", 0x07, 1}, {"el", 0x08, 1}, {"en", 0x09, 1}, {"es", 0x0A, 3}, {"fi", 0x0B, 1}, {"fr", 0x0C, 1},
    {"he", 0x0D, 1}, {"hu", 0x0E, 1}, {"is", 0x0F, 1}, {"it", 0x10, 1}, {"ja", 0x11, 1}, {"ko", 0x12, 1},
    {"nl", 0x13, 1}, {"nb", 0x14, 1}, {"no", 0x14, 1}, {"nn", 0x14, 2}, {"pl", 0x15, 1}, {"pt", 0x16, 2},
    {"ro", 0x18, 1}, {"ru", 0x19, 1}, {"hr", 0x1A, 1}, {"sk", 0x1B, 1}, {"sq", 0x1C, 1}, {"sv", 0x1D, 1},
    {"th", 0x1E, 1}, {"tr", 0x1F, 1}, {"ur", 0x20, 1}, {"id", 0x21, 1}, {"uk", 0x22, 1}, {"be", 0x23, 1},
    {"sl", 0x24, 1}, {"et", 0x25, 1}, {"lv", 0x26, 1}, {"lt", 0x27, 1}, {"fa", 0x29, 1}, {"vi", 0x2A, 1},
    {"hi", 0x39, 1}, {"ms", 0x3E, 1}, {"kk", 0x3F, 1}, {"sa", 0x4F, 1}, {"mn", 0x50, 1}, {"bo", 0x51, 1},
};

struct Sub {
  const char* lang;
  const char* territory;
  std::uint16_t sub;
};

constexpr Sub kSubs[] = {
    {"zh", "TW", 1},  {"zh", "CN", 2},  {"zh", "HK", 3}, {"zh", "SG", 4}, {"zh", "MO", 5}, {"en", "US", 1},
    {"en", "GB", 2},  {"en", "AU", 3},  {"en", "CA", 4}, {"en", "NZ", 5}, {"en", "IE", 6}, {"en", "ZA", 7},
    {"en", "IN", 16}, {"en", "SG", 18}, {"de", "DE", 1}, {"de", "CH", 2}, {"de", "AT", 3}, {"de", "LU", 4},
    {"fr", "FR", 1},  {"fr", "BE", 2},  {"fr", "CA", 3}, {"fr", "CH", 4}, {"fr", "LU", 5}, {"es", "ES", 3},
    {"es", "MX", 2},  {"es", "AR", 11}, {"pt", "BR", 1}, {"pt", "PT", 2}, {"it", "IT", 1}, {"it", "CH", 2},
    {"nl", "NL", 1},  {"nl", "BE", 2},  {"sv", "SE", 1}, {"sv", "FI", 2}, {"mn", "CN", 2},
};

// (1 << 10) | 0x09: sub-language 1 over the primary identifier of "en".
constexpr std::uint16_t kEnglishUs = 1033;

// When set, GetUserDefaultLangID returns it and reads no environment variable.
std::optional<std::uint16_t> g_override;

}  // namespace

std::uint16_t langIdFromLocale(std::string_view name) {
  // language[_territory][.codeset][@modifier]
  std::size_t end = name.find_first_of(".@");
  if (end != std::string_view::npos) name = name.substr(0, end);
  // Both "_" and "-" separate, so "zh-CN" reads as "zh_CN".
  std::size_t sep = name.find_first_of("_-");
  std::string lang(name.substr(0, sep));
  // No separator leaves the territory empty, which no kSubs entry matches, so defaultSub holds.
  std::string territory(sep == std::string_view::npos ? std::string_view() : name.substr(sep + 1));
  // Language to lower and territory to upper ASCII case, as the tables are written: "ZH_cn"
  // matches zh/CN.
  for (char& c : lang) c = static_cast<char>((c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c);
  for (char& c : territory) c = static_cast<char>((c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c);
  for (const Primary& p : kPrimaries) {
    if (lang != p.lang) continue;
    std::uint16_t sub = p.defaultSub;
    for (const Sub& s : kSubs)
      if (lang == s.lang && territory == s.territory) sub = s.sub;
    // For "zh_TW.UTF-8": lang "zh" (0x04) with territory "TW" gives sub 1, so (1 << 10) | 4 =
    // 1028; "zh" alone uses defaultSub 2 and gives 2052.
    return static_cast<std::uint16_t>((sub << 10) | p.id);
  }
  return kEnglishUs;
}

std::uint16_t GetUserDefaultLangID() {
  if (g_override) return *g_override;
  // LC_ALL wins over LC_MESSAGES, which wins over LANG; a variable set to an empty text counts as
  // unset.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    if (v && *v) return langIdFromLocale(v);
  }
  return kEnglishUs;
}

void setUserDefaultLangIDForTests(std::optional<std::uint16_t> id) {
  g_override = id;
}

}  // namespace kv
