#pragma once
// What the dictionary's window tests share: the texts of the text table as
// the widgets show them, message boxes collected instead of shown, and the
// data files of a small dictionary.
#include <QString>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fzd.h"
#include "gbk.h"
#include "showmessage.h"
#include "test_support.h"
#include "uitexts.h"

namespace zdtest {

inline QString ui(int index) {
  return kv::gbk::toQString(kv::GetUiText(index));
}

// Collects message boxes instead of showing them.
class Messages {
 public:
  Messages() {
    old_ = kv::SetMessageHandler([this](const kv::AnsiString& text) { texts.push_back(text); });
  }
  ~Messages() { kv::SetMessageHandler(old_); }
  std::vector<kv::AnsiString> texts;

 private:
  kv::MessageHandler old_;
};

// The index, title and entry files of dictionary `name` in dir (which must
// exist), one record a (title, entry) pair.
inline void writeDictionaryData(const std::string& dir, const std::string& name,
                                const std::vector<std::pair<std::string, std::string>>& entries) {
  std::string idx, tit, nr;
  for (const auto& [t, e] : entries) {
    kv::IndexRecord r;
    r.TitleOffset = static_cast<std::int32_t>(tit.size());
    r.TitleLength = static_cast<std::uint16_t>(t.size());
    r.NrOffset = static_cast<std::int32_t>(nr.size());
    r.NrLength = static_cast<std::uint16_t>(e.size());
    idx += kv::EncodeIndexRecord(r);
    tit += t + '\0';
    nr += e + '\0';
  }
  kvtest::writeBytes(dir + "/" + name + ".idx", idx);
  kvtest::writeBytes(dir + "/" + name + ".tit", tit);
  kvtest::writeBytes(dir + "/" + name + ".nr", nr);
}

}  // namespace zdtest
