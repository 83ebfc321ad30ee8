#pragma once
// The range dialog of browsing: one row per block of 5000 records, and the
// first and last record number to show.
#include <QDialog>

#include "zdbrowse.h"

class QLabel;
class QPushButton;
class QSpinBox;
class QTreeWidget;

namespace kv {

class TSBrow : public QDialog {
  Q_OBJECT
 public:
  explicit TSBrow(QWidget* Owner);

  QTreeWidget* ListView1;
  QSpinBox* CSpinEdit1;  // first record, 1-based
  QSpinBox* CSpinEdit2;  // last record, 1-based
  QPushButton* BitBtn1;  // OK
  QPushButton* BitBtn2;  // Cancel
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;

  // Called before the dialog is shown.
  void FillRanges(int recordCount);
  BrowseRange GetRange() const;

  void FormShow();
  void ListView1SelectItem();

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace kv
