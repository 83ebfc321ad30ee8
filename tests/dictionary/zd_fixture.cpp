#include "zd_fixture.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "fzd.h"

namespace kvtest {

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
  std::string j = "ZanpelImport 2\r\n";
  for (const std::string& f : files) {
    struct stat st {};
    EXPECT_EQ(::stat(f.c_str(), &st), 0) << f;
    j += "0 " + std::to_string(st.st_ino) + " " + emptyDigest + "\r\n";
  }
  return j;
}

}  // namespace kvtest
