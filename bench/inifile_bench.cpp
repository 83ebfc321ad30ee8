// Ini files: loading, lookups and writes of a settings file of a few
// thousand lines, and first the cost of loading files near the size limit
// (time and memory added), each in a process of its own.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_util.h"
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

// A file of `sections` sections of one key each, written as a dictionary
// description file of many small sections would be.
std::string sectionsFile(const std::string& path, int sections) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (int s = 0; s < sections; ++s) out << "[S" << s << "]\nk=v\n";
  return "S" + std::to_string(sections - 1);
}

// One section of key lines, `bytes` long.
std::string keyLinesFile(const std::string& path, std::size_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "[Zanpel]\r\n";
  std::size_t size = 10;
  int k = 0;
  while (true) {
    std::string line = "key" + std::to_string(k) + "=value " + std::to_string(k) + "\r\n";
    if (size + line.size() > bytes) break;
    out << line;
    size += line.size();
    ++k;
  }
  return "key" + std::to_string(k - 1);
}

double cpuSeconds() {
  rusage u{};
  ::getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Loads the file in a child process and prints the time of the load, of a
// few lookups and of one write, and the memory they added (peak resident
// set).
void measureLoad(const char* what, const std::string& path, const std::string& section,
                 const std::string& key) {
  const double mb = static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
  std::fflush(stdout);
  int fds[2];
  if (::pipe(fds) != 0) return;
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const double before = kvbench::residentMb();
    const double cpu0 = cpuSeconds();
    auto t0 = std::chrono::steady_clock::now();
    double load = 0, lookups = 0, cpu = 0, write = 0, loadPeak = 0;
    bool found = false;
    {
      kv::TIniFile ini(path);
      auto t1 = std::chrono::steady_clock::now();
      cpu = cpuSeconds() - cpu0;
      loadPeak = kvbench::peakMb();
      found = !ini.ReadString(section, key, "").empty() && !ini.ValueExists("none", "k");
      for (int i = 0; i < 1000; ++i) found &= !ini.ReadString(section, key, "").empty();
      auto t2 = std::chrono::steady_clock::now();
      load = std::chrono::duration<double>(t1 - t0).count();
      lookups = std::chrono::duration<double>(t2 - t1).count();
      // One change, which writes the whole file again.
      found &= ini.WriteString(section, "added", "1");
      write = std::chrono::duration<double>(std::chrono::steady_clock::now() - t2).count();
    }
    char line[300];
    int n = std::snprintf(line, sizeof line,
                          "%-20s %5.1f MB  load %6.3f s (cpu %6.3f s) added %6.1f MB  1000 lookups %7.3f ms  "
                          "one write %6.3f s, peak added %6.1f MB%s\n",
                          what, mb, load, cpu, loadPeak - before, lookups * 1000, write,
                          kvbench::peakMb() - before, found ? "" : "  (NOT FOUND)");
    if (::write(fds[1], line, static_cast<std::size_t>(n)) < 0) _exit(1);
    _exit(0);
  }
  ::close(fds[1]);
  char buf[512];
  ssize_t n;
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) std::fwrite(buf, 1, static_cast<std::size_t>(n), stdout);
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
}

void largeFiles() {
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("kv-ini-large-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  const std::string p = dir + "/large.ini";
  for (int sections : {1000000, 2000000, 4000000}) {
    std::string last = sectionsFile(p, sections);
    measureLoad((std::to_string(sections / 1000000) + "M one-key sections").c_str(), p, last, "K");
  }
  for (std::size_t mb : {16, 32, 63}) {
    std::string last = keyLinesFile(p, mb << 20);
    measureLoad((std::to_string(mb) + " MB of key lines").c_str(), p, "zanpel", last);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

// The large files first (--large-only: nothing else), then the benchmarks.
int main(int argc, char** argv) {
  bool largeOnly = false;
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--large-only") == 0) largeOnly = true;
  largeFiles();
  if (largeOnly) return 0;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
