// Reading a table of contents of several thousand documents, as the tree
// pane does: every document present, every one missing from the disk, and
// the same below a folder named in another letter case. Prints the time of
// one reading and the time per document.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_util.h"
#include "gbk.h"
#include "paths.h"
#include "toc.h"

using namespace kv;

namespace {

constexpr int kDocs = 3000;

void write(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A library folder holding a toc.xml of kDocs items in folder "juan" (named
// on disk as diskSub); the documents are written only when present.
std::string makeLibrary(const std::string& base, const std::string& name, const std::string& diskSub,
                        bool present) {
  const std::string lib = base + "/" + name + "/";
  std::filesystem::create_directories(lib + diskSub);
  std::string toc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOC NAME=\"bench\">\n<DIR NAME=\"d\" DIRNAME=\"juan\">\n";
  for (int i = 0; i < kDocs; ++i) {
    const std::string file = "doc" + std::to_string(i) + ".txt";
    toc += "<ITEM FILE=\"" + file + "\">" + std::to_string(i) + "</ITEM>\n";
    if (present) write(lib + diskSub + "/" + file, "text\r\n");
  }
  write(lib + "toc.xml", toc + "</DIR>\n</TOC>\n");
  return path::fromFs(lib);
}

}  // namespace

int main() {
  const std::string base = std::filesystem::temp_directory_path() / ("kv-toc-bench-" + std::to_string(::getpid()));
  struct Row {
    const char* what;
    std::string library;
  } rows[] = {
      {"documents present", makeLibrary(base, "present", "juan", true)},
      {"documents missing", makeLibrary(base, "missing", "juan", false)},
      {"documents missing, folder in another case", makeLibrary(base, "othercase", "Juan", false)},
  };
  std::printf("toc of %d documents in one folder (best of 7)\n", kDocs);
  for (const Row& row : rows) {
    std::size_t nodes = 0;
    const double s = kvbench::bestOf(7, [&] {
      TocTree tree;
      FTocReader reader(tree);
      reader.ReadTocDirectory(nullptr, row.library);
      nodes = 0;
      tree.ForEach([&](TocTreeNode&) { ++nodes; });
    });
    std::printf("  %-44s %8.2f ms  %6.2f us/document  (%zu nodes)\n", row.what, s * 1e3, s * 1e6 / kDocs, nodes);
    std::fflush(stdout);
  }
  std::filesystem::remove_all(base);
  return 0;
}
