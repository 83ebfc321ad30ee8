#pragma once
// The main window of a test: a program folder with one small dictionary and
// its rare-character table, the registry and data folders in a temporary
// folder, and helpers to look up and read the lists.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "fzd.h"
#include "gbk.h"
#include "gifwriter.h"
#include "imform.h"
#include "mainform.h"
#include "mngform.h"
#include "modalwatch.h"
#include "qzwriter.h"
#include "richpane.h"
#include "showmessage.h"
#include "test_support.h"
#include "uitexts.h"
#include "zdui_support.h"

namespace zdtest {

using namespace kv;
using kvtest::writeBytes;
namespace fs = std::filesystem;

inline std::string g(const char* utf8) {
  return gbk::lit(utf8);
}

// A dictionary folder below dir: description file and the three data files.
inline void writeDictionary(const std::string& dir, const std::string& name, bool selected,
                            const std::vector<std::pair<std::string, std::string>>& entries) {
  fs::create_directories(dir);
  writeDictionaryData(dir, name, entries);
  writeBytes(dir + "/" + name + ".ini", "[Zanpel]\r\nNAME=" + name + "\r\nINDEXFILE=" + name +
                                            ".idx\r\nTITLEFILE=" + name + ".tit\r\nNRFILE=" + name +
                                            ".nr\r\nSELECTED=" + (selected ? "1" : "0") + "\r\n");
}

inline std::string blackSquare() {
  return MakeGif(8, 8, {0x000000, 0xFFFFFF}, std::vector<std::uint8_t>(64, 0));
}

inline bool waitFor(const std::function<bool()>& done) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > 20000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(1);
  }
  return true;
}

// In the management window: imports the file into the first dictionary
// through the real import dialog, then closes the window.
inline void importIntoFirstAndClose(TMngForm* d, const std::string& file) {
  d->SelCdLv->setCurrentItem(d->SelCdLv->topLevelItem(0));
  kvtest::OnModal<TImForm> pick([&](TImForm* i) {
    i->Edit1->setText(QString::fromStdString(file));
    i->BitBtn1->click();
  });
  d->BitBtn4->click();
  d->BitBtn5->click();
}

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("XDG_DATA_HOME", (tmp.path() + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (tmp.path() + "/config").c_str(), 1);
    ResetUiTexts();
    prog = tmp.path() + "/prog/";
    writeDictionary(prog + "sample", "sample", true,
                    {{g("般若"), g("智慧。参见<SEEALSO>波罗蜜多</SEEALSO>。")},
                     {"prajna", g("见<SEEALSO>般若</SEEALSO>，字[A001]。")},
                     {g("波罗蜜多"), g("到彼岸。")},
                     {g("般舟"), g("三昧之名。")}});
    fs::create_directories(prog + "qz");
    ASSERT_TRUE(writeQzArchive(prog + "qz/qz.dat", {{"A001", "a", blackSquare()}}));
    static int n = 0;
    start.ProgramDir = prog;
    start.BlockName = "Zanpel_test_" + std::to_string(::getpid()) + "_" + std::to_string(++n);
    start.RegistryRoot = tmp.path() + "/registry";
  }

  std::unique_ptr<TForm1> open(std::optional<AnsiString> word = std::nullopt) {
    TForm1Start s = start;
    s.Word = std::move(word);
    auto form = std::make_unique<TForm1>(s);
    QCoreApplication::processEvents();  // the rare-character table loads
    return form;
  }

#ifdef KV_MAKE_SAMPLE
  // The bundled sample, made afresh into the temporary folder, becomes the
  // program folder.
  void useSample() {
    QProcess make;
    make.start(QStringLiteral(KV_MAKE_SAMPLE),
               {QStringLiteral(KV_SAMPLE_SOURCE), QString::fromStdString(tmp.file("r")),
                QString::fromStdString(tmp.file("d"))});
    ASSERT_TRUE(make.waitForFinished(60000));
    ASSERT_EQ(make.exitCode(), 0);
    start.ProgramDir = tmp.file("d") + "/";
  }
#endif

  void lookUp(TForm1& f, const AnsiString& word) {
    f.Edit1->setEditText(gbk::toQString(word));
    f.BitBtn1Click();
    ASSERT_TRUE(waitFor([&] { return !f.Searching; }));
  }

  std::vector<AnsiString> rows(QTreeWidget* list) {
    std::vector<AnsiString> out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      out.push_back(gbk::fromQString(list->topLevelItem(i)->text(0)));
    return out;
  }

  // The texts of the view's items, pictures as "<pic>".
  std::vector<std::pair<AnsiString, int>> items(TForm1& f) {
    std::vector<std::pair<AnsiString, int>> out;
    for (const TLineInfo& li : f.NrMemo->Items())
      if (li.IsText() || li.Kind == rpkQz) out.emplace_back(li.Text, li.Kind);
    return out;
  }

  // The view's lines as laid out, blank ones included. A line starts at
  // each draw line that starts one, and at each empty text item: the layout
  // gives that one a line of its own but draws nothing on it, so it has no
  // draw line. What follows on the same line joins it. A rule reads "---",
  // a picture "<pic>"; a rare character reads as its text.
  static std::vector<AnsiString> shownLines(const TRichPane& pane) {
    std::vector<AnsiString> out;
    const std::vector<TLineInfo>& items = pane.Items();
    std::size_t d = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
      const TLineInfo& item = items[i];
      if (item.IsText() && item.Text.empty()) out.emplace_back();
      for (; d < pane.DrawLines.size() && pane.DrawLines[d].ItemNo == static_cast<std::int32_t>(i); ++d) {
        const TDrawLineInfo& line = pane.DrawLines[d];
        if (line.StartsLine || out.empty()) out.emplace_back();
        if (item.Kind == rpkBreak)
          out.back() += "---";
        else if (item.Kind == rpkPicture)
          out.back() += "<pic>";
        else if (item.Kind == rpkQz)
          out.back() += item.Text;
        else
          out.back() += line.Text;
      }
    }
    return out;
  }

  kvtest::TempDir tmp;
  std::string prog;
  TForm1Start start;
};

}  // namespace zdtest
