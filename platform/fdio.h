#pragma once
// Low-level descriptor steps that the file readers and writers share.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::fdio {

// Opens a regular file close-on-exec with flags (O_RDONLY, O_RDWR); the open
// does not block, so a FIFO or device in the path cannot hang us. -1 (errno
// set, EISDIR for what is not a regular file, EINVAL for a path with a NUL
// byte) on failure.
int openRegular(const std::string& fsPath, int flags);

// The path the descriptor's file has now, links and ".." resolved, as the
// kernel names it; empty when it cannot be told.
std::string realPathOf(int fd);

// The names in the folder open as dirFd (listed through a new descriptor of
// it, so dirFd may be an O_PATH one), without "." and ".."; nothing when it
// cannot be listed.
std::optional<std::vector<std::string>> namesIn(int dirFd);

// Writes all n bytes, at offset (>= 0) or at the position (< 0). Retries
// interrupted writes; false (errno set) on an error or a write that stalls.
bool writeAll(int fd, const char* p, std::size_t n, std::int64_t offset = -1);

// Why a write at the end of the file open as fd fails now, as an errno
// (EFBIG past the file-size limit, ENOSPC on a full disk); 0 when a block
// written there goes in. What it writes stays: only for a file about to be
// thrown away, to tell why it came out short.
int whyWritesFail(int fd);

// The mode a new file is made with (open with O_CREAT): the kernel takes
// the user's mask off, which leaves what the mask allows.
inline constexpr mode_t kNewFileMode = 0666;

// What the user's mask leaves of kNewFileMode: the mode of a new file.
mode_t newFileMode();

// Opens fsRel (a relative file-system path) below the folder dirFd with no
// link followed in any component and no way out of it (no "..", nothing
// absolute), close-on-exec and without blocking on a FIFO or device. flags
// as for open; mode only with O_CREAT. -1 (errno set; ELOOP or EXDEV when a
// link or a way out was refused, EWOULDBLOCK when another process holds a
// lease on the file, EINVAL for a NUL byte) on failure.
int openBeneath(int dirFd, const std::string& fsRel, int flags, mode_t mode = 0);
// openBeneath for a regular file, which is then left blocking as usual; -1
// (errno EISDIR) for anything else.
int openRegularBeneath(int dirFd, const std::string& fsRel, int flags);

}  // namespace kv::fdio
