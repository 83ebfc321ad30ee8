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
#include <QTest>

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

// Gives w the focus in the dialog the way a person does; the widget that
// holds it then, where key presses go.
QWidget* focusOn(TFontDialog* d, QWidget* w) {
  QApplication::setActiveWindow(d);
  w->setFocus(Qt::TabFocusReason);
  QApplication::processEvents();
  return QApplication::focusWidget();
}

// Ends the dialog with Enter where the focus is (the default button takes
// it); a dialog still up after that is cancelled, so a failure cannot hang.
void pressEnter(TFontDialog* d) {
  QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : d, Qt::Key_Return);
  if (d->isVisible()) {
    ADD_FAILURE() << "Enter did not end the dialog";
    d->reject();
  }
}

// The first face of the list beginning with prefix.
QString firstFaceFrom(const QString& prefix) {
  for (const QString& f : QFontDatabase::families())
    if (f.startsWith(prefix, Qt::CaseInsensitive)) return f;
  return {};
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

// The face moved to in the list, by arrows, by a click followed by arrows,
// or by letters typed into the list, is the face chosen.
TEST(FontDialog, TheFaceBoxFollowsTheListMovedByKeysClicksAndLetters) {
  const QStringList faces = QFontDatabase::families();
  ASSERT_GE(faces.size(), 5);
  const TFontData given{gbk::fromQString(faces[1]), 12, clBlack, DEFAULT_CHARSET, 0};

  TFontData font = given;
  EXPECT_TRUE(runDialog(font, [&](TFontDialog* d) {
    QWidget* list = focusOn(d, d->LbFace);
    EXPECT_EQ(list, d->LbFace);
    QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(d->EdFace->text(), faces[3]);
    pressEnter(d);
  }));
  TFontData want = given;
  want.Name = gbk::fromQString(faces[3]);
  EXPECT_EQ(font, want);

  font = given;
  EXPECT_TRUE(runDialog(font, [&](TFontDialog* d) {
    QWidget* list = focusOn(d, d->LbFace);
    const QRect first = d->LbFace->visualItemRect(d->LbFace->item(0));
    QTest::mouseClick(d->LbFace->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_EQ(d->EdFace->text(), faces[0]);
    QTest::keyClick(list, Qt::Key_Down);
    pressEnter(d);
  }));
  want.Name = gbk::fromQString(faces[1]);
  EXPECT_EQ(font, want);

  const QString cjk = CjkFallbackFamily();
  ASSERT_EQ(firstFaceFrom("WenQ"), cjk);
  font = given;
  EXPECT_TRUE(runDialog(font, [&](TFontDialog* d) {
    QTest::keyClicks(focusOn(d, d->LbFace), "wenq");
    pressEnter(d);
  }));
  want.Name = gbk::fromQString(cjk);
  EXPECT_EQ(font, want);
}

// The style and size lists moved with keys likewise.
TEST(FontDialog, StyleAndSizeFollowKeys) {
  const TFontData given{"Arial", 12, clBlack, DEFAULT_CHARSET, 0};
  TFontData font = given;
  EXPECT_TRUE(runDialog(font, [&](TFontDialog* d) {
    QTest::keyClick(focusOn(d, d->LbStyle), Qt::Key_Down);  // italic
    QTest::keyClick(focusOn(d, d->CbSize), Qt::Key_Down);   // the next size
    pressEnter(d);
  }));
  TFontData want = given;
  want.Style = fsItalic;
  want.Size = 14;
  EXPECT_EQ(font, want);
}

// Letters typed into the face box move the list and leave the box as
// typed; walking through the dialog with Tab and leaving it with Enter
// changes nothing, a face the list lacks included.
TEST(FontDialog, TypingAndTabbingLeaveTheFontAlone) {
  TFontData font{"Arial", 12, clBlack, DEFAULT_CHARSET, 0};
  EXPECT_TRUE(runDialog(font, [&](TFontDialog* d) {
    QWidget* box = focusOn(d, d->EdFace);
    EXPECT_EQ(box, d->EdFace);
    d->EdFace->selectAll();
    QTest::keyClicks(box, "wenq");
    EXPECT_EQ(d->EdFace->text(), "wenq");
    ASSERT_NE(d->LbFace->currentItem(), nullptr);
    EXPECT_EQ(d->LbFace->currentItem()->text(), firstFaceFrom("wenq"));
    pressEnter(d);
  }));
  EXPECT_EQ(font.Name, "wenq");

  const QStringList faces = QFontDatabase::families();
  const TFontData cases[] = {
      {gbk::lit("宋体"), 12, clBlack, GB2312_CHARSET, fsBold},
      {gbk::fromQString(faces[2]), -11, clWindowText, DEFAULT_CHARSET, fsItalic},
  };
  for (const TFontData& given : cases) {
    font = given;
    EXPECT_TRUE(runDialog(font, [&](TFontDialog* d) {
      QWidget* at = focusOn(d, d->EdFace);
      // Through the face list to the style list.
      for (int i = 0; i < 2; ++i) {
        QTest::keyClick(at, Qt::Key_Tab);
        at = QApplication::focusWidget();
      }
      EXPECT_EQ(at, d->LbStyle);
      EXPECT_EQ(d->EdFace->text(), gbk::toQString(given.Name));
      pressEnter(d);
    }));
    EXPECT_EQ(font, given) << given.Name;
  }
}
