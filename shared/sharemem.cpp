/*
 * Wraps one named shared-memory block. CreateShareMem makes or takes the block, OpenShareMem maps
 * a view of it, and Read and Write copy bytes through that view. Each of these calls holds the
 * same recursive mutex while it works. Failure codes are also kept in status_.
 */
#include "sharemem.h"

#include <cstring>

namespace kv {

TShareMem::~TShareMem() {
  // Close while the lock still exists: another thread may be inside Read.
  CloseShareMem();
}

bool TShareMem::ValidPara() {
  if (ShareMemName.empty()) {
    status_ = SM_ERR_NAME;
    return false;
  }
  if (ShareMemSize <= 0) {
    status_ = SM_ERR_SIZE;
    return false;
  }
  return true;
}

int TShareMem::CreateShareMem(int FailIfExists) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The previous block is closed even when the new parameters turn out invalid.
  block_.close();
  if (!ValidPara()) return status_;
  // Only 1 makes an existing block an error; 0 or any other value reuses it.
  bool keepExisting = FailIfExists != 1;
  switch (block_.create(ShareMemName, static_cast<std::size_t>(ShareMemSize), keepExisting)) {
    case SharedBlock::Status::Ok:
      return SM_OK;
    case SharedBlock::Status::Exists:
      return keepExisting ? SM_OK : fail(SM_ERR_EXISTS);
    default:
      return fail(SM_ERR_CREATE);
  }
}

int TShareMem::OpenShareMem() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (block_.isMapped()) {
    // Opened before: a block we did not create is looked up by name again,
    // so a reader never keeps a view of a block whose creator has gone.
    if (block_.isOwner()) {
      // The creator keeps its block open and only drops the view.
      block_.unmap();
    } else {
      block_.close();
    }
  }
  if (!block_.isOpen() && block_.open(ShareMemName) != SharedBlock::Status::Ok) return fail(SM_ERR_OPEN);
  // The view is writable only in AM_RDWR. A failed map closes the block.
  if (!block_.map(AccessMode == AM_RDWR)) {
    block_.close();
    return fail(SM_ERR_MAP);
  }
  return SM_OK;
}

bool TShareMem::inView(std::int32_t offset, std::int32_t count) const {
  // The sum is taken in 64 bits, so an offset near INT32_MAX plus a count cannot wrap.
  return offset >= 0 && count >= 0 &&
         static_cast<std::uint64_t>(offset) + static_cast<std::uint64_t>(count) <= block_.size();
}

bool TShareMem::Read(void* Buffer, std::int32_t Offset, std::int32_t Count) {
  if (!Lock()) return false;
  // A null buffer is accepted only for Count 0, which copies nothing and returns true.
  bool ok = block_.isMapped() && inView(Offset, Count) && (Buffer || Count == 0);
  if (ok && Count > 0) std::memcpy(Buffer, block_.data() + Offset, static_cast<std::size_t>(Count));
  UnLock();
  return ok;
}

bool TShareMem::Write(const void* Buffer, std::int32_t Offset, std::int32_t Count) {
  if (!Lock()) return false;
  bool ok = block_.isMapped() && block_.isWritable() && inView(Offset, Count) && (Buffer || Count == 0);
  if (ok && Count > 0) std::memcpy(block_.data() + Offset, Buffer, static_cast<std::size_t>(Count));
  UnLock();
  return ok;
}

bool TShareMem::Lock() {
  try {
    lock_.lock();
    return true;
  } catch (...) {
    return false;
  }
}

void TShareMem::UnLock() {
  lock_.unlock();
}

int TShareMem::CloseShareMem() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  block_.close();
  return 0;
}

}  // namespace kv
