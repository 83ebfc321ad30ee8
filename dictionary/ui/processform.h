#pragma once
// The borderless progress window of import and export. The caller sets the
// bar's range and position, shows it modeless and frees it.
#include <QWidget>
#include <cstdint>

#include "gbk.h"

class QLabel;
class QProgressBar;

namespace kv {

class TProcessForm : public QWidget {
  Q_OBJECT
 public:
  explicit TProcessForm(QWidget* Owner);

  // Window caption and Label1.
  void SetTitle(const AnsiString& text);
  // Range and position of any size (a source of several gigabytes): scaled
  // to what the bar holds.
  void SetProgress(std::int64_t pos, std::int64_t max);

  QLabel* Label1;
  QProgressBar* ProgressBar1;

 protected:
  void showEvent(QShowEvent* event) override;
};

}  // namespace kv
