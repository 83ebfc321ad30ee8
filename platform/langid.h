#pragma once
// The user's language as a Windows language identifier (primary language in
// the low 10 bits, sub-language above), derived from the POSIX locale:
// zh_CN 2052, zh_TW 1028, zh_HK 3076, en_US 1033, and so on.
#include <cstdint>
#include <optional>
#include <string_view>

namespace kv {

// The identifier of a locale name such as "zh_CN.UTF-8" or "de_AT@euro".
// "C", "POSIX", an empty or unknown name gives 1033 (English, United States).
std::uint16_t langIdFromLocale(std::string_view localeName);

// The identifier of the first set of LC_ALL, LC_MESSAGES and LANG, unless a
// test has put its own in place.
std::uint16_t GetUserDefaultLangID();
void setUserDefaultLangIDForTests(std::optional<std::uint16_t> id);

}  // namespace kv
