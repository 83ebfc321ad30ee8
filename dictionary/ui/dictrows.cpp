/*
 * Rows keep only a raw pointer to their dictionary, stored under Qt::UserRole in column 0; the
 * dictionary must outlive the row.
 */
#include "dictrows.h"

#include <QTreeWidget>

#include "fzd.h"

namespace kv {

namespace {
constexpr int kDictRole = Qt::UserRole;
}

QTreeWidgetItem* AddDictionaryRow(QTreeWidget* list, Fzd* dict) {
  auto* row = new QTreeWidgetItem(list);
  row->setText(0, gbk::toQString(dict->ZdName));
  row->setData(0, kDictRole, QVariant::fromValue(static_cast<void*>(dict)));
  return row;
}

Fzd* RowDictionary(const QTreeWidgetItem* row) {
  return static_cast<Fzd*>(row->data(0, kDictRole).value<void*>());
}

}  // namespace kv
