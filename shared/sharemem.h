#pragma once
// TShareMem: a component over one named block of shared memory. The
// dictionary creates a small block and writes its window handle there; the
// reader and a second dictionary read it. The lock guards the copies
// between threads of one process only; processes share no lock.
#include <cstdint>
#include <mutex>

#include "gbk.h"
#include "sharedblock.h"

namespace kv {

enum EAccessMode : std::uint8_t { AM_READ = 0, AM_RDWR = 1 };

// Status codes of CreateShareMem and OpenShareMem.
enum {
  SM_OK = 0,
  SM_ERR_EXISTS = 1,  // CreateShareMem(1) found the block existing
  SM_ERR_CREATE = 2,
  SM_ERR_NAME = 3,  // ShareMemName is empty
  SM_ERR_SIZE = 4,  // ShareMemSize is 0 or less
  SM_ERR_MAP = 5,
  SM_ERR_OPEN = 6,  // no handle, and no block of that name to open
};

class TShareMem {
 public:
  TShareMem() = default;
  ~TShareMem();
  TShareMem(const TShareMem&) = delete;
  TShareMem& operator=(const TShareMem&) = delete;

  AnsiString ShareMemName;
  std::int32_t ShareMemSize = 0;
  EAccessMode AccessMode = AM_READ;

  bool ValidPara();
  // Creates the block, or with FailIfExists other than 1 takes the existing
  // one; maps no view. Releases whatever the component held before.
  int CreateShareMem(int FailIfExists);
  // Maps a view of the block created here, or of the block opened by name
  // when there is none. A view mapped before is released first.
  int OpenShareMem();
  // Copy Count bytes between Buffer and the view at Offset. False when no
  // view is mapped, the range does not lie inside the view, or (Write) the
  // view is read-only.
  bool Read(void* Buffer, std::int32_t Offset, std::int32_t Count);
  bool Write(const void* Buffer, std::int32_t Offset, std::int32_t Count);
  bool Lock();
  void UnLock();
  // Unmaps the view and closes the block; harmless when nothing is open.
  int CloseShareMem();

 private:
  int fail(int status) {
    status_ = status;
    return status;
  }
  bool inView(std::int32_t offset, std::int32_t count) const;

  int status_ = SM_OK;
  SharedBlock block_;
  // Recursive like the platform's critical section: a caller holding Lock
  // may still call Read and Write.
  std::recursive_mutex lock_;
};

}  // namespace kv
