#pragma once
// The options dialog: the search options (dictionaries and match mode),
// the history (its length and entries) and the favourites. Each page has
// its own apply button; closing applies nothing.
#include <QDialog>

#include "gbk.h"
#include "zddialogs.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTreeWidget;

namespace kv {

class Fzd;

class TSetupForm : public QDialog {
  Q_OBJECT
 public:
  TSetupForm(QWidget* Owner, ZdMainContext context);

  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QPushButton* BitBtn1;  // close
  QTreeWidget* SelCdLv;
  QGroupBox* GroupBox1;
  QRadioButton* Rb_Normal;
  QRadioButton* Rb_Exact;
  QRadioButton* Rb_Include;
  QPushButton* BitBtn2;  // OK: apply page 1 and close
  QPushButton* BitBtn3;  // apply page 1
  QLabel* Label1;
  QSpinBox* HisSe;
  QLabel* Label2;
  QWidget* TabSheet3;
  QTreeWidget* HistoryLv;
  QPushButton* BitBtn4;  // add
  QPushButton* BitBtn5;  // apply page 2
  QPushButton* BitBtn6;  // take the favourite
  QPushButton* BitBtn8;  // edit
  QPushButton* BitBtn9;  // delete
  QListWidget* UseLb;

  void FormShow();
  void LoadSearchPage();
  void LoadDictionaryChecks();
  void LoadHistoryPage();
  void LoadFavourites();

  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void BitBtn6Click();
  void BitBtn8Click();
  void BitBtn9Click();
  void UseLbDblClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  ZdMainContext c_;
};

}  // namespace kv
