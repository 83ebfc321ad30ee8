#pragma once
// Second processes for tests that cross a process boundary: a child that
// talks in lines on its standard output, environment variables set for one
// test, and waiting for a file that a detached program writes.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace kvtest {

// Sets environment variables for the life of the object (children started
// meanwhile inherit them), then puts the old values back.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ScopedEnv(const char* name, const std::string& value) { set(name, value); }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second)
        ::setenv(it->first.c_str(), it->second->c_str(), 1);
      else
        ::unsetenv(it->first.c_str());
    }
  }
  void set(const char* name, const std::string& value) {
    const char* old = ::getenv(name);
    saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    ::setenv(name, value.c_str(), 1);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A child whose standard output the test reads line by line; killed (if
// still running) when the object goes.
class Child {
 public:
  Child(const std::string& program, const QStringList& args) {
    process_.setProgram(QString::fromStdString(program));
    process_.setArguments(args);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start();
    EXPECT_TRUE(process_.waitForStarted(30000));
    pid_ = process_.processId();
  }
  // A child still running is asked to end (SIGTERM), then killed.
  ~Child() {
    if (process_.state() != QProcess::NotRunning) {
      process_.closeWriteChannel();
      process_.terminate();
      if (!process_.waitForFinished(5000)) kill();
    }
  }
  // The next line of output; "" when the child ended without one.
  std::string line(int ms = 30000) {
    while (!process_.canReadLine()) {
      if (process_.state() == QProcess::NotRunning || !process_.waitForReadyRead(ms)) {
        if (process_.canReadLine()) break;
        return "";
      }
    }
    return process_.readLine().trimmed().toStdString();
  }
  // Whether the child ended within the time, and its exit code.
  std::optional<int> finished(int ms = 30000) {
    if (!process_.waitForFinished(ms) && process_.state() != QProcess::NotRunning) return std::nullopt;
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
  }
  void closeInput() { process_.closeWriteChannel(); }
  void kill() {
    process_.kill();  // SIGKILL: nothing of the child's runs any more
    process_.waitForFinished(30000);
  }
  // Also after the child ended.
  qint64 pid() const { return pid_; }
  QProcess& process() { return process_; }

 private:
  QProcess process_;
  qint64 pid_ = 0;
};

// Waits (handling events) until the file exists, then returns its bytes;
// nothing after limitMs. Writers make the file by renaming a finished one.
inline std::optional<std::string> waitForFile(const std::string& path, int limitMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!std::filesystem::exists(path)) {
    if (timer.elapsed() > limitMs) return std::nullopt;
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  return readBytes(path);
}

// Waits (handling events) until the file holds the text; false after
// limitMs.
inline bool waitForText(const std::string& path, const std::string& text, int limitMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (readBytes(path).find(text) == std::string::npos) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents();
    QThread::msleep(10);
  }
  return true;
}

// Runs the event loop until the condition holds or limitMs passed.
template <typename Cond>
bool spinUntil(Cond cond, int limitMs = 30000) {
  QElapsedTimer timer;
  timer.start();
  while (!cond()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return true;
}

}  // namespace kvtest
