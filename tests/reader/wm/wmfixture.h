#pragma once
// The reader's main window on a small library, for the tests that run on a
// display with a window manager: the main window tests' library, with a
// longer text that holds a word to find.
#include <filesystem>
#include <string>

#include "../ui/mainform_support.h"

namespace rvwm {

struct Library : rvtest::Library {
  Library() {
    std::string text;
    for (int i = 0; i < 40; ++i) text += kv::gbk::lit("观自在菩萨，行深般若波罗蜜多时。\r\n");
    text += kv::gbk::lit("莲花 lotus 一句。\r\n");
    for (int i = 0; i < 40; ++i) text += kv::gbk::lit("照见五蕴皆空，度一切苦厄。\r\n");
    kvtest::writeBytes(lib + "sub/a.txt", text);
    std::filesystem::create_directories(config + "Kirvan");
  }
  // The user's settings as a later start finds them.
  void writeUserIni(const std::string& text) const { kvtest::writeBytes(userIni(), text); }
};

using rvtest::itemNamed;

}  // namespace rvwm
