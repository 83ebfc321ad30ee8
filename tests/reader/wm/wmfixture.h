#pragma once
// The reader's main window on a small library, for the tests that run on a
// display with a window manager.
#include <QString>
#include <QTreeWidgetItem>
#include <filesystem>
#include <string>

#include "gbk.h"
#include "paths.h"
#include "rvmainform.h"
#include "test_support.h"
#include "toctree.h"
#include "txtreeview.h"

namespace rvwm {

// A program folder with a library "lib/" of GBK texts, and the folders of
// the user and the registry.
struct Library {
  kvtest::TempDir tmp;
  std::string prog, lib, config, reg;

  Library() {
    namespace fs = std::filesystem;
    prog = tmp.path() + "/prog/";
    lib = prog + "lib/";
    config = tmp.path() + "/config/";
    reg = tmp.path() + "/reg";
    fs::create_directories(lib + "sub");
    fs::create_directories(prog + "qz");
    fs::create_directories(config + "Kirvan");
    kvtest::writeBytes(lib + "toc.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<TOC NAME=\"测试经藏\" HOME=\"home.txt\" ENCODING=\"DEFAULT\">\n"
                       "  <ITEM FILE=\"home.txt\">说明</ITEM>\n"
                       "  <DIR NAME=\"般若部\" DIRNAME=\"sub\">\n"
                       "    <ITEM FILE=\"a.txt\">心经</ITEM>\n"
                       "  </DIR>\n"
                       "</TOC>\n");
    kvtest::writeBytes(lib + "home.txt", kv::gbk::lit("这是说明。\r\n"));
    std::string text;
    for (int i = 0; i < 40; ++i) text += kv::gbk::lit("观自在菩萨，行深般若波罗蜜多时。\r\n");
    text += kv::gbk::lit("莲花 lotus 一句。\r\n");
    for (int i = 0; i < 40; ++i) text += kv::gbk::lit("照见五蕴皆空，度一切苦厄。\r\n");
    kvtest::writeBytes(lib + "sub/a.txt", text);
    kvtest::writeBytes(prog + "qz/qz.ini", "");
    kvtest::writeBytes(prog + "Kirvan.ini", "[SETUP]\r\nMaxOpen=5\r\n");
  }

  kv::TMainFormStart start() const {
    kv::TMainFormStart s;
    s.ProgramDir = kv::path::fromFs(prog);
    s.Param1 = "lib/";
    s.ConfigDir = kv::path::fromFs(config);
    s.CurrentDir = kv::path::fromFs(tmp.path());
    s.RegistryRoot = reg;
    return s;
  }
  std::string userIni() const { return config + "Kirvan/Kirvan.ini"; }
  // The user's settings as a later start finds them.
  void writeUserIni(const std::string& text) const { kvtest::writeBytes(userIni(), text); }
};

inline QTreeWidgetItem* itemNamed(kv::TxTreeView* tree, const char* utf8) {
  QTreeWidgetItem* found = nullptr;
  tree->ForEachItem([&](QTreeWidgetItem* item) {
    if (!found && item->text(0) == QString::fromUtf8(utf8)) found = item;
  });
  return found;
}

}  // namespace rvwm
