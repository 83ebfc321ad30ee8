#pragma once
// The file dialogs of both programs, a dialog of our own. A folder unpacked
// raw from a Windows archive has names in raw GBK bytes, which Qt's own
// dialog cannot list nor enter (it knows names on disk only as UTF-8); this
// one lists a folder through the platform layer, showing a name as UTF-8
// when it is that, else as GBK. A path is a GBK text, found on disk the way
// path::toFs finds it (each name as UTF-8, then as raw GBK bytes, then
// ignoring case); a path whose characters GBK lacks is refused there and
// then, with a message naming it, so the caller never sees it. A folder is
// listed through a model, so a folder of 100,000 names costs little more
// than their names.
#include <QDialog>
#include <QDir>
#include <QFileDialog>  // its AcceptMode and Option, which callers name
#include <optional>
#include <string>
#include <vector>

#include "dirlist.h"
#include "gbk.h"

class QComboBox;
class QCompleter;
class QLabel;
class QLineEdit;
class QListView;
class QModelIndex;
class QPushButton;
class QStringListModel;
class QToolButton;

namespace kv {

class TFolderModel;

class TFileDialog : public QDialog {
  Q_OBJECT
 public:
  using AcceptMode = QFileDialog::AcceptMode;
  // An open dialog takes only an existing file; a save dialog any name.
  TFileDialog(QWidget* parent, AcceptMode mode, const QString& caption = QString(),
              const QString& filter = QString());

  // Starts in the folder of a GBK path text and proposes its name.
  void SelectPath(const AnsiString& gbkPath);
  // The chosen file as a GBK text, once exec() returned Accepted.
  const AnsiString& FileName() const { return fileName_; }

  AcceptMode acceptMode() const { return mode_; }
  void setOption(QFileDialog::Option option, bool on = true);
  void setDefaultSuffix(const QString& suffix) { suffix_ = suffix; }
  void setNameFilters(const QStringList& filters);
  QStringList nameFilters() const { return filters_; }
  void selectNameFilter(const QString& filter);
  // A folder by its file-system path (UTF-8).
  void setDirectory(const QString& fsDir);
  QDir directory() const;
  // A name, or a whole path whose folder is then shown.
  void selectFile(const QString& name);
  // What the name box names, as a path below the shown folder.
  QStringList selectedFiles() const;

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // Lists a folder and shows it; false, the shown folder kept, when it
  // cannot be listed.
  bool showFolder(const std::string& fsDir);
  // A folder the user goes to: refused with a message when GBK cannot name
  // it or it cannot be listed.
  bool enter(const std::string& fsDir);
  void refill();
  void activate(const QModelIndex& index);
  void toParent();
  // The shown folder as a GBK text ending in "/"; nothing when GBK lacks a
  // character of its path.
  std::optional<AnsiString> folderText() const;
  // The shown folder's path in its label, elided to its width; whole in
  // the label's tip.
  void elideFolder();

  AcceptMode mode_;
  bool confirmOverwrite_ = true;
  bool hideFilterDetails_ = false;
  QString suffix_;
  QStringList filters_;
  std::string fsDir_;  // the shown folder on disk, ending in "/"
  std::vector<DirEntry> entries_;  // its entries, unfiltered
  AnsiString fileName_;

  QLabel* folder_;
  QToolButton* up_;
  QListView* list_;
  TFolderModel* model_;
  QLineEdit* name_;
  QComboBox* types_;
  QPushButton* ok_;
  QPushButton* cancel_;
  QCompleter* completer_;
  QStringListModel* names_;
};

// A path of a dialog (chosen, typed or dropped) as the program's GBK text;
// nothing when GBK lacks one of its characters.
std::optional<AnsiString> DialogPathText(const QString& path);
// The message that refuses such a path: the path with "?" for what GBK
// lacks, and those characters by their code points.
AnsiString PathOutsideGbkText(const QString& path);

}  // namespace kv
