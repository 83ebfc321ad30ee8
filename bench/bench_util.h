#pragma once
// Helpers shared by the timed benchmark programs.
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "gbk.h"

namespace kvbench {

// The best of several runs, in seconds: the least disturbed figure.
template <class F>
double bestOf(int runs, F&& f) {
  double best = 1e9;
  for (int i = 0; i < runs; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

// Resident memory now, and the process's peak so far, in MB.
inline double residentMb() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
inline double peakMb() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Chinese prose of at least `bytes` GBK bytes, each line carrying `markup`
// between its two halves and ending in CR LF.
inline std::string scriptureText(std::size_t bytes, const std::string& markup) {
  std::string line = kv::gbk::lit("如是我闻一时佛在舍卫国祇树给孤独园与大比丘众千二百五十人俱") + markup.substr(0, markup.find('|')) +
                     kv::gbk::lit("皆是大阿罗汉众所知识") +
                     (markup.find('|') == std::string::npos ? std::string() : markup.substr(markup.find('|') + 1)) +
                     "\r\n";
  std::string out;
  while (out.size() < bytes) out += line;
  return out;
}

}  // namespace kvbench
