/*
 * Builds, in a temporary folder, a program folder holding a small GBK library, its rare-character
 * table and a seed settings file, and the start record that points the main window there.
 * Library's constructor writes every file and sends shown messages into a list, which its
 * destructor stops; start() fills a TMainFormStart from the same paths. itemNamed and openItem
 * find a contents node by caption and open it through the tree's selection.
 */
#pragma once
// The reader's main window on a library built in a temporary folder: what
// the main window tests share.
#include <gtest/gtest.h>

#include <QString>
#include <QTreeWidgetItem>
#include <filesystem>
#include <string>
#include <vector>

#include "gbk.h"
#include "paths.h"
#include "rvmainform.h"
#include "showmessage.h"
#include "test_support.h"
#include "toctree.h"
#include "txtreeview.h"

namespace rvtest {

using namespace kv;

// A program folder with a library "lib/" of three GBK texts, its rare
// characters, and the folders of the user and the registry.
struct Library {
  kvtest::TempDir tmp;
  std::string prog, lib, config, reg;
  MessageHandler oldMessages;
  std::vector<AnsiString> messages;

  // The browser flags are set only when the environment lacks them, so flags given from outside
  // are kept.
  Library() {
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS"))
      qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    // Every folder path ends with "/" so file names join by plain concatenation; reg is a root
    // name without one.
    prog = tmp.path() + "/prog/";
    lib = prog + "lib/";
    config = tmp.path() + "/config/";
    reg = tmp.path() + "/reg";
    std::filesystem::create_directories(lib + "sub");
    std::filesystem::create_directories(prog + "qz");
    std::filesystem::create_directories(config);
    kvtest::writeBytes(lib + "toc.xml",
                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                       "<TOC NAME=\"测试经藏\" HOME=\"home.txt\" ENCODING=\"DEFAULT\">\n"
                       "  <ITEM FILE=\"home.txt\">说明</ITEM>\n"
                       "  <DIR NAME=\"般若部\" DIRNAME=\"sub\">\n"
                       "    <ITEM FILE=\"a.txt\">心经</ITEM>\n"
                       "    <ITEM FILE=\"b.txt\">金刚经</ITEM>\n"
                       "  </DIR>\n"
                       "</TOC>\n");
    kvtest::writeBytes(lib + "home.txt", gbk::lit("这是说明。\r\n"));
    kvtest::writeBytes(lib + "sub/a.txt", gbk::lit("观自在菩萨，行深般若波罗蜜多时。\r\n"));
    kvtest::writeBytes(lib + "sub/b.txt", gbk::lit("如是我闻。\r\n"));
    kvtest::writeBytes(prog + "qz/qz.ini", "K1=k1.gif\r\nK2=k2.gif\r\n");
    // The settings beside the program: every user's first copy.
    kvtest::writeBytes(prog + "Kirvan.ini", "[SETUP]\r\nMaxOpen=5\r\n");
    // The old handler is kept for the destructor; until then each shown message lands in messages,
    // so tests can count them.
    oldMessages = SetMessageHandler([this](const AnsiString& text) { messages.push_back(text); });
  }
  ~Library() { SetMessageHandler(oldMessages); }

  // Each call builds a fresh record; param becomes the first argument, "lib/" by default, and
  // other values such as "" test other library choices.
  TMainFormStart start(const AnsiString& param = "lib/") const {
    TMainFormStart s;
    s.ProgramDir = path::fromFs(prog);
    s.Param1 = param;
    s.ConfigDir = path::fromFs(config);
    s.CurrentDir = path::fromFs(tmp.path());
    s.RegistryRoot = reg;
    return s;
  }
  std::string userIni() const { return config + "Kirvan/Kirvan.ini"; }
};

inline QTreeWidgetItem* itemNamed(TxTreeView* tree, const char* utf8) {
  QTreeWidgetItem* found = nullptr;
  // Only the first match is kept, so with duplicate captions the earliest item visited wins; null
  // when none matches.
  tree->ForEachItem([&](QTreeWidgetItem* item) {
    if (!found && item->text(0) == QString::fromUtf8(utf8)) found = item;
  });
  return found;
}

inline void openItem(TMainForm& form, const char* caption) {
  QTreeWidgetItem* item = itemNamed(form.TocPane->TreeView, caption);
  // On a missing caption this returns from the helper only; the caller goes on unless it checks
  // for fatal failures.
  ASSERT_NE(item, nullptr) << caption;
  form.TocPane->TreeView->setCurrentItem(item);
  form.TocPane->OpenSelected();
}

}  // namespace rvtest
