// Import speed: a generated source of 50000 entries imported into an empty
// dictionary, next to a plain copy of
// the same bytes (read whole, written and synced once, as the import syncs
// at its end); and the export of the result.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "bench_util.h"
#include "file.h"
#include "fzd.h"
#include "gbk.h"
#include "writefile.h"
#include "zdexport.h"
#include "zdimport.h"

namespace {

// Each character is two bytes: a lead byte from 0xB0 to 0xD7 (0xB0 plus 0 to 39) and a trail byte
// from 0xA1 to 0xFE (0xA1 plus 0 to 93), both above 0x7F.
std::string chineseChar(std::mt19937& rng) {
  std::string s;
  s.push_back(static_cast<char>(0xB0 + rng() % 40));
  s.push_back(static_cast<char>(0xA1 + rng() % 94));
  return s;
}

// The fixed seed 7 gives the same source on every run, so timings compare across runs. Each entry
// is a <#BLOCK> title of 2 to 6 characters and a <#NR> explanation of 40 to 299 characters, each
// line ended by CR LF and the entry by a blank line.
std::string source(int entries) {
  std::mt19937 rng(7);
  std::string out;
  for (int i = 0; i < entries; ++i) {
    out += "<#BLOCK>";
    for (int c = 2 + static_cast<int>(rng() % 5); c > 0; --c) out += chineseChar(rng);
    out += "\r\n<#NR>";
    for (int c = 40 + static_cast<int>(rng() % 260); c > 0; --c) out += chineseChar(rng);
    out += "\r\n\r\n";
  }
  return out + "<#BLOCK><#NR>";
}

// Deletes and recreates the three files of dictionary "d", so every timed import starts from an
// empty dictionary rather than adding to the previous run's entries.
void emptyDictionary(const std::string& dir) {
  for (const char* ext : {".idx", ".tit", ".nr"}) {
    std::filesystem::remove(dir + "/d" + ext);
    kv::createNewFile(dir + "/d" + ext);
  }
}

}  // namespace

int main() {
  const int kEntries = 50000;
  std::string dir =
      (std::filesystem::temp_directory_path() / ("kv-import-bench-" + std::to_string(getpid()))).string();
  std::filesystem::create_directories(dir);
  const std::string src = source(kEntries);
  kv::writeFileAtomic(dir + "/source.txt", src);
  const double mb = static_cast<double>(src.size()) / (1 << 20);

  // The baseline moves the same bytes through readWholeFile and writeFileAtomic, best of 3 runs.
  double copy = kvbench::bestOf(3, [&] {
    kv::FileData d = kv::readWholeFile(dir + "/source.txt");
    kv::writeFileAtomic(dir + "/copy.txt", d.bytes);
  });

  kv::ImportResult r;
  // Emptying the dictionary sits inside the timed lambda, so its cost is counted with the import;
  // r keeps the result of the last of the 3 runs.
  double import = kvbench::bestOf(3, [&] {
    emptyDictionary(dir);
    r = kv::ImportEntries(kv::ImportTarget{dir + "/d.idx", dir + "/d.tit", dir + "/d.nr", dir + "/"},
                          dir + "/source.txt", kv::ImportOptions());
  });

  // Opened once after timing, on the dictionary the last import left, so the export reads what was
  // just imported.
  kv::Fzd dict(dir + "/d.idx", dir + "/d.tit", dir + "/d.nr");
  double exportSecs = kvbench::bestOf(3, [&] { kv::ExportFile(dict, dir + "/out.txt"); });

  std::printf("source: %d entries, %.1f MB\n", kEntries, mb);
  std::printf("plain copy:  %8.1f ms  %10.0f entries/s  %7.1f MB/s\n", copy * 1e3, kEntries / copy,
              mb / copy);
  std::printf("import:      %8.1f ms  %10.0f entries/s  %7.1f MB/s  (%d entries, %d records)\n", import * 1e3,
              r.Entries / import, mb / import, r.Entries, r.Records);
  std::printf("export:      %8.1f ms  %10.0f records/s\n", exportSecs * 1e3, dict.RecordCount() / exportSecs);
  std::filesystem::remove_all(dir);
  // Exits with 1 when the import counted a different number of entries than were generated.
  return r.Entries == kEntries ? 0 : 1;
}
