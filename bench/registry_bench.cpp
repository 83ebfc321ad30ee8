// A key file of 128,000 values (a damaged or hand-edited one): the first
// read, a read of the unchanged file, a write, and the dictionary's whole
// settings load at start (about twenty reads and writes).
// Usage: registry_bench [values]
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_util.h"
#include "registry.h"
#include "zdsettings.h"

int main(int argc, char** argv) {
  // Line buffering makes each result line appear as soon as it is printed, even when output goes
  // to a pipe, before the slower steps that follow.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  // A non-numeric argument makes atoi return 0, so the file then holds only the FontSize line.
  const int count = argc > 1 ? std::atoi(argv[1]) : 128000;
  const std::string root =
      (std::filesystem::temp_directory_path() / ("kv-registry-bench-" + std::to_string(::getpid()))).string();
  {
    // Writing one value makes the registry create its key file under root, which the loop below
    // then finds by its ".reg" extension.
    kv::TRegistry reg(root);
    if (!reg.OpenKey(kv::kZanpelKey, true) || !reg.WriteInteger("FontSize", 12)) {
      std::fprintf(stderr, "cannot write the key under %s\n", root.c_str());
      return 1;
    }
  }
  std::string file;
  for (const auto& e : std::filesystem::recursive_directory_iterator(root))
    if (e.is_regular_file() && e.path().extension() == ".reg") file = e.path().string();
  {
    // Values alternate between integers and strings, and FontSize comes last, so reading it must
    // pass every other value. For example, count 2 gives "I\tValue0\t0", "S\tName1\ttext 1", then
    // "I\tFontSize\t12", which is reported as 3 values.
    std::string bytes = "KVREG 1\n";
    for (int i = 0; i < count; ++i)
      bytes += (i % 2 ? "S\tName" : "I\tValue") + std::to_string(i) + "\t" +
               (i % 2 ? "text " + std::to_string(i) : std::to_string(i)) + "\n";
    bytes += "I\tFontSize\t12\n";
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    std::printf("key file: %d values, %.1f MB\n", count + 1, static_cast<double>(bytes.size()) / 1e6);
  }

  // A fresh object created after the rewrite, so its first read has to parse the large file.
  kv::TRegistry reg(root);
  reg.OpenKey(kv::kZanpelKey, false);
  rusage before{}, after{};
  ::getrusage(RUSAGE_SELF, &before);
  double first = kvbench::bestOf(1, [&] {
    if (reg.ReadInteger("FontSize") != 12) std::fprintf(stderr, "wrong value\n");
  });
  ::getrusage(RUSAGE_SELF, &after);
  // Differences are taken field by field, so a negative microsecond part is offset by the seconds.
  // From 1 s 900000 µs to 2 s 100000 µs gives 1000 − 800 = 200 ms.
  auto ms = [](const timeval& a, const timeval& b) {
    return static_cast<double>(b.tv_sec - a.tv_sec) * 1e3 + static_cast<double>(b.tv_usec - a.tv_usec) / 1e3;
  };
  std::printf("first read: %.1f ms (processor: %.1f ms user, %.1f ms system, %ld page faults)\n", first * 1e3,
              ms(before.ru_utime, after.ru_utime), ms(before.ru_stime, after.ru_stime),
              after.ru_minflt - before.ru_minflt);
  // The memory is the process's now: what reading the file itself costs.
  double other = kvbench::bestOf(3, [&] {
    // Each run builds a new object, so every run repeats a first read.
    kv::TRegistry fresh(root);
    fresh.OpenKey(kv::kZanpelKey, false);
    (void)fresh.ReadInteger("FontSize");
  });
  std::printf("first read by another registry object: %.1f ms\n", other * 1e3);
  double again = kvbench::bestOf(5, [&] { (void)reg.ReadInteger("Value0"); });
  std::printf("read of the unchanged file: %.3f ms\n", again * 1e3);
  // After the first run, each write stores the value it already holds.
  double write = kvbench::bestOf(3, [&] { reg.WriteInteger("FontSize", 13); });
  std::printf("one write: %.1f ms\n", write * 1e3);
  double start = kvbench::bestOf(1, [&] {
    kv::ZdSettings settings(root);
    settings.LoadSettings("/opt/Zanpel/Zanpel");
  });
  std::printf("dictionary settings load at start: %.1f ms\n", start * 1e3);
  std::printf("peak memory: %.0f MB\n", kvbench::peakMb());
  std::filesystem::remove_all(root);
  return 0;
}
