// Opening a dictionary whose titles file is 2 GB long but sparse (no bytes
// on disk): a few real titles at its start, in its middle and at its end.
// Prints the time to open and the resident memory added (now and at its
// peak), next to a dictionary of the same titles in a small file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "file.h"
#include "fzd.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using kvbench::peakMb;
using kvbench::residentMb;

// Titles at the given offsets of a titles file of the given length.
void writeDictionary(const std::string& stem, std::int64_t length,
                     const std::vector<std::pair<std::int64_t, std::string>>& titles) {
  std::string idx;
  for (const auto& [offset, title] : titles)
    idx += kv::EncodeIndexRecord(
        {static_cast<std::int32_t>(offset), static_cast<std::uint16_t>(title.size()), 0, 1});
  kv::writeFileAtomic(stem + ".idx", idx);
  kv::writeFileAtomic(stem + ".nr", std::string("x\0", 2));
  const int fd = ::open((stem + ".tit").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::ftruncate(fd, length) != 0) std::perror("titles");
  for (const auto& [offset, title] : titles) {
    const std::string bytes = title + '\0';
    if (::pwrite(fd, bytes.data(), bytes.size(), offset) != static_cast<ssize_t>(bytes.size()))
      std::perror("pwrite");
  }
  ::close(fd);
}

void openAndReport(const char* what, const std::string& stem, int records) {
  const double before = residentMb(), peakBefore = peakMb();
  const auto t0 = Clock::now();
  kv::Fzd d(stem + ".idx", stem + ".tit", stem + ".nr");
  const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
  bool right = d.Opened() && d.RecordCount() == records;
  for (int i = 0; i < d.RecordCount(); ++i) right = right && d.GetTitle(i) == "title" + std::to_string(i);
  std::printf("%s: open %8.1f ms, +%.1f MB resident, peak +%.1f MB, titles %s\n", what, ms,
              residentMb() - before, peakMb() - peakBefore, right ? "right" : "WRONG");
}

}  // namespace

int main() {
  const std::string root =
      (fs::temp_directory_path() / ("kv-titles-bench-" + std::to_string(::getpid()))).string();
  fs::create_directories(root);
  const std::int64_t big = std::int64_t(2) << 30;
  std::vector<std::pair<std::int64_t, std::string>> sparse, dense;
  const std::int64_t offsets[] = {0, 7, big / 2, big - (std::int64_t(1) << 20), big - 7};
  std::int64_t at = 0;
  for (std::size_t i = 0; i < std::size(offsets); ++i) {
    sparse.emplace_back(offsets[i], "title" + std::to_string(i));
    dense.emplace_back(at, "title" + std::to_string(i));
    at += static_cast<std::int64_t>(dense.back().second.size()) + 1;
  }
  writeDictionary(root + "/small", at, dense);
  writeDictionary(root + "/sparse", big - 1, sparse);
  struct stat st {};
  ::stat((root + "/sparse.tit").c_str(), &st);
  std::printf("sparse titles file of %lld bytes, %lld KB of them on disk\n",
              static_cast<long long>(st.st_size), static_cast<long long>(st.st_blocks) / 2);
  openAndReport("small titles file        ", root + "/small", static_cast<int>(dense.size()));
  openAndReport("2 GB sparse titles file  ", root + "/sparse", static_cast<int>(sparse.size()));
  fs::remove_all(root);
  return 0;
}
