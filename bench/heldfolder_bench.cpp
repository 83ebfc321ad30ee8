// Look-ups of a batch of names in one folder of a held library, as a search
// or a page naming thousands of files makes them: names spelled as on disk,
// in another letter case (found through the folder's listing), and raw GBK
// names under a folder named in UTF-8. Prints the time per batch for folders
// of growing size: a linear cost doubles with the folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_util.h"
#include "file.h"
#include "gbk.h"
#include "heldfolder.h"
#include "paths.h"

using namespace kv;

namespace {

struct Library {
  std::string root;                                   // file-system path, ending with "/"
  std::vector<std::string> exact, otherCase, rawGbk;  // GBK texts below the library
};

Library make(const std::string& base, int files) {
  Library lib;
  lib.root = base + "/lib" + std::to_string(files) + "/";
  const std::string down = gbk::toUtf8(gbk::lit("下载"));
  std::filesystem::create_directories(lib.root + "Texts");
  std::filesystem::create_directories(lib.root + down);
  for (int i = 0; i < files; ++i) {
    const std::string n = std::to_string(i);
    std::ofstream(lib.root + "Texts/Juan" + n + ".TXT") << "x";
    std::ofstream(lib.root + down + "/" + gbk::lit("经卷") + n + ".txt") << "y";
    lib.exact.push_back("Texts/Juan" + n + ".TXT");
    lib.otherCase.push_back("texts/juan" + n + ".txt");
    lib.rawGbk.push_back(gbk::lit("下载/经卷") + n + ".txt");
  }
  return lib;
}

}  // namespace

int main() {
  const std::string base =
      std::filesystem::temp_directory_path().string() + "/kv-heldfolder-bench-" + std::to_string(::getpid());
  std::printf("%8s %-10s %12s %12s %14s\n", "files", "names", "held ms", "toFs ms", "toFs batch ms");
  for (int files : {2000, 4000, 8000, 16000}) {
    const Library lib = make(base, files);
    HeldFolderPtr held = HeldFolder::Open(path::fromFs(lib.root));
    const std::string text = path::fromFs(lib.root);
    struct Kind {
      const char* name;
      const std::vector<std::string>* names;
    } kinds[] = {{"exact", &lib.exact}, {"case", &lib.otherCase}, {"raw GBK", &lib.rawGbk}};
    for (const Kind& k : kinds) {
      int found = 0;
      const double heldS = kvbench::bestOf(3, [&] {
        for (const std::string& n : *k.names) found += held->OpenFile(n).isOpen();
      });
      // A path look-up on its own lists a folder each time a name needs it:
      // only the smallest folders are timed that way.
      double fsS = -1;
      if (files <= 4000)
        fsS = kvbench::bestOf(1, [&] {
          for (const std::string& n : *k.names) found += path::fileExists(text + n);
        });
      const double batchS = kvbench::bestOf(3, [&] {
        path::FolderCache batch;
        for (const std::string& n : *k.names) found += !path::toFs(text + n, batch).empty();
      });
      char single[32] = "-";
      if (fsS >= 0) std::snprintf(single, sizeof single, "%.1f", fsS * 1e3);
      std::printf("%8d %-10s %12.1f %12s %14.1f   (%d found)\n", files, k.name, heldS * 1e3, single,
                  batchS * 1e3, found);
    }
  }
  std::filesystem::remove_all(base);
  return 0;
}
