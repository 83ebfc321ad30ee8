#pragma once
// What the reader's window tests share.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <functional>

namespace rvtest {

// Runs the event loop until cond holds; false when it never did (a guard
// against a hang, not a measure of speed).
inline bool waitFor(const std::function<bool()>& cond) {
  QElapsedTimer t;
  t.start();
  while (!cond()) {
    if (t.elapsed() > 60000) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

}  // namespace rvtest
