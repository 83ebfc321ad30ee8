// Look-up speed: builds dictionaries of 50000 records, scans them in every
// mode for 1 and 8 dictionaries next to a plain memmem pass over the same
// title (and, for full text, explanation) bytes, and times a look-up through
// the thread's report interface from its start to its first hit and its end.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "bench_util.h"
#include "file.h"
#include "fzd.h"
#include "gbk.h"
#include "searchtrd.h"

namespace {

using Clock = std::chrono::steady_clock;

// A dictionary's three file paths, plus the title and explanation bytes and index records kept in
// memory so plainPass scans them without reading any file.
struct Files {
  std::string idx, tit, nr;
  std::string titles, explanations;  // the bytes, for the plain pass
  std::vector<kv::IndexRecord> records;
};

std::string chineseChar(std::mt19937& rng) {
  std::string s;
  s.push_back(static_cast<char>(0xB0 + rng() % 40));  // the common GB2312 rows
  s.push_back(static_cast<char>(0xA1 + rng() % 94));
  return s;
}

// A Latin word of minLen to maxLen letters; vowels repeat in the pool, so they come up more often.
// About one word in five starts capitalised by subtracting 32, e.g. 'k' (107) becomes 'K' (75).
std::string word(std::mt19937& rng, int minLen, int maxLen) {
  std::string w;
  const int n = minLen + static_cast<int>(rng() % static_cast<unsigned>(maxLen - minLen + 1));
  for (int i = 0; i < n; ++i) w.push_back(static_cast<char>("aaabcdeeefghiiklmnnooprssttuy"[rng() % 29]));
  if (rng() % 5 == 0) w[0] = static_cast<char>(w[0] - 32);
  return w;
}

// Builds kv::MaxRecords records; about 6 in 10 titles are Latin words, the rest 2 to 6 Chinese
// characters. An explanation has 4 to 23 parts, each a word or 1 to 6 characters, sometimes
// followed by </P>.
Files build(const std::string& dir, const std::string& name, unsigned seed) {
  std::mt19937 rng(seed);
  Files f{dir + "/" + name + ".idx", dir + "/" + name + ".tit", dir + "/" + name + ".nr", {}, {}, {}};
  std::string idx;
  for (int i = 0; i < kv::MaxRecords; ++i) {
    std::string title;
    if (rng() % 10 < 6) {
      title = word(rng, 3, 12);
    } else {
      const int n = 2 + static_cast<int>(rng() % 5);
      for (int k = 0; k < n; ++k) title += chineseChar(rng);
    }
    std::string expl;
    const int parts = 4 + static_cast<int>(rng() % 20);
    for (int k = 0; k < parts; ++k) {
      if (rng() % 3 == 0)
        expl += word(rng, 2, 9) + " ";
      else
        for (int c = 0; c < 1 + static_cast<int>(rng() % 6); ++c) expl += chineseChar(rng);
      if (rng() % 15 == 0) expl += "</P>";
    }
    // Offsets are taken before the append, so each record points at its own start; every title and
    // explanation is then followed by a NUL.
    kv::IndexRecord r{static_cast<std::int32_t>(f.titles.size()), static_cast<std::uint16_t>(title.size()),
                      static_cast<std::int32_t>(f.explanations.size()),
                      static_cast<std::uint16_t>(expl.size())};
    f.records.push_back(r);
    idx += kv::EncodeIndexRecord(r);
    f.titles += title;
    f.titles.push_back('\0');
    f.explanations += expl;
    f.explanations.push_back('\0');
  }
  kv::writeFileAtomic(f.idx, idx);
  kv::writeFileAtomic(f.tit, f.titles);
  kv::writeFileAtomic(f.nr, f.explanations);
  return f;
}

// The plain pass: for each record, memmem over its title and, in full text,
// its explanation, the bytes taken from memory.
int plainPass(const Files& f, const std::string& key, bool fullText) {
  int hits = 0;
  for (const kv::IndexRecord& r : f.records) {
    // The title ends at its NUL in titles, so strlen gives its length; the explanation uses
    // NrLength instead.
    const char* t = f.titles.data() + r.TitleOffset;
    if (memmem(t, std::strlen(t), key.data(), key.size())) {
      ++hits;
      // A title hit skips the explanation check, so a record counts at most once.
      continue;
    }
    if (fullText && memmem(f.explanations.data() + r.NrOffset, r.NrLength, key.data(), key.size())) ++hits;
  }
  return hits;
}

// Counts the record numbers returned until SearchFirst or SearchNext gives a negative one.
int scan(kv::Fzd& d, const std::string& key, std::uint8_t mode, bool fullText) {
  int hits = 0;
  for (int r = d.SearchFirst(key, mode, fullText); r >= 0; r = d.SearchNext()) ++hits;
  return hits;
}

// The best of runs converted from seconds to milliseconds.
template <typename F>
double best(int runs, F&& f) {
  return 1000 * kvbench::bestOf(runs, std::forward<F>(f));
}

// The window's side of a look-up, timing its reports.
class TimedWindow : public kv::FSearchReports {
 public:
  // Times of the look-up's start, its first AddResult and SearchDone.
  Clock::time_point start, firstHit, end;
  int rows = 0;
  bool done = false;
  // May be called from the search thread: the counter rises under the mutex, and the notify comes
  // after the lock is released.
  void ReportsWaiting() override {
    {
      std::lock_guard lk(m);
      ++waiting;
    }
    cv.notify_one();
  }
  // Only the first row stamps firstHit; rows counts every result.
  void AddResult(kv::Fzd*, int) override {
    if (rows++ == 0) firstHit = Clock::now();
  }
  // run's loop checks done after each DeliverReports, and stops once it is set.
  void SearchDone() override {
    end = Clock::now();
    done = true;
  }
  // Starts the thread, then waits for a ReportsWaiting signal, clears the count and unlocks before
  // DeliverReports, so the thread can signal again while reports are delivered.
  void run(kv::FSearchTrd& t) {
    rows = 0;
    done = false;
    start = Clock::now();
    t.Start();
    while (!done) {
      std::unique_lock lk(m);
      // The predicate covers a notify sent before the wait begins, and spurious wake-ups.
      cv.wait(lk, [&] { return waiting > 0; });
      waiting = 0;
      lk.unlock();
      t.DeliverReports();
    }
  }
  std::mutex m;
  std::condition_variable cv;
  int waiting = 0;
};

}  // namespace

int main() {
  const std::string dir = (std::filesystem::temp_directory_path() / "kv-dict-bench").string();
  std::filesystem::create_directories(dir);
  std::vector<Files> files;
  std::vector<std::unique_ptr<kv::Fzd>> dicts;
  kv::FSearchProgress progress;
  for (int i = 0; i < 8; ++i) {
    files.push_back(build(dir, "d" + std::to_string(i), 1234u + static_cast<unsigned>(i)));
    dicts.push_back(std::make_unique<kv::Fzd>(files.back().idx, files.back().tit, files.back().nr));
    dicts.back()->Index = i;
    dicts.back()->OnSearchProgress = [&](kv::Fzd*, int zd, int pos, int max) {
      progress.Store(zd, pos, max);
    };
  }
  // The title of record 25000 of the first dictionary, so the exact mode finds at least that
  // record.
  const std::string exact = dicts[0]->GetTitle(25000);
  // The first four bytes of record 1's title: two characters if it is Chinese, four letters if
  // Latin. A title under four bytes falls back to one fixed character.
  const std::string zh =
      dicts[0]->GetTitle(1).size() >= 4 ? dicts[0]->GetTitle(1).substr(0, 4) : kv::gbk::lit("经");
  struct Mode {
    const char* name;
    std::uint8_t mode;
    bool fullText;
    std::string key;
  };
  const Mode modes[] = {
      {"normal", kv::smNormal, false, "ka"},     {"normal(zh)", kv::smNormal, false, zh},
      {"exact", kv::smExact, false, exact},      {"include", kv::smInclude, false, "ana"},
      {"include(zh)", kv::smInclude, false, zh}, {"full text", kv::smNormal, true, "ana"},
      {"full text(zh)", kv::smNormal, true, zh},
  };
  std::printf(
      "50000 records per dictionary; best of 5 runs; memmem pass = per record memmem over the same bytes\n");
  std::printf("%-14s %5s %8s %10s %10s %7s %12s\n", "mode", "dicts", "hits", "scan ms", "memmem ms", "ratio",
              "memmem hits");
  for (const Mode& m : modes) {
    for (int n : {1, 8}) {
      int hits = 0, plainHits = 0;
      const double s = best(5, [&] {
        hits = 0;
        for (int i = 0; i < n; ++i)
          hits += scan(*dicts[static_cast<std::size_t>(i)], m.key, m.mode, m.fullText);
      });
      const double p = best(5, [&] {
        plainHits = 0;
        for (int i = 0; i < n; ++i)
          plainHits += plainPass(files[static_cast<std::size_t>(i)], m.key, m.fullText);
        // Keeps the compiler from discarding the plain pass whose count is otherwise only printed.
        benchmark::DoNotOptimize(plainHits);
      });
      // The ratio is scan time over memmem time: a 12 ms scan beside a 4 ms pass prints 3.00x.
      std::printf("%-14s %5d %8d %10.2f %10.2f %6.2fx %12d\n", m.name, n, hits, s, p, s / p, plainHits);
    }
  }

  std::printf("\nthrough the search thread and its reports (best of 5):\n");
  std::printf("%-14s %5s %8s %14s %10s\n", "mode", "dicts", "rows", "first hit ms", "end ms");
  TimedWindow w;
  kv::FSearchTrd t(&w);
  // Only the normal, include and full text modes go through the thread.
  for (const Mode& m : {modes[0], modes[3], modes[5]}) {
    for (int n : {1, 8}) {
      // First-hit and end minima are kept separately, so they can come from different runs.
      double first = 1e300, end = 1e300;
      for (int run = 0; run < 5; ++run) {
        // Each run resets the thread and adds the dictionaries and query again before starting.
        t.Reset();
        for (int i = 0; i < n; ++i) t.AddDictionary(dicts[static_cast<std::size_t>(i)].get());
        t.SetQuery(m.mode, m.fullText, m.key);
        w.run(t);
        first = std::min(first, std::chrono::duration<double, std::milli>(w.firstHit - w.start).count());
        end = std::min(end, std::chrono::duration<double, std::milli>(w.end - w.start).count());
      }
      // rows is the count from the last of the 5 runs.
      std::printf("%-14s %5d %8d %14.3f %10.2f\n", m.name, n, w.rows, first, end);
    }
  }
  std::filesystem::remove_all(dir);
  return 0;
}
