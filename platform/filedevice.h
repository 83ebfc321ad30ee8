#pragma once
// An open file as a Qt device, for what Qt reads by itself (a page engine
// answering a request): it reads through the file, so it ends at the size
// measured when the file was opened, as every read of ours does; a file cut
// shorter meanwhile ends where a read meets its real end, so that whoever
// waits for the rest learns that there is none.
#include <QIODevice>
#include <atomic>

#include "file.h"

namespace kv {

class TFileDevice : public QIODevice {
 public:
  // Opened for reading, positioned at the start.
  explicit TFileDevice(ReadFile file, QObject* parent = nullptr);

  bool isSequential() const override { return false; }
  // The size measured at the opening, or less where a read found the file
  // ending sooner.
  qint64 size() const override;
  bool seek(qint64 pos) override;

  // For tests that change a file while the engine reads it: when set,
  // called on the reading thread after every read of every device, with
  // the file and what the read gave.
  using ReadHook = void (*)(const ReadFile& file, qint64 got);
  static void SetReadHook(ReadHook hook);

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  ReadFile file_;
  // Asked by the reading side and by whoever looks at the size.
  std::atomic<qint64> end_;
};

}  // namespace kv
