// Whole-text search over a generated library (a tree of documents in GBK and
// in UTF-8) and title search over a large tree; prints MB/s next to a plain
// read of the same files. Then a mixed library of a few hundred GBK, UTF-8
// and UTF-16 texts against `LC_ALL=C grep -rlF` (the word in each encoding,
// one grep per encoding group), and a library holding one 1 GB GBK text:
// peak memory, time to honour a stop, hits.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>

#include "bench_util.h"
#include "file.h"
#include "gbk.h"
#include "searchengine.h"
#include "textdecode.h"
#include "textscan.h"
#include "toc.h"

using namespace kv;

namespace {

constexpr int kFolders = 8;
constexpr int kDocsPerFolder = 16;
constexpr std::size_t kDocBytes = 512 << 10;

// The file is created, or cut to nothing, before the bytes go in; an error opening or writing it
// goes unreported.
void write(const std::string& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A tree of kFolders folders of kDocsPerFolder documents each, their files
// holding body in the given form.
std::uint64_t makeLibrary(TocTree& tree, const std::string& dir, const std::string& body,
                          std::vector<std::string>& files) {
  // Every document gets the same body, so a word is in all 128 or in none; the byte count returned
  // is what the MB/s figures divide.
  std::uint64_t bytes = 0;
  for (int f = 0; f < kFolders; ++f) {
    auto folder = std::make_unique<FNode>();
    folder->NodeType = FNode::Folder;
    // Folders hang at the top of the tree, each document below its folder, titled by its number
    // there, so titles repeat across folders.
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

int walk(const TocTree& tree, const std::string& word, std::int32_t mode, std::int32_t encoding,
         const std::atomic<bool>* stopFlag = nullptr) {
  // The callback runs once for each node the engine reports; counting its calls gives the hits.
  FSearchJob job{word, mode, &tree, encoding};
  FSearchEngine engine(job);
  // Without a caller's flag, a local one that is never set lets the walk run to its end.
  std::atomic<bool> stop{false};
  int hits = 0;
  engine.WalkNodes(stopFlag ? *stopFlag : stop, [&](FNode*) { ++hits; });
  return hits;
}

// Chinese prose: common characters drawn at random (the frequent ones more
// often), with punctuation and line ends, about `bytes` GBK bytes.
std::string proseGbk(std::size_t bytes, std::mt19937& rng) {
  // The pool is built once, written in GBK through lit and turned into UTF-16 so that one
  // character is one unit to pick.
  static const std::u16string pool =
      gbk::toUtf16(gbk::lit("的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年得就那要下以生会自着"
                            "去之过家学对可她里后小么心多天而能好都"
                            "然没日于起还发成事只作当想看文无开手十用主行方又如前所本见经头面公同三已老从动两"
                            "长知民样现分将外但身些与高意进把法此实回"
                            "二理美点月明其种声全工己话儿者向情部正名定女问力机给等几很业最间新什打便位因重被"
                            "走电四第门相次东政海口使教西再平真听世气"
                            "信北少关并内加化由却代军产入先山五太水万市眼体别处总才场师书比住员九笑性通目华报"
                            "立马命张活难神数件安表原车白应路期叫死常"
                            "提感金何更反合放做系计或司利受光王果亲界及今京务制解各任至清物台象记边共风战干接"
                            "它许八特觉望直服毛林题建南度统色字请交爱"
                            "让认算论百吃义科怎元社术结六功指思非流每青管夫连远资队跟带花快条院变联言权往展该"
                            "领传近留红治决周保达办运武半候七必城父强"
                            "步完革深区即求品士转量空甚众技轻程告江语英基派满式李息写呢识极令黄德收脸钱党倒未"
                            "持取设始版双历越史商千片容研像找友孩站广"
                            "佛法僧经卷菩萨般若波罗蜜多时观自在行深照见五蕴皆空度一切苦厄舍利子色不异空空不异"
                            "色受想行识亦复如是诸法空相不生不灭垢净增减"));
  static const std::string comma = gbk::lit("，"), stopMark = gbk::lit("。");
  std::string out;
  out.reserve(bytes + 256);
  // A geometric draw with p 0.01 counts failures, with a mean of 99, and favours small values, so
  // the characters at the front of the pool come most often; the modulo folds the rare draws past
  // the pool's end back into it.
  std::geometric_distribution<int> pick(0.01);
  std::uniform_int_distribution<int> clause(4, 14), sentence(1, 4), line(1, 6);
  // Each round writes one line of 1 to 6 sentences, each sentence 1 to 4 clauses of 4 to 14
  // characters, ended by CR LF; the last round can pass bytes by up to a line.
  while (out.size() < bytes) {
    for (int l = line(rng); l > 0; --l) {
      for (int s = sentence(rng); s > 0; --s) {
        for (int c = clause(rng); c > 0; --c)
          out += gbk::fromUtf16(&pool[static_cast<std::size_t>(pick(rng)) % pool.size()], 1);
        // A clause with more to follow in its sentence ends in a comma; the sentence's last clause
        // ends in a full stop.
        out += s > 1 ? comma : stopMark;
      }
    }
    out += "\r\n";
  }
  return out;
}

std::string toUtf16Le(const std::string& gbkText) {
  // FF FE is the little-endian byte-order mark; each UTF-16 unit follows as its low byte, then its
  // high byte.
  std::string out = "\xFF\xFE";
  for (char16_t u : gbk::toUtf16(gbkText)) {
    out.push_back(static_cast<char>(u & 0xFF));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// Runs `LC_ALL=C grep -rlF -f patternFile dir` and counts the files it lists;
// adds the processor time grep used to cpu.
int grepFiles(const std::string& patternFile, const std::string& dir, const std::string& out, double& cpu) {
  // -r walks the folder, -F takes the patterns as fixed bytes and -l lists each matching file
  // once, so the lines written equal the files holding the word.
  std::vector<std::string> args{"grep", "-rlF", "-f", patternFile, dir};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char env0[] = "LC_ALL=C";
  // The child's whole environment is LC_ALL=C, so grep compares bytes with no locale decoding.
  char* envp[] = {env0, nullptr};
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  // grep's standard output goes to out, truncated first, so each run's list is read on its own.
  posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "grep", &fa, nullptr, argv.data(), envp) != 0) return -1;
  posix_spawn_file_actions_destroy(&fa);
  int status = 0;
  rusage use{};
  // wait4 both reaps grep and returns its resource use; user and system time are summed, e.g. 0 s
  // 300000 us and 0 s 200000 us add 0.5 s.
  wait4(pid, &status, 0, &use);
  cpu += static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
         static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  std::ifstream in(out);
  int lines = 0;
  for (std::string l; std::getline(in, l);) ++lines;
  return lines;
}

long statusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  for (std::string l; std::getline(in, l);)
    if (l.rfind(field, 0) == 0) return std::atol(l.c_str() + std::strlen(field));
  return -1;
}

// The peak resident size starts again from the current one.
void resetPeak() {
  // Writing 5 to this Linux file resets VmHWM; hugeText checks afterwards whether it took effect.
  std::ofstream("/proc/self/clear_refs") << "5";
}

// A few hundred texts in GBK, UTF-8 and UTF-16 (each with its byte-order
// mark), read with the default encoding.
void mixedLibrary(const std::string& dir) {
  struct Group {
    const char* name;
    // Each encoder takes the GBK text and returns the bytes the file holds.
    std::string (*encode)(const std::string&);
  } groups[] = {{"gbk", [](const std::string& t) { return t; }},
                {"utf8", [](const std::string& t) { return "\xEF\xBB\xBF" + gbk::toUtf8(t); }},
                {"utf16", [](const std::string& t) { return toUtf16Le(t); }}};
  constexpr int kPerGroup = 100;
  std::mt19937 rng(14);
  std::uniform_int_distribution<std::size_t> size(8 << 10, 300 << 10);
  const std::string present = gbk::lit("菩萨行深");  // planted in some texts
  const std::vector<std::string> words{present, gbk::lit("不在其中"), gbk::lit("般若"), gbk::lit("的")};
  TocTree tree;
  std::vector<std::string> files;
  std::uint64_t bytes = 0;
  for (const Group& g : groups) {
    std::filesystem::create_directories(dir + "/" + g.name);
    for (int i = 0; i < kPerGroup; ++i) {
      std::string text = proseGbk(size(rng), rng);
      // Texts 3, 10, 17 and on to 94 take the word, 14 a group and 42 in all, placed i % 5 fifths
      // in: text 3 at three fifths, text 10 at its start; the place is pulled back to a character
      // start so no GBK pair is split.
      if (i % 7 == 3) text.insert(gbk::floorCharStart(text, text.size() * (i % 5) / 5), present);
      auto doc = std::make_unique<FNode>();
      doc->NodeType = FNode::Document;
      doc->Path = dir + "/" + g.name + "/" + std::to_string(i) + ".txt";
      const std::string body = g.encode(text);
      write(doc->Path, body);
      files.push_back(doc->Path);
      bytes += body.size();
      // All texts sit at the top of one tree; titles repeat across groups, paths do not.
      tree.Add(nullptr, std::to_string(i), imgDocument, imgDocument, std::move(doc));
    }
  }
  std::printf("\nmixed library: %d texts, %.1f MB (GBK, UTF-8, UTF-16 with byte-order marks)\n",
              3 * kPerGroup, static_cast<double>(bytes) / (1 << 20));
  std::printf("%-10s %6s %6s %10s %10s %7s %13s %17s\n", "word", "hits", "grep", "search ms", "grep ms",
              "ratio", "grep cpu ms", "whole decode ms");
  const std::string out = dir + "/grep.out";
  for (const std::string& word : words) {
    // The word as each group's files hold it; one grep per group.
    const std::string forms[] = {word, gbk::toUtf8(word), toUtf16Le(word).substr(2)};
    std::string patterns[3];
    for (int g = 0; g < 3; ++g) {
      // grep -f reads one pattern a line, so a newline would split the word into two patterns.
      if (forms[g].find('\n') != std::string::npos || forms[g].find('\0') != std::string::npos)
        std::printf("  (the word holds a byte grep cannot take)\n");
      // The pattern files and grep.out lie in dir, beside the group folders, so no grep reads them
      // as texts.
      patterns[g] = dir + "/pattern" + std::to_string(g);
      write(patterns[g], forms[g]);
    }
    int hits = 0, grepHits = 0;
    walk(tree, word, smFullText, encDefault);  // warm
    const double tSearch = kvbench::bestOf(5, [&] { hits = walk(tree, word, smFullText, encDefault); });
    // cpu starts huge so that min keeps the processor time of the cheapest round.
    double cpu = 1e9;
    const double tGrep = kvbench::bestOf(5, [&] {
      grepHits = 0;
      double c = 0;
      // Each group's folder is grepped with that group's form of the word; c sums the three runs.
      for (int g = 0; g < 3; ++g) grepHits += grepFiles(patterns[g], dir + "/" + groups[g].name, out, c);
      cpu = std::min(cpu, c);
    });
    // Each file read whole and decoded, then searched: the earlier way.
    int wholeHits = 0;
    const double tWhole = kvbench::bestOf(3, [&] {
      wholeHits = 0;
      AnsiString text;
      for (const std::string& f : files) {
        std::int32_t enc = encDefault;
        std::int64_t t = 0;
        ReadFile opened(f);
        // A text that cannot be read or decoded adds nothing.
        if (TextDecoder::ReadDocument(opened, enc, t, text)) wholeHits += SearchMatch(text, word);
      }
    });
    // A ratio below 1 means the engine beat the three greps together.
    std::printf("%-10s %6d %6d %10.1f %10.1f %6.2fx %13.1f %10.1f (%d)\n", gbk::toUtf8(word).c_str(), hits,
                grepHits, tSearch * 1e3, tGrep * 1e3, tSearch / tGrep, cpu * 1e3, tWhole * 1e3, wholeHits);
  }
}

// One 1 GB GBK text (the word near its end) among a few small ones.
void hugeText(const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::string word = gbk::lit("给孤独园");
  const std::string small = kvbench::scriptureText(64 << 10, "");
  TocTree tree;
  // A null body adds the node without writing its file; the path returned is the one the tree
  // holds for the new node.
  auto add = [&](const std::string& name, const std::string* body) {
    auto doc = std::make_unique<FNode>();
    doc->NodeType = FNode::Document;
    doc->Path = dir + "/" + name;
    if (body) write(doc->Path, *body);
    tree.Add(nullptr, name, imgDocument, imgDocument, std::move(doc));
    return tree.Roots().back()->Data->Path;
  };
  add("before.txt", &small);
  // The huge text sits between the two small ones in the walk and is written below, in pieces.
  const std::string big = add("huge.txt", nullptr);
  add("after.txt", &small);
  {
    std::mt19937 rng(1);
    const std::string chunk = proseGbk(8 << 20, rng);
    std::ofstream f(big, std::ios::binary);
    std::uint64_t n = 0;
    // Whole chunks go in while one more would still stay below 1 GiB: with a chunk of exactly 8
    // MiB that is 127 of them, 1016 MiB, before the tail that holds the word.
    for (; n + chunk.size() < (std::uint64_t(1) << 30); n += chunk.size())
      f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    const std::string tail = gbk::lit("如是我闻") + word + "\r\n";
    f.write(tail.data(), static_cast<std::streamsize>(tail.size()));
  }
  // The size is taken from the disk, so the figures use the bytes really written.
  const double gb = static_cast<double>(std::filesystem::file_size(big)) / (1 << 30);
  walk(tree, gbk::lit("不在其中"), smFullText, encDefault);  // warm
  // Heap freed by the warm walk is handed back first, so idle counts only what the program still
  // holds.
  malloc_trim(0);
  const long idle = statusKb("VmRSS:");
  resetPeak();
  // A peak more than 1024 kB over idle right after the reset means the reset did not hold, and the
  // peaks printed below may overstate.
  if (statusKb("VmHWM:") > idle + 1024) std::printf("(the peak could not be reset)\n");
  int hits = 0;
  const double t = kvbench::bestOf(1, [&] { hits = walk(tree, word, smFullText, encDefault); });
  const long peak = statusKb("VmHWM:");
  std::printf(
      "\nlibrary with a %.2f GB GBK text: %d hits of 3 (the huge one and two small), %.2f s (%.0f MB/s)\n",
      gb, hits, t, gb * 1024 / t);
  std::printf("peak memory %.1f MB above idle (%.1f MB)\n", (peak - idle) / 1024.0, idle / 1024.0);
  // The decoded text, as a text with a NUL or a word UTF-8 cannot hold is searched.
  resetPeak();
  FDocumentScan::Result decoded = FDocumentScan::NoMatch;
  const double tDecoded = kvbench::bestOf(1, [&] {
    ReadFile f(big);
    // With no stop flag the decode runs to the end of the file.
    decoded = FDocumentScan(word, FDocumentScan::DecodeOnly).Run(f, encDefault, nullptr);
  });
  std::printf("the huge text decoded: %s in %.2f s (%.0f MB/s), peak memory %.1f MB above idle\n",
              decoded == FDocumentScan::Match ? "found" : "NOT FOUND", tDecoded, gb * 1024 / tDecoded,
              (statusKb("VmHWM:") - idle) / 1024.0);

  // A stop given while the huge text is under test, its bytes searched (the
  // whole walk) or its text decoded.
  auto stopAfter = [&](const char* way, int delay, const std::function<bool(const std::atomic<bool>*)>& run) {
    std::atomic<bool> stop{false};
    bool reported = true;
    std::chrono::steady_clock::time_point stopAt, endAt;
    // The run goes on its own thread so this one can set the flag after the delay; endAt and
    // reported are read only after join.
    std::thread th([&] {
      reported = run(&stop);
      endAt = std::chrono::steady_clock::now();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    stopAt = std::chrono::steady_clock::now();
    stop = true;
    th.join();
    std::printf("%-8s stop after %3d ms: honoured in %.2f ms, huge text %s\n", way, delay,
                std::chrono::duration<double, std::milli>(endAt - stopAt).count(),
                endAt < stopAt ? "searched before the stop"
                : reported     ? "REPORTED"
                               : "abandoned");
  };
  for (int delay : {20, 100}) {
    stopAfter("bytes", delay, [&](const std::atomic<bool>* stop) {
      // Three hits mean the huge text was reported despite the stop.
      return walk(tree, word, smFullText, encDefault, stop) == 3;  // the first small text is found
    });
    stopAfter("decoded", delay, [&](const std::atomic<bool>* stop) {
      ReadFile f(big);
      return FDocumentScan(word, FDocumentScan::DecodeOnly).Run(f, encDefault, stop) == FDocumentScan::Match;
    });
  }
  std::filesystem::remove(big);
}

}  // namespace

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / "kv-search-bench").string();
  // Leftovers of an earlier run are removed first.
  std::filesystem::remove_all(dir);
  hugeText(dir + "/huge");  // first: the idle memory is the program's own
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
    // A body starting with the mark's first byte, 0xEF, goes to utf8; the GBK body goes to gbk.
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
    // The absent word must hit nothing and the present one every document, 8 × 16 = 128.
    if (missHits != 0 || hitHits != kFolders * kDocsPerFolder)
      std::printf("unexpected hits %d %d\n", missHits, hitHits);
    // The ratio is read time over absent-search time: above 1, the search outran a plain read.
    std::printf("%-12s %9.1f %11.0f %13.0f %13.0f %6.2f\n", form.name, mb, mb / tRead, mb / tAbsent,
                mb / tPresent, tRead / tAbsent);
  }

  // Titles only: a large tree, no files.
  TocTree big;
  // The nodes have no path, so a title search opens no file.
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

  mixedLibrary(dir + "/mixed");
  std::filesystem::remove_all(dir);
  return 0;
}
