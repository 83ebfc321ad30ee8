#pragma once
// Low-level descriptor steps that the file readers and writers share.
#include <cstdint>
#include <string>

namespace kv::fdio {

// Opens a regular file close-on-exec with flags (O_RDONLY, O_RDWR); the open
// does not block, so a FIFO or device in the path cannot hang us. -1 (errno
// set, EISDIR for what is not a regular file) on failure.
int openRegular(const std::string& fsPath, int flags);

// The path the descriptor's file has now, links and ".." resolved, as the
// kernel names it; empty when it cannot be told.
std::string realPathOf(int fd);

// Writes all n bytes, at offset (>= 0) or at the position (< 0). Retries
// interrupted writes; false (errno set) on an error or a write that stalls.
bool writeAll(int fd, const char* p, std::size_t n, std::int64_t offset = -1);

// Creates a temporary file beside fsPath (its name in tempPath), with the
// mode of an existing fsPath, else 0666 less the process's umask. -1 (errno set) on failure.
int createTempBeside(const std::string& fsPath, std::string& tempPath);

}  // namespace kv::fdio
