// Whole-text search over a generated library (a tree of documents in GBK and
// in UTF-8) and title search over a large tree; prints MB/s next to a plain
// read of the same files.
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench_util.h"
#include "file.h"
#include "gbk.h"
#include "searchengine.h"
#include "toc.h"

using namespace kv;

namespace {

constexpr int kFolders = 8;
constexpr int kDocsPerFolder = 16;
constexpr std::size_t kDocBytes = 512 << 10;

void write(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A tree of kFolders folders of kDocsPerFolder documents each, their files
// holding body in the given form.
std::uint64_t makeLibrary(TocTree& tree, const std::string& dir, const std::string& body,
                          std::vector<std::string>& files) {
  std::uint64_t bytes = 0;
  for (int f = 0; f < kFolders; ++f) {
    auto folder = std::make_unique<FNode>();
    folder->NodeType = FNode::Folder;
    TocTreeNode* parent = tree.Add(nullptr, "folder", imgFolder, imgFolder, std::move(folder));
    for (int d = 0; d < kDocsPerFolder; ++d) {
      auto doc = std::make_unique<FNode>();
      doc->NodeType = FNode::Document;
      doc->Path = dir + "/" + std::to_string(f) + "-" + std::to_string(d) + ".txt";
      write(doc->Path, body);
      files.push_back(doc->Path);
      bytes += body.size();
      tree.Add(parent, gbk::lit("经卷") + std::to_string(d), imgDocument, imgDocument, std::move(doc));
    }
  }
  return bytes;
}

int walk(const TocTree& tree, const std::string& word, std::int32_t mode, std::int32_t encoding) {
  FSearchJob job{word, mode, &tree, encoding};
  FSearchEngine engine(job);
  std::atomic<bool> stop{false};
  int hits = 0;
  engine.WalkNodes(stop, [&](FNode*) { ++hits; });
  return hits;
}

}  // namespace

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / "kv-search-bench").string();
  std::filesystem::remove_all(dir);
  const std::string text = kvbench::scriptureText(kDocBytes, "");
  const std::string absent = gbk::lit("不在其中");
  const std::string present = gbk::lit("给孤独园");

  std::printf("%-12s %9s %11s %13s %13s %6s\n", "library", "MB", "read MB/s", "absent MB/s", "present MB/s",
              "ratio");
  struct Form {
    const char* name;
    std::string body;
    std::int32_t encoding;
  } forms[] = {{"GBK", text, encDefault}, {"UTF-8 BOM", "\xEF\xBB\xBF" + gbk::toUtf8(text), encDefault}};
  for (const Form& form : forms) {
    const std::string sub =
        dir + "/" + (form.encoding == encDefault && form.body[0] != '\xEF' ? "gbk" : "utf8");
    std::filesystem::create_directories(sub);
    TocTree tree;
    std::vector<std::string> files;
    const double mb = static_cast<double>(makeLibrary(tree, sub, form.body, files)) / (1 << 20);
    const double tRead = kvbench::bestOf(3, [&] {
      for (const std::string& f : files) (void)readWholeFile(f);
    });
    int missHits = 0, hitHits = 0;
    const double tAbsent =
        kvbench::bestOf(3, [&] { missHits = walk(tree, absent, smFullText, form.encoding); });
    const double tPresent =
        kvbench::bestOf(3, [&] { hitHits = walk(tree, present, smFullText, form.encoding); });
    if (missHits != 0 || hitHits != kFolders * kDocsPerFolder)
      std::printf("unexpected hits %d %d\n", missHits, hitHits);
    std::printf("%-12s %9.1f %11.0f %13.0f %13.0f %6.2f\n", form.name, mb, mb / tRead, mb / tAbsent,
                mb / tPresent, tRead / tAbsent);
  }

  // Titles only: a large tree, no files.
  TocTree big;
  for (int i = 0; i < 200000; ++i) {
    auto doc = std::make_unique<FNode>();
    doc->NodeType = FNode::Document;
    big.Add(nullptr, gbk::lit("大般若波罗蜜多经卷第") + std::to_string(i), imgDocument, imgDocument,
            std::move(doc));
  }
  int titleHits = 0;
  const double tTitles =
      kvbench::bestOf(5, [&] { titleHits = walk(big, gbk::lit("卷第1999"), smTitle, encDefault); });
  std::printf("titles: 200000 nodes in %.2f ms (%d hits)\n", tTitles * 1e3, titleHits);
  std::filesystem::remove_all(dir);
  return 0;
}
