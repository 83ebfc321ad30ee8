// Ini files of a few thousand lines: loading, lookups and writes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "inifile.h"

namespace {

struct BenchFile {
  std::string path;
  BenchFile(int sections, int keys) {
    path = (std::filesystem::temp_directory_path() / ("kv-ini-bench-" + std::to_string(getpid()) + ".ini"))
               .string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int s = 0; s < sections; ++s) {
      out << "[Section" << s << "]\r\n";
      for (int k = 0; k < keys; ++k) out << "Key" << k << "=value " << s << " " << k << "\r\n";
      out << "\r\n";
    }
  }
  ~BenchFile() { std::filesystem::remove(path); }
};

void BM_Load(benchmark::State& state) {
  BenchFile f(50, 100);
  for (auto _ : state) {
    kv::TIniFile ini(f.path);
    benchmark::DoNotOptimize(ini.SectionExists("Section1"));
  }
}
BENCHMARK(BM_Load)->Unit(benchmark::kMicrosecond);

void BM_ReadString(benchmark::State& state) {
  BenchFile f(50, 100);
  kv::TIniFile ini(f.path);
  int i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ini.ReadString("SECTION" + std::to_string(i % 50), "key" + std::to_string(i % 100), ""));
    ++i;
  }
}
BENCHMARK(BM_ReadString);

// Each write replaces the file (including its fsync).
void BM_WriteString(benchmark::State& state) {
  BenchFile f(50, 100);
  kv::TIniFile ini(f.path);
  int i = 0;
  for (auto _ : state) ini.WriteString("Section25", "Key" + std::to_string(i++ % 100), "new");
}
BENCHMARK(BM_WriteString)->Unit(benchmark::kMicrosecond);

void BM_BatchedWrites(benchmark::State& state) {
  BenchFile f(50, 100);
  kv::TIniFile ini(f.path);
  for (auto _ : state) {
    ini.BeginUpdate();
    for (int i = 0; i < 1000; ++i)
      ini.WriteString("Section" + std::to_string(i % 50), "New" + std::to_string(i), "x");
    ini.EndUpdate();
  }
}
BENCHMARK(BM_BatchedWrites)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
