/*
 * Drives the background dialog against a configuration kept in an INI file inside a temporary
 * directory. The dialog edits the Font section when Mode is 0 and the TocFont section when Mode is
 * 1. Config and Mode are set before LoadFromConfig fills the controls. The OK button stores the
 * choices and Cancel stores nothing. Each check reads a freshly loaded configuration, so it sees
 * what reached the file. The colour and file sub-dialogs run their own modal loops, so they are
 * driven from zero-delay timers or a modal watcher that fire once the loop is running.
 */
#include "bkfrm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QToolButton>
#include <memory>

#include "filedialog.h"
#include "gbk.h"
#include "modalwatch.h"
#include "myconfig.h"
#include "readertexts.h"
#include "test_support.h"

using namespace kv;

namespace {

struct BkFrmTest : ::testing::Test {
  kvtest::TempDir dir;
  FMyConfig config;
  void SetUp() override {
    config.Type = 1;
    config.IniFileName = dir.file("Kirvan.ini");
  }
  // A new configuration with the same Type and file, loaded from disk, so a check cannot pass on
  // values held only in memory.
  std::unique_ptr<FMyConfig> reloaded() {
    auto c = std::make_unique<FMyConfig>();
    c->Type = 1;
    c->IniFileName = config.IniFileName;
    c->Load();
    return c;
  }
};

}  // namespace

TEST_F(BkFrmTest, CaptionsAndTheSectionOfEachMode) {
  config.Font.BkType = 2;  // any value but 0 shows the picture
  config.Font.BkColor = 0x123456;
  config.Font.BkFileName = gbk::lit("/图/a.jpg");
  config.TocFont.BkType = 0;
  config.TocFont.BkColor = 0x00FF00;
  {
    TBkFrm form(nullptr);
    EXPECT_EQ(gbk::fromQString(form.windowTitle()), GetText(32));
    EXPECT_EQ(gbk::fromQString(form.GroupBox1->title()), GetText(33));
    EXPECT_EQ(gbk::fromQString(form.RadioButton2->text()), GetText(35));
    EXPECT_EQ(gbk::fromQString(form.BitBtn2->text()), GetText(37));
    form.Config = &config;
    form.Mode = 0;
    // LoadFromConfig comes after Config and Mode are set, because it reads the section that Mode
    // selects.
    form.LoadFromConfig();
    EXPECT_TRUE(form.RadioButton2->isChecked());
    EXPECT_EQ(form.PanelColor(), 0x123456);
    EXPECT_EQ(gbk::fromQString(form.Edit1->text()), config.Font.BkFileName);
    // The surrounding spaces and tab are dropped on saving, as the stored "/pics/b.gif" shows.
    form.Edit1->setText("  /pics/b.gif \t");
    form.BitBtn1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  auto saved = reloaded();
  EXPECT_EQ(saved->Font.BkType, 1);  // 2 is stored back as 1
  EXPECT_EQ(saved->Font.BkColor, 0x123456);
  EXPECT_EQ(saved->Font.BkFileName, "/pics/b.gif");
  // Saving one section rewrites the file but leaves the other section's values as they were.
  EXPECT_EQ(saved->TocFont.BkColor, 0x00FF00);  // the other section as it was

  TBkFrm toc(nullptr);
  toc.Config = &config;
  toc.Mode = 1;
  toc.LoadFromConfig();
  // A BkType of 0 loads as RadioButton1.
  EXPECT_TRUE(toc.RadioButton1->isChecked());
  toc.RadioButton2->setChecked(true);
  toc.Edit1->clear();
  // An emptied edit box is stored as an empty file name, even with the picture choice on.
  toc.BitBtn1->click();
  saved = reloaded();
  EXPECT_EQ(saved->TocFont.BkType, 1);
  EXPECT_EQ(saved->TocFont.BkFileName, "");
  EXPECT_EQ(saved->Font.BkFileName, "/pics/b.gif");
}

TEST_F(BkFrmTest, CancelStoresNothingAndTheSubDialogsSetTheControls) {
  config.Font.BkColor = 0xFFFFFF;
  // Saved first, so the final reload compares against a value that is really in the file.
  config.Save();
  TBkFrm form(nullptr);
  form.Config = &config;
  form.LoadFromConfig();
  QTimer::singleShot(0, [] {
    auto* dlg = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->setCurrentColor(QColor(0x11, 0x22, 0x33));
    dlg->accept();
  });
  form.Panel1Click();
  // The red of 0x11 lands in the low byte and the blue of 0x33 in the high one.
  EXPECT_EQ(form.PanelColor(), 0x332211);  // stored as 0x00BBGGRR
  // The picture button's dialog starts at the typed file and puts the chosen
  // one into the edit box; cancelling it keeps the text.
  kvtest::writeBytes(dir.file("bk.gif"), "GIF89a");
  form.Edit1->setText(QString::fromStdString(dir.file("old.gif")));
  // Captures by reference because the path comes from the fixture's directory.
  QTimer::singleShot(0, [&] {
    auto* dlg = qobject_cast<kv::TFileDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(dlg, nullptr);
    dlg->selectFile(QString::fromStdString(dir.file("bk.gif")));
    QMetaObject::invokeMethod(dlg, "accept");
  });
  form.SpeedButton1Click();
  EXPECT_EQ(form.Edit1->text().toStdString(), dir.file("bk.gif"));
  // Closing the dialog instead of accepting it leaves the edit box as it was.
  QTimer::singleShot(0, [] { QApplication::activeModalWidget()->close(); });
  form.SpeedButton1Click();
  EXPECT_EQ(form.Edit1->text().toStdString(), dir.file("bk.gif"));

  // Cancel discards the changed colour and edit text both in memory and in the file.
  form.BitBtn2->click();
  EXPECT_EQ(form.result(), QDialog::Rejected);
  EXPECT_EQ(config.Font.BkColor, 0xFFFFFF);
  EXPECT_EQ(reloaded()->Font.BkColor, 0xFFFFFF);
}

// The picture button's dialog names its file types in Chinese, like the
// rest of the dialog.
TEST_F(BkFrmTest, ThePictureDialogNamesItsFileTypesInChinese) {
  TBkFrm form(nullptr);
  form.Config = &config;
  form.LoadFromConfig();
  QStringList shown;
  // The watcher only collects the filter names and rejects the dialog, so the click returns.
  kvtest::OnModal<kv::TFileDialog> watch([&](kv::TFileDialog* d) {
    if (auto* types = d->findChild<QComboBox*>("fileTypeCombo"))
      for (int i = 0; i < types->count(); ++i) shown << types->itemText(i);
    d->reject();
  });
  form.SpeedButton1->click();
  ASSERT_EQ(shown.size(), 2);
  EXPECT_TRUE(shown[0].contains("*.bmp"));
  EXPECT_TRUE(shown[1].contains("(*)"));
  for (const QString& t : shown) {
    // The part before '(' must be one or more CJK ideographs followed by exactly one space.
    const QString name = t.left(t.indexOf('('));
    EXPECT_TRUE(name.contains(QRegularExpression(QStringLiteral("^[\\x{4e00}-\\x{9fff}]+ $"))))
        << t.toStdString();
  }
}
