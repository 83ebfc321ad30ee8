/*
 * Small builders for dialogs: plain-text labels, plain-text tool tips and right-aligned button
 * rows.
 */
#include "formsetup.h"

#include <QAction>
#include <QLabel>
#include <QTextDocument>

namespace kv {

QLabel* NewTextLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  if (name) label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

namespace {

// An empty text stays empty and clears the tip. Any other text is escaped into rich text, so the
// tip shows its characters literally.
QString plainHint(const QString& text) {
  return text.isEmpty() ? text : Qt::convertFromPlainText(text);
}

}  // namespace

void SetHint(QWidget* control, const QString& text) {
  control->setToolTip(plainHint(text));
}

void SetHint(QAction* action, const QString& text) {
  action->setToolTip(plainHint(text));
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QWidget* b : buttons) row->addWidget(b);
  return row;
}

}  // namespace kv
