#include "formsetup.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QTextDocument>
#include <QToolButton>

using namespace kv;

namespace {

// What a tool tip draws of its text: a label takes the text for markup when
// it looks like some.
QString drawnText(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument doc;
  doc.setHtml(tip);
  return doc.toPlainText();
}

}  // namespace

// A hint that looks like markup is drawn as the text it is, on a control and
// on the button of an action alike; an empty hint leaves no tool tip.
TEST(SetHint, MarkupInAHintIsShownAsText) {
  const QString hint = QStringLiteral("<b>tip</b><img src=\"/etc/hostname\"> & a < b");
  QToolButton control;
  SetHint(&control, hint);
  EXPECT_EQ(drawnText(control.toolTip()), hint);

  QAction action;
  SetHint(&action, hint);
  EXPECT_EQ(drawnText(action.toolTip()), hint);
  QToolButton carrier;
  carrier.setDefaultAction(&action);
  EXPECT_EQ(drawnText(carrier.toolTip()), hint);

  SetHint(&control, QString());
  EXPECT_TRUE(control.toolTip().isEmpty());
}
