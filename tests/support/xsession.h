#pragma once
// A display of the test's own with a real window manager, for programs run
// as a user runs them: the X server picks a free display number itself, and
// programs started while this lives show on it.
#include <QImage>
#include <QProcess>
#include <QStringList>
#include <memory>
#include <string>

#include "child_process.h"

namespace kvtest {

class XSession {
 public:
  XSession() {
    server_ = std::make_unique<Child>(
        "Xvfb", QStringList{"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    const std::string number = server_->line();
    if (number.empty()) return;
    display_ = ":" + number;
    env_.set("DISPLAY", display_);
    manager_ = std::make_unique<Child>("openbox", QStringList{});
    // The manager is up once it names the current desktop.
    ready_ = spinUntil([&] { return xdotool({"get_desktop"}).has_value(); });
  }
  bool ok() const { return ready_; }
  const std::string& display() const { return display_; }

  // xdotool's output, or nothing when it failed.
  std::optional<std::string> xdotool(const QStringList& args) const {
    QProcess p;
    p.setProcessChannelMode(QProcess::SeparateChannels);
    p.setStandardErrorFile(QProcess::nullDevice());
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
      return std::nullopt;
    return p.readAllStandardOutput().trimmed().toStdString();
  }
  // The first visible window of the process, or "".
  std::string windowOf(qint64 pid) const {
    const auto found = xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)});
    return found ? found->substr(0, found->find('\n')) : std::string();
  }
  // What the screen shows.
  QImage screenshot() const {
    QProcess p;
    p.start(QStringLiteral("import"), {"-window", "root", "png:-"});
    if (!p.waitForFinished(30000)) return QImage();
    return QImage::fromData(p.readAllStandardOutput(), "PNG");
  }

 private:
  std::unique_ptr<Child> server_, manager_;
  ScopedEnv env_;
  std::string display_;
  bool ready_ = false;
};

}  // namespace kvtest
