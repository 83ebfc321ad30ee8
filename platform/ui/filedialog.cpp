/*
 * A file open or save dialog built from plain widgets: a folder label, a list, a name box with
 * completion and a filter box. fsDir_ holds the shown folder as a clean absolute disk path ending
 * in '/', and entries_ holds its raw listing; refill filters that listing into the model's rows
 * and the completer's names without reading the disk again. showFolder commits a folder only when
 * it could be read, so a failed read leaves the previous one in place. accept turns the typed name
 * into an absolute GBK path text in fileName_, expanding "~", prefixing the folder and resolving
 * "." and "..".
 */
#include "filedialog.h"

#include <QAbstractListModel>
#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "dirlist.h"
#include "paths.h"
#include "showmessage.h"

namespace kv {

namespace {

// A name on disk as shown: UTF-8 when it is that, else GBK bytes.
QString shownName(const std::string& diskName) {
  // Bytes that are not UTF-8 decode to replacement characters, so encoding them again gives
  // different bytes; only names that survive the round trip count as UTF-8.
  const QString utf8 = QString::fromUtf8(diskName);
  if (utf8.toUtf8().toStdString() == diskName) return utf8;
  return gbk::toQString(diskName);
}

// A path on disk as shown, name by name.
QString shownPath(const std::string& fsPath) {
  // A leading '/' yields an empty first name, and join restores it: "/a/b/" splits into "", "a",
  // "b" and "" and comes back as "/a/b/".
  QStringList names;
  std::size_t start = 0;
  for (std::size_t end; (end = fsPath.find('/', start)) != std::string::npos; start = end + 1)
    names << shownName(fsPath.substr(start, end - start));
  names << shownName(fsPath.substr(start));
  return names.join('/');
}

std::string withSlash(std::string dir) {
  // An empty folder text becomes "/".
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// An absolute path with ".", ".." and repeated "/" resolved by its text, as
// desktop file dialogs do; no "/" at its end unless it is the root. Works on
// disk paths and GBK texts alike: no GBK character holds "/" or ".".
std::string cleanPath(const std::string& path) {
  std::vector<std::string> names;
  std::size_t start = 0;
  // The bound is <= so that the name after the last '/' is taken too. "/a/./b/../c//" gives "a",
  // then "b" is dropped by "..", then "c", so "/a/c"; ".." at the root is dropped, so "/.." gives
  // "/".
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string name = path.substr(start, end - start);
    if (name == "..") {
      if (!names.empty()) names.pop_back();
    } else if (!name.empty() && name != ".") {
      names.push_back(name);
    }
    start = end + 1;
  }
  std::string out;
  for (const std::string& n : names) out += "/" + n;
  return out.empty() ? "/" : out;
}

std::string currentFsDir() {
  std::string dir(4096, '\0');
  // When getcwd fails, for instance when the path exceeds the 4096 bytes, the root is used.
  if (!::getcwd(dir.data(), dir.size())) return "/";
  // The buffer is cut back to the text before its terminator.
  dir.resize(std::strlen(dir.c_str()));
  return dir;
}

// A folder path from a caller or the user, made absolute and clean.
std::string folderPath(const std::string& fsDir) {
  // A relative path is taken from the working directory: "docs" in /home/u gives "/home/u/docs/".
  return withSlash(cleanPath(!fsDir.empty() && fsDir[0] == '/' ? fsDir : currentFsDir() + "/" + fsDir));
}

AnsiString unreadableFolderText(const AnsiString& folder, int error) {
  // Only EACCES and EPERM add the sentence about permission; any other error names the folder
  // alone.
  return gbk::lit("无法打开文件夹“") + folder +
         gbk::lit(error == EACCES || error == EPERM ? "”：没有读取它的权限。" : "”。");
}

// The patterns of a filter "Text (*.txt *.TXT)": those in its last brackets.
QStringList patternsOf(const QString& filter) {
  const qsizetype open = filter.lastIndexOf('(');
  const qsizetype close = filter.lastIndexOf(')');
  // A filter without a bracket pair is a list of patterns itself: "*.txt *.log" gives both, and
  // "Text (*.txt *.TXT)" gives "*.txt" and "*.TXT".
  if (open < 0 || close < open) return filter.split(' ', Qt::SkipEmptyParts);
  return filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts);
}

}  // namespace

// What the list shows of the folder. The two icons are fetched once: the
// style loads an icon's pictures anew at every request.
class TFolderModel : public QAbstractListModel {
 public:
  // A list entry: the name as shown, its path on disk as readDir gave it, and whether it is a
  // folder.
  struct Row {
    QString shown;
    std::string fsPath;
    bool isDir;
  };
  TFolderModel(const QIcon& dirIcon, const QIcon& fileIcon, QObject* parent)
      : QAbstractListModel(parent), dirIcon_(dirIcon), fileIcon_(fileIcon) {}

  void setRows(std::vector<Row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
  }
  const Row* row(const QModelIndex& index) const {
    // Null for an invalid or out-of-range index, which each caller checks.
    return index.isValid() && static_cast<std::size_t>(index.row()) < rows_.size() ? &rows_[index.row()] : nullptr;
  }
  int rowCount(const QModelIndex& parent) const override {
    // A flat list: no index has children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  QVariant data(const QModelIndex& index, int role) const override {
    const Row* r = row(index);
    if (!r) return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole) return r->shown;
    if (role == Qt::DecorationRole) return r->isDir ? dirIcon_ : fileIcon_;
    return {};
  }

 private:
  QIcon dirIcon_;
  QIcon fileIcon_;
  std::vector<Row> rows_;
};

TFileDialog::TFileDialog(QWidget* parent, AcceptMode mode, const QString& caption, const QString& filter)
    : QDialog(parent), mode_(mode) {
  const bool save = mode == QFileDialog::AcceptSave;
  setWindowTitle(!caption.isEmpty() ? caption : gbk::toQString(gbk::lit(save ? "保存" : "打开")));
  folder_ = new QLabel(this);
  folder_->setObjectName("lookInLabel");
  folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A long path is elided, never widening the dialog.
  folder_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // Resize events on the label re-elide the path (see eventFilter).
  folder_->installEventFilter(this);
  up_ = new QToolButton(this);
  up_->setObjectName("toParentButton");
  up_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  up_->setToolTip(gbk::toQString(gbk::lit("上一级")));
  list_ = new QListView(this);
  list_->setObjectName("listView");
  list_->setUniformItemSizes(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  model_ = new TFolderModel(style()->standardIcon(QStyle::SP_DirIcon), style()->standardIcon(QStyle::SP_FileIcon),
                            this);
  list_->setModel(model_);
  // The list's and the name box's key presses pass eventFilter first, for going up and for Return.
  list_->installEventFilter(this);
  name_ = new QLineEdit(this);
  name_->setObjectName("fileNameEdit");
  types_ = new QComboBox(this);
  types_->setObjectName("fileTypeCombo");
  ok_ = new QPushButton(gbk::toQString(gbk::lit(save ? "保存(&S)" : "打开(&O)")), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(gbk::toQString(gbk::lit("取消")), this);
  names_ = new QStringListModel(this);
  // The completer offers the shown names of the current folder, which refill keeps in names_.
  completer_ = new QCompleter(names_, this);
  completer_->setCaseSensitivity(Qt::CaseInsensitive);
  name_->setCompleter(completer_);
  name_->installEventFilter(this);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel(gbk::toQString(gbk::lit("查找范围：")), this));
  top->addWidget(folder_, 1);
  top->addWidget(up_);
  // A labelled field with its button at the end of the row.
  auto row = [this](const char* label, QWidget* field, QWidget* button) {
    auto* r = new QHBoxLayout;
    auto* l = new QLabel(gbk::toQString(gbk::lit(label)), this);
    l->setBuddy(field);
    r->addWidget(l);
    r->addWidget(field, 1);
    r->addWidget(button);
    return r;
  };
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addWidget(list_, 1);
  all->addLayout(row("文件名(&N)：", name_, ok_));
  all->addLayout(row("文件类型：", types_, cancel_));
  resize(560, 380);

  connect(up_, &QToolButton::clicked, this, &TFileDialog::toParent);
  connect(list_, &QListView::activated, this, &TFileDialog::activate);
  connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& index) {
    const TFolderModel::Row* r = model_->row(index);
    // Picking a file copies its name into the name box; picking a folder leaves the typed name as
    // it is.
    if (r && !r->isDir) name_->setText(r->shown);
  });
  // A new filter only refilters entries_; the folder is not read again.
  connect(types_, &QComboBox::currentIndexChanged, this, [this] { refill(); });
  connect(ok_, &QPushButton::clicked, this, &TFileDialog::accept);
  // Return with the completion list open reaches the name box past its
  // filter and never the dialog: the name is taken there.
  connect(name_, &QLineEdit::returnPressed, this, &TFileDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &TFileDialog::reject);

  if (!filter.isEmpty()) setNameFilters(filter.split(QStringLiteral(";;")));
  const std::string start = folderPath(currentFsDir());
  // When the working directory cannot be read, the label still shows it over an empty list.
  if (!showFolder(start)) {
    fsDir_ = start;
    elideFolder();
  }
  // A name is typed at once, as in every file dialog.
  name_->setFocus();
}

void TFileDialog::setOption(QFileDialog::Option option, bool on) {
  // DontConfirmOverwrite switches confirmation off; other options change nothing but
  // HideNameFilterDetails.
  if (option == QFileDialog::DontConfirmOverwrite) confirmOverwrite_ = !on;
  if (option == QFileDialog::HideNameFilterDetails) {
    hideFilterDetails_ = on;
    setNameFilters(filters_);
  }
}

void TFileDialog::setNameFilters(const QStringList& filters) {
  filters_ = filters;
  // The blocker keeps clear and addItem from refilling at each step; one refill follows the loop.
  const QSignalBlocker quiet(types_);
  types_->clear();
  for (const QString& f : filters) {
    const qsizetype open = f.lastIndexOf('(');
    // With details hidden, "Text (*.txt)" shows as "Text"; a filter that begins with '(' keeps its
    // whole text.
    types_->addItem(hideFilterDetails_ && open > 0 ? f.left(open).trimmed() : f);
  }
  refill();
}

void TFileDialog::selectNameFilter(const QString& filter) {
  // Only an exact match with a text given to setNameFilters selects anything.
  const qsizetype i = filters_.indexOf(filter);
  if (i >= 0) types_->setCurrentIndex(static_cast<int>(i));
}

void TFileDialog::setDirectory(const QString& fsDir) {
  // A folder that cannot be read is ignored, and the dialog stays where it was.
  showFolder(fsDir.toStdString());
}

QDir TFileDialog::directory() const {
  return QDir(QString::fromStdString(fsDir_));
}

void TFileDialog::selectFile(const QString& name) {
  // "/tmp/a.txt" shows "/tmp/" when it exists and puts "a.txt" in the name box; the name is set
  // even when the folder is missing.
  const qsizetype cut = name.lastIndexOf('/');
  if (cut >= 0) {
    const std::string dir = name.left(cut + 1).toStdString();
    if (QDir(QString::fromStdString(dir)).exists()) showFolder(dir);
    name_->setText(name.mid(cut + 1));
  } else {
    name_->setText(name);
  }
}

QStringList TFileDialog::selectedFiles() const {
  const QString typed = name_->text();
  // An absolute name is returned as typed; any other follows the shown folder, which ends in '/'.
  if (typed.startsWith('/')) return {typed};
  return {shownPath(fsDir_) + typed};
}

void TFileDialog::SelectPath(const AnsiString& gbkPath) {
  // The nearest existing folder, found the program's way.
  std::string dir = path::dirOf(gbkPath);
  // Each pass drops the last name: "/a/b/c/" becomes "/a/b/", then "/a/", until a folder exists,
  // or the text is empty because it holds no '/'.
  while (!dir.empty() && !path::dirExists(dir)) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::size_t cut = dir.rfind('/');
    dir = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
  }
  // With no existing folder found, the dialog keeps its folder and takes only the name.
  if (!dir.empty()) showFolder(path::toFs(dir));
  name_->setText(gbk::toQString(path::nameOf(gbkPath)));
}

std::optional<AnsiString> TFileDialog::folderText() const {
  // Nullopt when the folder has a name GBK cannot hold.
  const std::optional<AnsiString> text = path::textOfFs(fsDir_);
  if (!text) return std::nullopt;
  return withSlash(*text);
}

bool TFileDialog::showFolder(const std::string& fsDir) {
  const std::string dir = folderPath(fsDir);
  // A listing that fails leaves fsDir_, entries_ and the view untouched.
  std::optional<std::vector<DirEntry>> entries = readDir(dir);
  if (!entries) return false;
  fsDir_ = dir;
  entries_ = std::move(*entries);
  elideFolder();
  refill();
  return true;
}

// Like showFolder, but it tells the user why a folder cannot be shown.
bool TFileDialog::enter(const std::string& fsDir) {
  const std::string dir = folderPath(fsDir);
  const std::optional<AnsiString> text = path::textOfFs(dir);
  // The GBK test comes first, so a folder the program could not name is never entered this way.
  if (!text) {
    ShowMessage(PathOutsideGbkText(shownPath(dir)), this);
    return false;
  }
  if (showFolder(dir)) return true;
  // The message reads errno as the failed showFolder left it.
  ShowMessage(unreadableFolderText(*text, errno), this);
  return false;
}

void TFileDialog::elideFolder() {
  const QString full = shownPath(fsDir_);
  folder_->setToolTip(full);
  // The width is at least 40, so a label not yet laid out (width 0) still shows part of the path.
  folder_->setText(folder_->fontMetrics().elidedText(full, Qt::ElideMiddle, std::max(folder_->width(), 40)));
}

void TFileDialog::refill() {
  QStringList patterns;
  // value() gives an empty filter for a missing index, and no patterns means every file is shown.
  if (types_->currentIndex() >= 0) patterns = patternsOf(filters_.value(types_->currentIndex()));
  // Names are matched ignoring case, as everywhere else in the programs.
  std::vector<QRegularExpression> matchers;
  // wildcardToRegularExpression matches whole names: "*.txt" matches "A.TXT" with this option but
  // not "a.txt.bak".
  for (const QString& p : patterns)
    matchers.emplace_back(QRegularExpression::wildcardToRegularExpression(p),
                          QRegularExpression::CaseInsensitiveOption);
  std::vector<TFolderModel::Row> rows;
  QStringList all;
  // Two passes list folders first and then files, each in readDir's order.
  for (bool dirs : {true, false}) {
    for (const DirEntry& e : entries_) {
      // Folders are never filtered; an entry that is neither a folder nor a file is never shown.
      if (e.isDir != dirs || (!dirs && !e.isFile)) continue;
      const std::size_t cut = e.fsPath.rfind('/');
      const QString shown = shownName(cut == std::string::npos ? e.fsPath : e.fsPath.substr(cut + 1));
      if (!dirs && !matchers.empty() &&
          std::none_of(matchers.begin(), matchers.end(),
                       [&](const QRegularExpression& m) { return m.match(shown).hasMatch(); }))
        continue;
      rows.push_back({shown, e.fsPath, dirs});
      // Folders are offered for completion as well as files.
      all << shown;
    }
  }
  model_->setRows(std::move(rows));
  names_->setStringList(all);
}

void TFileDialog::activate(const QModelIndex& index) {
  const TFolderModel::Row* r = model_->row(index);
  if (!r) return;
  // Activating a folder enters it; activating a file takes its name and accepts it at once.
  if (r->isDir) {
    enter(r->fsPath);
    return;
  }
  name_->setText(r->shown);
  accept();
}

void TFileDialog::toParent() {
  // Out of a folder GBK cannot name (a caller may start there), up to the
  // nearest one it can.
  std::string dir = fsDir_;
  // The loop climbs until GBK can name the folder: "/a/b/" goes to "/a/". At the root nothing
  // moves.
  do {
    if (dir == "/") return;
    dir = folderPath(dir + "..");
  } while (!path::textOfFs(dir));
  enter(dir);
}

bool TFileDialog::eventFilter(QObject* watched, QEvent* event) {
  if (watched == folder_ && event->type() == QEvent::Resize) elideFolder();
  if ((watched == list_ || watched == name_) && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Alt+Up goes up from either; Backspace from the list (in the name box
    // it edits the name).
    if ((key->key() == Qt::Key_Up && key->modifiers() == Qt::AltModifier) ||
        (watched == list_ && key->key() == Qt::Key_Backspace && key->modifiers() == Qt::NoModifier)) {
      toParent();
      return true;
    }
    // Return on the list acts on its item alone, and on the name box takes
    // the name once, not through the default button too.
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Returning true keeps the key from reaching the default button, so a name is accepted once.
      if (watched == name_)
        accept();
      else if (list_->currentIndex().isValid())
        activate(list_->currentIndex());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFileDialog::accept() {
  const QString typed = name_->text();
  // An empty name box does nothing.
  if (typed.isEmpty()) return;
  const std::optional<AnsiString> given = DialogPathText(typed);
  if (!given) {
    ShowMessage(PathOutsideGbkText(typed), this);
    return;
  }
  AnsiString text = path::slashes(*given);
  // "~" and "~/x" start at the home folder: "~/x" becomes the home text, a '/' and "/x", whose
  // "//" cleanPath folds; "~user" is not expanded.
  if (text == "~" || text.rfind("~/", 0) == 0) {
    // The home folder, as a shell and every desktop dialog take it.
    const QString home = QDir::homePath();
    const std::optional<AnsiString> homeText = path::textOfFs(home.toStdString());
    if (!homeText) {
      ShowMessage(PathOutsideGbkText(home), this);
      return;
    }
    text = withSlash(*homeText) + text.substr(1);
  } else if (text.front() != '/') {
    const std::optional<AnsiString> folder = folderText();
    if (!folder) {
      ShowMessage(PathOutsideGbkText(shownPath(fsDir_)), this);
      return;
    }
    text = *folder + text;
  }
  // ".", ".." and doubled '/' are resolved by text before any test on disk.
  text = cleanPath(text);
  // A folder is entered.
  if (path::dirExists(text)) {
    // A typed folder is entered, and the name is cleared only when that succeeds.
    if (enter(path::toFs(text))) name_->clear();
    return;
  }
  const AnsiString name = path::nameOf(text);
  // The default suffix goes onto a name without a '.'; when opening, only if the bare name is not
  // a file. With suffix "txt", "notes" becomes "notes.txt".
  if (!suffix_.isEmpty() && name.find('.') == std::string::npos &&
      (mode_ == QFileDialog::AcceptSave || !path::fileExists(text)))
    text += "." + gbk::fromQString(suffix_);
  if (mode_ == QFileDialog::AcceptSave) {
    // When the file exists the question defaults to No, so only an explicit Yes replaces it.
    if (confirmOverwrite_ && path::fileExists(text) &&
        QMessageBox::question(this, windowTitle(),
                              gbk::toQString(gbk::lit("“") + text + gbk::lit("”已经存在。\n要替换它吗？")),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
    fileName_ = text;
    QDialog::accept();
    return;
  }
  // Opening needs an existing file.
  if (path::fileExists(text)) {
    fileName_ = text;
    QDialog::accept();
    return;
  }
  // Not there, or in a folder that may not be looked into.
  const AnsiString folder = path::dirOf(text);
  // An existing folder that cannot be listed is reported as unreadable rather than as a missing
  // file.
  if (path::dirExists(folder) && !readDir(path::toFs(folder))) {
    ShowMessage(unreadableFolderText(folder, errno), this);
    return;
  }
  ShowMessage(gbk::lit("找不到文件“") + text + gbk::lit("”。"), this);
}

std::optional<AnsiString> DialogPathText(const QString& path) {
  // Nullopt when any character has no GBK encoding.
  if (!gbk::encodes(path)) return std::nullopt;
  return gbk::fromQString(path);
}

AnsiString PathOutsideGbkText(const QString& path) {
  AnsiString lacking;
  std::set<char32_t> named;
  // Code points, so a character above U+FFFF counts once. Each lacking character is named once, in
  // order of first appearance, as "U+" with at least four hex digits.
  for (char32_t c : path.toUcs4()) {
    if (gbk::encodes(QString::fromUcs4(&c, 1)) || !named.insert(c).second) continue;
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
    if (!lacking.empty()) lacking += ' ';
    lacking += code;
  }
  return gbk::lit("路径“") + gbk::fromQString(path) + gbk::lit("”中有GBK字符集以外的字符（") + lacking +
         gbk::lit("），程序无法使用这个路径。");
}

}  // namespace kv
