#include "filedialog.h"

#include <QComboBox>
#include <QCompleter>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringListModel>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>
#include <set>

#include "dirlist.h"
#include "paths.h"
#include "showmessage.h"

namespace kv {

namespace {

// A name on disk as shown: UTF-8 when it is that, else GBK bytes.
QString shownName(const std::string& diskName) {
  const QString utf8 = QString::fromUtf8(diskName);
  if (utf8.toUtf8().toStdString() == diskName) return utf8;
  return gbk::toQString(diskName);
}

std::string withSlash(std::string dir) {
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

// The patterns of a filter "Text (*.txt *.TXT)": those in its last brackets.
QStringList patternsOf(const QString& filter) {
  const qsizetype open = filter.lastIndexOf('(');
  const qsizetype close = filter.lastIndexOf(')');
  if (open < 0 || close < open) return filter.split(' ', Qt::SkipEmptyParts);
  return filter.mid(open + 1, close - open - 1).split(' ', Qt::SkipEmptyParts);
}

enum { FsPathRole = Qt::UserRole, IsDirRole };

}  // namespace

TFileDialog::TFileDialog(QWidget* parent, AcceptMode mode, const QString& caption, const QString& filter)
    : QDialog(parent), mode_(mode) {
  const bool save = mode == QFileDialog::AcceptSave;
  setWindowTitle(!caption.isEmpty() ? caption : gbk::toQString(gbk::lit(save ? "保存" : "打开")));
  folder_ = new QLabel(this);
  folder_->setObjectName("lookInLabel");
  folder_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  up_ = new QToolButton(this);
  up_->setObjectName("toParentButton");
  up_->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
  up_->setToolTip(gbk::toQString(gbk::lit("上一级")));
  list_ = new QListWidget(this);
  list_->setObjectName("listView");
  list_->installEventFilter(this);
  name_ = new QLineEdit(this);
  name_->setObjectName("fileNameEdit");
  types_ = new QComboBox(this);
  types_->setObjectName("fileTypeCombo");
  ok_ = new QPushButton(gbk::toQString(gbk::lit(save ? "保存(&S)" : "打开(&O)")), this);
  ok_->setDefault(true);
  cancel_ = new QPushButton(gbk::toQString(gbk::lit("取消")), this);
  names_ = new QStringListModel(this);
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
  connect(list_, &QListWidget::itemActivated, this, &TFileDialog::activate);
  connect(list_, &QListWidget::currentItemChanged, this, [this](QListWidgetItem* item) {
    if (item && !item->data(IsDirRole).toBool()) name_->setText(item->text());
  });
  connect(types_, &QComboBox::currentIndexChanged, this, [this] { refill(); });
  connect(ok_, &QPushButton::clicked, this, &TFileDialog::accept);
  // Return with the completion list open reaches the name box past its
  // filter and never the dialog: the name is taken there.
  connect(name_, &QLineEdit::returnPressed, this, &TFileDialog::accept);
  connect(cancel_, &QPushButton::clicked, this, &TFileDialog::reject);

  if (!filter.isEmpty()) setNameFilters(filter.split(QStringLiteral(";;")));
  showFolder(withSlash(QDir::currentPath().toStdString()));
  // A name is typed at once, as in every file dialog.
  name_->setFocus();
}

void TFileDialog::setOption(QFileDialog::Option option, bool on) {
  if (option == QFileDialog::DontConfirmOverwrite) confirmOverwrite_ = !on;
  if (option == QFileDialog::HideNameFilterDetails) {
    hideFilterDetails_ = on;
    setNameFilters(filters_);
  }
}

void TFileDialog::setNameFilters(const QStringList& filters) {
  filters_ = filters;
  const QSignalBlocker quiet(types_);
  types_->clear();
  for (const QString& f : filters) {
    const qsizetype open = f.lastIndexOf('(');
    types_->addItem(hideFilterDetails_ && open > 0 ? f.left(open).trimmed() : f);
  }
  refill();
}

void TFileDialog::selectNameFilter(const QString& filter) {
  const qsizetype i = filters_.indexOf(filter);
  if (i >= 0) types_->setCurrentIndex(static_cast<int>(i));
}

void TFileDialog::setDirectory(const QString& fsDir) {
  showFolder(withSlash(fsDir.toStdString()));
}

QDir TFileDialog::directory() const {
  return QDir(QString::fromStdString(fsDir_));
}

void TFileDialog::selectFile(const QString& name) {
  const qsizetype cut = name.lastIndexOf('/');
  if (cut >= 0) {
    const std::string dir = name.left(cut + 1).toStdString();
    if (QDir(QString::fromStdString(dir)).exists()) showFolder(withSlash(dir));
    name_->setText(name.mid(cut + 1));
  } else {
    name_->setText(name);
  }
}

QStringList TFileDialog::selectedFiles() const {
  const QString typed = name_->text();
  if (typed.startsWith('/')) return {typed};
  return {shownName(fsDir_) + typed};
}

void TFileDialog::SelectPath(const AnsiString& gbkPath) {
  // The nearest existing folder, found the program's way.
  std::string dir = path::dirOf(gbkPath);
  while (!dir.empty() && !path::dirExists(dir)) {
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    const std::size_t cut = dir.rfind('/');
    dir = cut == std::string::npos ? std::string() : dir.substr(0, cut + 1);
  }
  if (!dir.empty()) showFolder(withSlash(path::toFs(dir)));
  name_->setText(gbk::toQString(path::nameOf(gbkPath)));
}

AnsiString TFileDialog::folderText() const {
  return withSlash(path::fromFs(fsDir_));
}

void TFileDialog::showFolder(const std::string& fsDir) {
  fsDir_ = fsDir;
  folder_->setText(shownName(fsDir_));
  refill();
}

void TFileDialog::refill() {
  QStringList patterns;
  if (types_->currentIndex() >= 0) patterns = patternsOf(filters_.value(types_->currentIndex()));
  std::vector<QRegularExpression> matchers;
  for (const QString& p : patterns) matchers.emplace_back(QRegularExpression::wildcardToRegularExpression(p));
  list_->clear();
  QStringList files;
  QStringList all;
  const std::vector<DirEntry> entries = listDir(fsDir_);
  for (bool dirs : {true, false}) {
    for (const DirEntry& e : entries) {
      if (e.isDir != dirs || (!dirs && !e.isFile)) continue;
      const std::size_t cut = e.fsPath.rfind('/');
      const QString shown = shownName(cut == std::string::npos ? e.fsPath : e.fsPath.substr(cut + 1));
      if (!dirs && !matchers.empty()) {
        bool matched = false;
        for (const QRegularExpression& m : matchers) matched = matched || m.match(shown).hasMatch();
        if (!matched) continue;
      }
      auto* item = new QListWidgetItem(style()->standardIcon(dirs ? QStyle::SP_DirIcon : QStyle::SP_FileIcon),
                                       shown, list_);
      item->setData(FsPathRole, QByteArray::fromStdString(e.fsPath));
      item->setData(IsDirRole, dirs);
      all << shown;
    }
  }
  names_->setStringList(all);
}

void TFileDialog::activate(QListWidgetItem* item) {
  if (!item) return;
  if (item->data(IsDirRole).toBool()) {
    showFolder(withSlash(item->data(FsPathRole).toByteArray().toStdString()));
    return;
  }
  name_->setText(item->text());
  accept();
}

void TFileDialog::toParent() {
  std::string dir = fsDir_;
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  const std::size_t cut = dir.rfind('/');
  if (cut == std::string::npos) return;
  showFolder(dir.substr(0, cut + 1));
}

bool TFileDialog::eventFilter(QObject* watched, QEvent* event) {
  // Return on the list acts on its item alone, and on the name box takes the
  // name once, not through the default button too.
  if ((watched == list_ || watched == name_) && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      if (watched == name_)
        accept();
      else if (list_->currentItem())
        activate(list_->currentItem());
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TFileDialog::accept() {
  const QString typed = name_->text();
  if (typed.isEmpty()) return;
  const std::optional<AnsiString> given = DialogPathText(typed);
  if (!given) {
    ShowMessage(PathOutsideGbkText(typed), this);
    return;
  }
  AnsiString text = given->front() == '/' ? *given : folderText() + *given;
  // A folder is entered.
  if (path::dirExists(text)) {
    showFolder(withSlash(path::toFs(text)));
    name_->clear();
    return;
  }
  const AnsiString name = path::nameOf(text);
  if (!suffix_.isEmpty() && name.find('.') == std::string::npos &&
      (mode_ == QFileDialog::AcceptSave || !path::fileExists(text)))
    text += "." + gbk::fromQString(suffix_);
  if (mode_ == QFileDialog::AcceptSave) {
    if (confirmOverwrite_ && path::fileExists(text) &&
        QMessageBox::question(this, windowTitle(),
                              gbk::toQString(gbk::lit("“") + text + gbk::lit("”已经存在。\n要替换它吗？")),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
      return;
    fileName_ = text;
    QDialog::accept();
    return;
  }
  if (path::fileExists(text)) {
    fileName_ = text;
    QDialog::accept();
    return;
  }
  ShowMessage(gbk::lit("找不到文件“") + text + gbk::lit("”。"), this);
}

std::optional<AnsiString> DialogPathText(const QString& path) {
  if (!gbk::encodes(path)) return std::nullopt;
  return gbk::fromQString(path);
}

AnsiString PathOutsideGbkText(const QString& path) {
  AnsiString lacking;
  std::set<char32_t> named;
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
