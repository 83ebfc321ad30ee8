#include "startprocess.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include "paths.h"

namespace kv {

bool DetachedProcessStarter::StartDetached(const AnsiString& program,
                                           const std::vector<AnsiString>& arguments) {
  if (program.empty()) return false;
  QStringList args;
  for (const AnsiString& a : arguments) {
    // argv cannot hold a NUL: the text ends there, as it would on a
    // command line.
    args << gbk::toQString(std::string_view(a).substr(0, a.find('\0')));
  }
  QString exe = QFile::decodeName(QByteArray::fromStdString(path::toFs(program)));
  return QProcess::startDetached(exe, args);
}

}  // namespace kv
