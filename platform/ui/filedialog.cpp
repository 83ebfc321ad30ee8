#include "filedialog.h"

#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <set>

#include "paths.h"
#include "showmessage.h"

namespace kv {

TFileDialog::TFileDialog(QWidget* parent, AcceptMode mode, const QString& caption, const QString& filter)
    : QFileDialog(parent, caption, QString(), filter) {
  setOption(DontUseNativeDialog);
  setAcceptMode(mode);
  // Qt's check for an existing file cannot see a name on disk in raw GBK;
  // accept() makes that check the program's way instead.
  setFileMode(AnyFile);
}

void TFileDialog::SelectPath(const AnsiString& gbkPath) {
  // The nearest folder Qt can show: one whose names on disk are UTF-8.
  std::string fsDir = path::toFs(path::dirOf(gbkPath));
  while (!fsDir.empty()) {
    const QString dir = QString::fromUtf8(fsDir);
    if (dir.toUtf8().toStdString() == fsDir && QFileInfo(dir).isDir()) {
      setDirectory(dir);
      break;
    }
    while (fsDir.size() > 1 && fsDir.back() == '/') fsDir.pop_back();
    const std::size_t cut = fsDir.rfind('/');
    fsDir = cut == std::string::npos ? std::string() : fsDir.substr(0, cut + 1);
  }
  selectFile(gbk::toQString(path::nameOf(gbkPath)));
}

void TFileDialog::accept() {
  const QStringList files = selectedFiles();
  if (files.isEmpty()) return QFileDialog::accept();
  const QString& file = files.front();
  const std::optional<AnsiString> text = DialogPathText(file);
  if (!text) {
    ShowMessage(PathOutsideGbkText(file), this);
    return;
  }
  if (acceptMode() == AcceptSave) {
    fileName_ = *text;
    QFileDialog::accept();
    return;
  }
  if (path::fileExists(*text)) {
    fileName_ = *text;
    QDialog::accept();
    return;
  }
  // A folder Qt can show is entered; anything else names no file.
  if (QFileInfo(file).isDir()) {
    QFileDialog::accept();
    return;
  }
  ShowMessage(gbk::lit("找不到文件“") + *text + gbk::lit("”。"), this);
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
