#pragma once
// The dictionary management window: every dictionary in a list, and the
// buttons new, export, import, browse and close.
#include <QDialog>

#include "filedialog.h"
#include "gbk.h"
#include "zddialogs.h"

class QPushButton;
class QTreeWidget;

namespace kv {


class Fzd;

class TMngForm : public QDialog {
  Q_OBJECT
 public:
  TMngForm(QWidget* Owner, ZdMainContext context);

  // Chosen with the browse button; not owned. Null until then, and when
  // the button was used without a selected row.
  Fzd* ChosenDictionary = nullptr;

  QTreeWidget* SelCdLv;
  QPushButton* BitBtn1;  // new dictionary
  QPushButton* BitBtn3;  // export
  QPushButton* BitBtn4;  // import
  QPushButton* BitBtn5;  // close
  TFileDialog* SaveDialog1;
  QPushButton* BitBtn6;  // browse (Enter)

  void FormShow();
  void FillDictionaryList();
  void BitBtn1Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn6Click();

  // The dictionary of the selected row, or null.
  Fzd* SelectedDictionary() const;

  // Refused with a message while an import or export runs (Esc, the close
  // box, a button): the transfer works on a dictionary of the main window's
  // list.
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ZdMainContext c_;
};

}  // namespace kv
