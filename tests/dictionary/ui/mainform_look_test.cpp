// How the main window's controls stand and speak: the top bar at every
// width the window takes, the find dialog's texts and buttons, and hints
// from the language file shown as the plain texts they are.
#include <QAction>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>
#include <QToolTip>

#include "finddialog.h"
#include "langid.h"
#include "mainform_fixture.h"

using namespace kv;
using namespace zdtest;

namespace {

// The visible widgets directly on bar.
std::vector<QWidget*> visibleControls(QWidget* bar) {
  std::vector<QWidget*> out;
  for (QWidget* w : bar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (w->isVisible()) out.push_back(w);
  return out;
}

TEST_F(MainFormTest, TheTopBarsControlsNeverOverlapAndTheLookUpBoxGivesWayOnlyWhereItMust) {
  auto f = open();
  f->show();
  QWidget* bar = f->Edit1->parentWidget();
  for (int width : {1200, 739, 700, 650, 600, 550, 500}) {
    SCOPED_TRACE(width);
    f->resize(width, 300);
    QCoreApplication::processEvents();
    ASSERT_EQ(f->width(), width);
    // The button bar over the entry view too.
    for (QWidget* row : {bar, f->BitBtn2->parentWidget()}) {
      const std::vector<QWidget*> controls = visibleControls(row);
      ASSERT_GE(controls.size(), 7u);
      for (std::size_t i = 0; i < controls.size(); ++i) {
        const QRect a = controls[i]->geometry();
        EXPECT_TRUE(row->rect().contains(a)) << controls[i]->metaObject()->className();
        EXPECT_GT(a.width(), 0);
        for (std::size_t j = i + 1; j < controls.size(); ++j)
          EXPECT_FALSE(a.intersects(controls[j]->geometry()))
              << controls[i]->metaObject()->className() << " and " << controls[j]->metaObject()->className();
      }
    }
    const std::vector<QWidget*> controls = visibleControls(bar);
    ASSERT_EQ(controls.size(), 9u);  // the box, the look-up button and seven tool buttons
    // The box keeps its 333 pixels where the bar has room for them, and
    // takes what is left where it has not: then the bar has no room to spare.
    EXPECT_LE(f->Edit1->width(), 333);
    int right = 0;
    for (QWidget* w : controls) right = std::max(right, w->geometry().right() + 1);
    const int spare = bar->width() - bar->layout()->contentsMargins().right() - right;
    if (f->Edit1->width() < 333) EXPECT_LE(spare, bar->layout()->spacing());
    if (width >= 739) EXPECT_EQ(f->Edit1->width(), 333);
  }
}

QPushButton* buttonWithText(QWidget* parent, const QString& text) {
  for (QPushButton* b : parent->findChildren<QPushButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

TEST_F(MainFormTest, TheFindDialogSpeaksChineseAndItsCancelButtonClosesIt) {
  auto f = open();
  f->show();
  f->Action_FindTxt->trigger();
  TFindDialog* d = f->FindDialog1;
  ASSERT_TRUE(d->isVisible());
  EXPECT_EQ(d->windowTitle(), QStringLiteral("查找"));
  EXPECT_EQ(d->FindButton->text(), QStringLiteral("查找下一个"));
  EXPECT_TRUE(d->FindButton->isDefault());
  QPushButton* cancel = buttonWithText(d, QStringLiteral("取消"));
  ASSERT_NE(cancel, nullptr);
  cancel->click();
  EXPECT_FALSE(d->isVisible());
  // It opens again, and finds with its button as before.
  f->Action_FindTxt->trigger();
  EXPECT_TRUE(d->isVisible());
  f->close();
}

// The text a tool tip shows as the user sees it: a label decides by the
// text itself whether it is markup.
QString shownAs(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument doc;
  doc.setHtml(tip);
  return doc.toPlainText();
}

// Hovers the control and reads the tool tip that comes up.
QString hover(QWidget* w) {
  QHelpEvent e(QEvent::ToolTip, QPoint(2, 2), w->mapToGlobal(QPoint(2, 2)));
  QCoreApplication::sendEvent(w, &e);
  QCoreApplication::processEvents();
  QString shown;
  for (QWidget* top : QApplication::topLevelWidgets())
    if (top->inherits("QTipLabel") && top->isVisible()) shown = qobject_cast<QLabel*>(top)->text();
  QToolTip::hideText();
  return shown;
}

TEST_F(MainFormTest, HintsFromTheLanguageFileAreShownAsPlainText) {
  const std::string hint = "<b>tip</b><img src=\"/etc/hostname\">";
  std::string ini = "[Zanpel]\r\n";
  const std::vector<int> numbers = {48, 49, 50, 51, 52, 112, 113, 117, 118};
  for (int n : numbers) ini += std::to_string(n) + "=" + std::to_string(n) + hint + "\r\n";
  fs::create_directories(prog + "1033");
  writeBytes(prog + "1033/lang.ini", ini);
  setUserDefaultLangIDForTests(1033);
  auto f = open();
  setUserDefaultLangIDForTests(std::nullopt);
  f->show();
  QCoreApplication::processEvents();
  QApplication::setActiveWindow(f.get());  // tool tips come up over the active window
  QCoreApplication::processEvents();
  // The controls' own hints, and the actions' on the buttons that carry them.
  const std::pair<QWidget*, int> controls[] = {
      {f->SpeedButton6, 48},  {f->SpeedButton1, 49},  {f->SpeedButton2, 50},
      {f->SpeedButton4, 51},  {f->SpeedButton3, 52},  {f->SpeedButton7, 112},
      {f->SpeedButton8, 113}, {f->SpeedButton9, 117}, {f->SpeedButton10, 118}};
  for (auto [w, n] : controls) {
    const QString want = QString::number(n) + QString::fromStdString(hint);
    SCOPED_TRACE(n);
    EXPECT_EQ(shownAs(w->toolTip()).toStdString(), want.toStdString());
    if (w->isVisible()) EXPECT_EQ(shownAs(hover(w)).toStdString(), want.toStdString());
  }
  for (auto [a, n] : {std::pair{f->PrevItem, 112}, std::pair{f->NextItem, 113}, std::pair{f->DictMng, 51},
                      std::pair{f->Action_Smooth, 117}})
    EXPECT_EQ(shownAs(a->toolTip()).toStdString(), std::to_string(n) + hint) << n;
  f->close();
  ResetUiTexts();
}

}  // namespace
