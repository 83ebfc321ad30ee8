#include "zd_fixture.h"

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

}  // namespace kvtest
