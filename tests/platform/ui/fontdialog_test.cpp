#include "fontdialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "gbk.h"
#include "modalwatch.h"
#include "showmessage.h"

using namespace kv;
using kvtest::OnModal;

namespace {

// Runs the real dialog on font; act works on it once it is up.
bool runDialog(TFontData& font, std::function<void(TFontDialog*)> act) {
  TFontDialog dialog;
  dialog.Font = font;
  OnModal<TFontDialog> watch(std::move(act));
  bool ok = dialog.Execute();
  font = dialog.Font;
  return ok;
}

void clickOk(TFontDialog* d) {
  d->BtnOk->click();
}

}  // namespace

// OK without changes gives back exactly what was given: a face this machine
// lacks, a face without a bold variant, sizes as cell heights, system
// colours and character sets included.
TEST(FontDialog, OkWithoutChangesReturnsItsInput) {
  const QString cjk = CjkFallbackFamily();
  ASSERT_TRUE(QFontDatabase::hasFamily(cjk));
  ASSERT_FALSE(QFontDatabase::hasFamily(QString::fromUtf8("宋体")));
  const TFontData cases[] = {
      {gbk::lit("宋体"), 12, clBlack, GB2312_CHARSET, fsBold | fsItalic},
      {gbk::fromQString(cjk), 14, 0x123456, DEFAULT_CHARSET, fsBold | fsUnderline},
      {"MS Sans Serif", -11, clWindowText, ANSI_CHARSET, fsStrikeOut},
      {gbk::lit("新細明體"), 0, clRed, CHINESEBIG5_CHARSET, 0},
  };
  for (const TFontData& given : cases) {
    TFontData font = given;
    EXPECT_TRUE(runDialog(font, clickOk));
    EXPECT_EQ(font, given) << given.Name;
  }
}

TEST(FontDialog, ChangesComeBackAndTheRestStays) {
  const TFontData given{gbk::lit("宋体"), 12, clBlack, GB2312_CHARSET, fsBold | fsItalic};
  TFontData font = given;
  EXPECT_TRUE(runDialog(font, [](TFontDialog* d) {
    d->CbColor->setCurrentIndex(d->CbColor->findData(clRed));
    d->CbUnderline->setChecked(true);
    d->BtnOk->click();
  }));
  TFontData want = given;
  want.Color = clRed;
  want.Style |= fsUnderline;
  EXPECT_EQ(font, want);

  font = given;
  EXPECT_TRUE(runDialog(font, [](TFontDialog* d) {
    d->LbStyle->setCurrentRow(0);  // plain
    d->CbSize->setEditText("20");
    d->LbFace->setCurrentRow(0);
    emit d->LbFace->itemClicked(d->LbFace->item(0));
    d->BtnOk->click();
  }));
  want = given;
  want.Style = 0;
  want.Size = 20;
  want.Name = gbk::fromQString(QFontDatabase::families().front());
  EXPECT_EQ(font, want);
}

TEST(FontDialog, CancelChangesNothing) {
  const TFontData given{"Arial", 9, clBlue, DEFAULT_CHARSET, 0};
  TFontData font = given;
  EXPECT_FALSE(runDialog(font, [](TFontDialog* d) {
    d->CbStrikeOut->setChecked(true);
    d->BtnCancel->click();
  }));
  EXPECT_EQ(font, given);
}

// A size that is no size is refused with a message and the dialog stays.
TEST(FontDialog, RefusesABadSize) {
  std::vector<AnsiString> messages;
  MessageHandler old = SetMessageHandler([&](const AnsiString& t) { messages.push_back(t); });
  TFontData font{"Arial", 9, clBlack, DEFAULT_CHARSET, 0};
  bool stayed = false;
  EXPECT_TRUE(runDialog(font, [&](TFontDialog* d) {
    d->CbSize->setEditText("0");
    d->BtnOk->click();
    stayed = d->isVisible();
    d->CbSize->setEditText("16");
    d->BtnOk->click();
  }));
  SetMessageHandler(old);
  EXPECT_TRUE(stayed);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(font.Size, 16);
}

// Windows faces the machine lacks are drawn in the installed CJK face; the
// name the font carries stays the one given.
TEST(FontDialog, MissingFacesDrawInTheCjkFace) {
  for (const char* name : {"宋体", "MS Sans Serif", "新細明體"}) {
    QFont f = MakeFont(gbk::lit(name), 12, fsBold);
    EXPECT_EQ(f.family(), QString::fromUtf8(name));
    EXPECT_EQ(QFontInfo(f).family(), CjkFallbackFamily()) << name;
  }
}
