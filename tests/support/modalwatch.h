#pragma once
// Dialogs shown modally in a test: a watch acts on the first one of a type
// that comes up, from inside its event loop.
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>

namespace kvtest {

// Runs fn once on the first modal dialog of type T that comes up while the
// watch lives.
template <typename T>
class OnModal {
 public:
  explicit OnModal(std::function<void(T*)> fn) : fn_(std::move(fn)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      if (auto* d = qobject_cast<T*>(QApplication::activeModalWidget())) {
        timer_.stop();
        fn_(d);
      }
    });
    timer_.start(5);
  }

 private:
  std::function<void(T*)> fn_;
  QTimer timer_;
};

// Runs fn on every modal dialog of type T that comes up while the watch
// lives, once each: for a run that shows several, one inside another.
template <typename T>
class OnEachModal {
 public:
  explicit OnEachModal(std::function<void(T*)> fn) : fn_(std::move(fn)) {
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* d = qobject_cast<T*>(QApplication::activeModalWidget());
      if (!d || d == last_) return;
      last_ = d;
      fn_(d);
    });
    timer_.start(5);
  }

 private:
  std::function<void(T*)> fn_;
  QPointer<T> last_;
  QTimer timer_;
};

// Closes whatever modal dialog comes up and counts it: for actions that
// must show none.
struct NoDialog {
  int shown = 0;
  OnModal<QDialog> watch{[this](QDialog* d) {
    ++shown;
    d->reject();
  }};
};

}  // namespace kvtest
