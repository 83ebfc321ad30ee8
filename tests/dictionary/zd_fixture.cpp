/*
 * Builds on-disk test data. writeDictionary packs entries into three files: an index of encoded
 * records, plus title and explanation files of NUL-terminated texts. Each record gives the offset
 * and length of its two texts. zeroJournal produces journal text for the given files, with all
 * header lines first and then one progress line per file, both taken from each file's current
 * state on disk.
 */
#include "zd_fixture.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "filedigest.h"
#include "fzd.h"

namespace kvtest {

// Only the low 16 bits of each length are kept by the casts, while offsets pass through as int.
std::string indexRecord(int titleOffset, int titleLength, int nrOffset, int nrLength) {
  kv::IndexRecord r;
  r.TitleOffset = titleOffset;
  r.TitleLength = static_cast<std::uint16_t>(titleLength);
  r.NrOffset = nrOffset;
  r.NrLength = static_cast<std::uint16_t>(nrLength);
  return kv::EncodeIndexRecord(r);
}

DictFiles writeDictionary(const std::string& dir, const std::string& name, const Entries& entries) {
  DictFiles f{dir + "/" + name + ".idx", dir + "/" + name + ".tit", dir + "/" + name + ".nr"};
  std::string idx, tit, nr;
  // Offsets are the buffer sizes before the entry is appended. With entries ("ab","x") then
  // ("c","yz"), the second record gets title offset 3 and explanation offset 2: each NUL is
  // counted in later offsets but never in a length.
  for (const auto& [title, expl] : entries) {
    idx += indexRecord(static_cast<int>(tit.size()), static_cast<int>(title.size()),
                       static_cast<int>(nr.size()), static_cast<int>(expl.size()));
    tit += title;
    tit.push_back('\0');
    nr += expl;
    nr.push_back('\0');
  }
  writeBytes(f.idx, idx);
  writeBytes(f.tit, tit);
  writeBytes(f.nr, nr);
  return f;
}

std::string zeroJournal(const std::vector<std::string>& files) {
  // The digest of no bytes: what a journal says of a file that was empty.
  const std::string emptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  // Header lines are built in j and progress lines in progress, so all header lines come before
  // any progress line.
  std::string j = "ZanpelImport 3\r\n", progress;
  for (const std::string& f : files) {
    struct stat st {};
    EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
    // Each header line gives a zero length, the file's inode number from stat, and the empty
    // digest.
    j += "0 " + std::to_string(st.st_ino) + " " + emptyDigest + "\r\n";
    // As an import that wrote every byte there leaves it.
    const int fd = ::open(f.c_str(), O_RDONLY);
    const std::int64_t size = st.st_size;
    // The digest covers at most the last 64 KiB. For a 100000-byte file the range is 34464 to
    // 100000; a file under 64 KiB starts at 0.
    const std::string tail = kv::DigestOfRange(fd, std::max<std::int64_t>(0, size - 64 * 1024), size);
    if (fd >= 0) ::close(fd);
    char sizeText[24];
    // The size is printed as 19 zero-padded digits (1234 becomes 0000000000000001234) and appears
    // twice on the progress line.
    std::snprintf(sizeText, sizeof sizeText, "%019lld", static_cast<long long>(size));
    // An empty file gets the empty digest in place of the range digest, and each progress line
    // ends with 64 dashes.
    progress += std::string(sizeText) + " " + (size ? tail : emptyDigest) + " " + sizeText + " " +
                std::string(64, '-') + "\r\n";
  }
  return j + progress;
}

}  // namespace kvtest
