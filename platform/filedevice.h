#pragma once
// An open file as a Qt device, for what Qt reads by itself (a page engine
// answering a request): it reads through the file, so it ends at the size
// measured when the file was opened, as every read of ours does.
#include <QIODevice>

#include "file.h"

namespace kv {

class TFileDevice : public QIODevice {
 public:
  // Opened for reading, positioned at the start.
  explicit TFileDevice(ReadFile file, QObject* parent = nullptr);

  bool isSequential() const override { return false; }
  qint64 size() const override;
  bool seek(qint64 pos) override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  ReadFile file_;
};

}  // namespace kv
