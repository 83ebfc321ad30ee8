#pragma once
// Rows of the dictionary lists in the management and options windows: the
// dictionary's name, with the dictionary itself kept on the row.
class QTreeWidget;
class QTreeWidgetItem;

namespace kv {

class Fzd;

QTreeWidgetItem* AddDictionaryRow(QTreeWidget* list, Fzd* dict);
Fzd* RowDictionary(const QTreeWidgetItem* row);

}  // namespace kv
