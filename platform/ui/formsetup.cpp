#include "formsetup.h"

#include <QLabel>

namespace kv {

QLabel* NewTextLabel(QWidget* parent, const char* name) {
  auto* label = new QLabel(parent);
  if (name) label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QHBoxLayout* ButtonRow(std::initializer_list<QWidget*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QWidget* b : buttons) row->addWidget(b);
  return row;
}

}  // namespace kv
