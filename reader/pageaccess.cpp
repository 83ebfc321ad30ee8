#include "pageaccess.h"

#include <QDir>
#include <QFileInfo>

#include "fileattr.h"

namespace kv {
namespace {

// The real path of a file or folder (links resolved), or its cleaned absolute
// path when it does not exist; a link may never lead out of a folder.
QString realPath(const QString& path) {
  QFileInfo info(path);
  QString real = info.canonicalFilePath();
  return real.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : real;
}

}  // namespace

void FPageAccess::Clear() {
  std::lock_guard lock(mutex_);
  folders_.clear();
  files_.clear();
}

void FPageAccess::AllowFolder(const std::string& fsFolder) {
  if (fsFolder.empty()) return;
  QString real = realPath(QString::fromStdString(fsFolder));
  if (!real.endsWith('/')) real += '/';
  std::lock_guard lock(mutex_);
  folders_.push_back(real);
}

void FPageAccess::AllowFile(const std::string& fsPath) {
  if (fsPath.empty()) return;
  QString real = realPath(QString::fromStdString(fsPath));
  std::lock_guard lock(mutex_);
  files_.push_back(real);
}

bool FPageAccess::Allows(const QUrl& url) const {
  QString scheme = url.scheme().toLower();
  if (scheme == "about" || scheme == "data") return true;
  if (scheme != "file" || !url.host().isEmpty()) return false;
  QString local = url.toLocalFile();
  if (local.isEmpty()) return false;
  QString real = realPath(local);
  // The engine would wait in the opening of a pipe until someone writes to
  // it, and keep the program from ending.
  if (isSpecialFile(QFile::encodeName(real).toStdString())) return false;
  std::lock_guard lock(mutex_);
  for (const QString& f : files_)
    if (real == f) return true;
  for (const QString& d : folders_)
    if (real.startsWith(d)) return true;
  return false;
}

}  // namespace kv
