// The Windows language identifier from the POSIX locale.
#include "langid.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(LangId, FromLocaleNames) {
  // Codeset and "@" suffixes are ignored, a bare language takes one region's identifier, and "C",
  // "POSIX", empty or unknown names give 1033; "ZH-cn" shows that letter case and a hyphen are
  // accepted.
  const std::pair<const char*, int> cases[] = {
      {"zh_CN.UTF-8", 2052}, {"zh_TW.UTF-8", 1028}, {"zh_HK", 3076},       {"zh_SG.GB2312", 4100},
      {"zh", 2052},          {"en_US.UTF-8", 1033}, {"en_GB", 2057},       {"de_AT@euro", 3079},
      {"de", 1031},          {"fr_CA", 3084},       {"ja_JP.eucJP", 1041}, {"es_ES", 3082},
      {"pt_BR", 1046},       {"C", 1033},           {"POSIX", 1033},       {"", 1033},
      {"xx_YY", 1033},       {"ZH-cn", 2052},
  };
  for (auto [name, id] : cases) EXPECT_EQ(kv::langIdFromLocale(name), id) << name;
}

TEST(LangId, EnvironmentAndTestOverride) {
  const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
  std::string saved[3];
  bool had[3];
  // Saves and clears all three variables; had tells unset from set-to-empty, so that the end can
  // restore either.
  for (int i = 0; i < 3; ++i) {
    const char* v = std::getenv(vars[i]);
    had[i] = v != nullptr;
    saved[i] = v ? v : "";
    ::unsetenv(vars[i]);
  }
  ::setenv("LANG", "zh_TW.UTF-8", 1);
  EXPECT_EQ(kv::GetUserDefaultLangID(), 1028);
  ::setenv("LC_MESSAGES", "ja_JP.UTF-8", 1);
  // Each variable set outranks the ones set before it: LC_ALL over LC_MESSAGES over LANG.
  EXPECT_EQ(kv::GetUserDefaultLangID(), 1041);
  ::setenv("LC_ALL", "zh_CN.UTF-8", 1);
  EXPECT_EQ(kv::GetUserDefaultLangID(), 2052);
  kv::setUserDefaultLangIDForTests(1033);
  EXPECT_EQ(kv::GetUserDefaultLangID(), 1033);
  // Clears the override, which would otherwise outlive this test.
  kv::setUserDefaultLangIDForTests(std::nullopt);
  for (int i = 0; i < 3; ++i) {
    if (had[i])
      ::setenv(vars[i], saved[i].c_str(), 1);
    else
      ::unsetenv(vars[i]);
  }
}

}  // namespace
