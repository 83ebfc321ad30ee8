// The dictionary store on arbitrary files: the input holds a key and the
// three data files. Every title and explanation must come back without a
// NUL and within its file, and every scan must hand out only records that
// exist, in rising order.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fzd.h"

namespace {

std::string workDir() {
  static const std::string dir = [] {
    // Memory-backed when there is such a folder: every input writes three files.
    std::string tmpl =
        ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/kv-dict-fuzz-XXXXXX" : "/tmp/kv-dict-fuzz-XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    return tmpl;
  }();
  return dir;
}

void put(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::size_t take(std::string_view& in, std::size_t n) {
  n = std::min(n, in.size());
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  if (in.size() < 5) return 0;
  const std::size_t keyLen = static_cast<unsigned char>(in[0]) % 8;
  const std::size_t idxLen = static_cast<unsigned char>(in[1]) | static_cast<unsigned char>(in[2]) << 8;
  const std::size_t titLen = static_cast<unsigned char>(in[3]) | static_cast<unsigned char>(in[4]) << 8;
  in.remove_prefix(5);
  const std::string key(in.substr(0, take(in, keyLen)));
  in.remove_prefix(key.size());
  const std::string_view idx = in.substr(0, take(in, idxLen));
  in.remove_prefix(idx.size());
  const std::string_view tit = in.substr(0, take(in, titLen));
  in.remove_prefix(tit.size());
  const std::string_view nr = in;

  const std::string dir = workDir();
  put(dir + "/d.idx", idx);
  put(dir + "/d.tit", tit);
  put(dir + "/d.nr", nr);
  kv::Fzd d(dir + "/d.idx", dir + "/d.tit", dir + "/d.nr");
  if (d.RecordCount() != static_cast<int>(idx.size() / kv::IndexRecordSize)) __builtin_trap();
  for (int i = -1; i <= d.RecordCount(); ++i) {
    const std::string t = d.GetTitle(i), e = d.GetExplanation(i);
    if (t.find('\0') != std::string::npos || t.size() > tit.size()) __builtin_trap();
    if (e.find('\0') != std::string::npos || e.size() > nr.size()) __builtin_trap();
  }
  for (std::uint8_t mode : {0, 1, 2, 3}) {
    for (bool fullText : {false, true}) {
      int prev = -1;
      for (int r = d.SearchFirst(key, mode, fullText); r >= 0; r = d.SearchNext()) {
        if (r <= prev || r >= d.RecordCount()) __builtin_trap();
        prev = r;
      }
    }
  }
  return 0;
}
