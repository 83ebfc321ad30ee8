// Loads a "qz.ini" of 64 MB (the largest read) as the reader does at start,
// pumping the event loop, and prints the time next to a load without pumping.
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_util.h"
#include "qzclass.h"
#include "qzini.h"

using namespace kv;

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("kv-qzini-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // 100,000 keys, then the same keys over and over (the first line of a key
  // wins), until the file holds 64 MB.
  std::string text;
  const std::size_t size = std::size_t(64) << 20;
  text.reserve(size + 64);
  for (int i = 0; text.size() < size; i = (i + 1) % 100000)
    text += "Q" + std::to_string(i) + "=q" + std::to_string(i) + ".gif\r\n";
  text.resize(size);
  std::ofstream(dir / "qz.ini", std::ios::binary)
      .write(text.data(), static_cast<std::streamsize>(text.size()));

  FQzClass table;
  table.Dir = dir.string() + "/";
  int pumps = 0;
  double pumped = kvbench::bestOf(3, [&] {
    pumps = 0;
    LoadIni(table, [&] {
      ++pumps;
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    });
  });
  double plain = kvbench::bestOf(3, [&] { LoadIni(table); });
  std::printf("qz.ini %.0f MB, %zu items\n", text.size() / 1048576.0, table.Items().size());
  std::printf("load, pumping events  %8.1f ms  (%d pumps)\n", pumped * 1e3, pumps);
  std::printf("load, no pumping      %8.1f ms  (ratio %.2fx)\n", plain * 1e3, pumped / plain);
  std::filesystem::remove_all(dir);
  return 0;
}
