// Big lists in the dictionary's real window (offscreen): the browse list of
// a dictionary of 50000 entries, the same range browsed into the result
// list, and a full-text look-up of "a" over 5 dictionaries with about
// 188,000 hits. Prints the time, the resident memory added, and how long
// the event loop went without a turn (a 1 ms timer's longest gap) while the
// list filled; the look-up also the time to its first row and, in a second
// run, from a stop pressed mid-way to its end.
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTimer>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>

#include "file.h"
#include "fzd.h"
#include "gbk.h"
#include "mainform.h"
#include "bench_util.h"
#include "zdbrowse.h"

namespace {

using kvbench::residentMb;

namespace fs = std::filesystem;

// Record i of every dictionary holds "a" in 753 of each 1000 records: 5
// dictionaries of 50000 give 188,250 full-text hits.
void writeDictionary(const std::string& dir, const std::string& name, unsigned seed) {
  fs::create_directories(dir);
  std::mt19937 rng(seed);
  std::string idx, tit, nr;
  for (int i = 0; i < kv::MaxRecords; ++i) {
    const bool hit = i % 1000 < 753;
    std::string title;
    const int n = 3 + static_cast<int>(rng() % 9);
    for (int k = 0; k < n; ++k) title.push_back("bcdefghiklmnoprstuy"[rng() % 19]);
    if (hit && rng() % 2) title[rng() % title.size()] = 'a';
    std::string expl = kv::gbk::lit("释义") + title + (hit ? " a " : " o ") + kv::gbk::lit("之说。");
    kv::IndexRecord r{static_cast<std::int32_t>(tit.size()), static_cast<std::uint16_t>(title.size()),
                      static_cast<std::int32_t>(nr.size()), static_cast<std::uint16_t>(expl.size())};
    idx += kv::EncodeIndexRecord(r);
    tit += title + '\0';
    nr += expl + '\0';
  }
  kv::writeFileAtomic(dir + "/" + name + ".idx", idx);
  kv::writeFileAtomic(dir + "/" + name + ".tit", tit);
  kv::writeFileAtomic(dir + "/" + name + ".nr", nr);
  kv::writeFileAtomic(dir + "/" + name + ".ini", "[Zanpel]\r\nNAME=" + name + "\r\nINDEXFILE=" + name +
                                                     ".idx\r\nTITLEFILE=" + name + ".tit\r\nNRFILE=" + name +
                                                     ".nr\r\nSELECTED=1\r\n");
}

// CPU time of the process in ms: on a busy machine the wall clock also
// counts the time others had.
double cpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// The longest time between two turns of the event loop while it runs.
class TurnWatch {
 public:
  TurnWatch() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] { longest_ = std::max(longest_, clock_.restart()); });
  }
  void start() {
    longest_ = 0;
    clock_.start();
    timer_.start();
  }
  qint64 stop() {
    timer_.stop();
    return std::max(longest_, clock_.elapsed());
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

void pumpUntil(const std::function<bool()>& done) {
  while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const std::string root =
      (fs::temp_directory_path() / ("kv-lists-bench-" + std::to_string(::getpid()))).string();
  const std::string prog = root + "/prog/";
  for (int i = 0; i < 5; ++i)
    writeDictionary(prog + "d" + std::to_string(i), "d" + std::to_string(i), 7u + i);
  ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  QApplication app(argc, argv);
  {
    kv::TForm1Start start;
    start.ProgramDir = prog;
    start.BlockName = "Zanpel_bench_" + std::to_string(::getpid());
    start.RegistryRoot = root + "/registry";
    kv::TForm1 f(start);
    f.resize(900, 700);
    f.show();
    QCoreApplication::processEvents();
    TurnWatch watch;

    char load[64] = "?";
    if (FILE* l = std::fopen("/proc/loadavg", "r")) {
      if (!std::fgets(load, sizeof load, l)) load[0] = 0;
      std::fclose(l);
    }
    std::printf("dictionaries of %d entries; offscreen window; load average %s", kv::MaxRecords, load);
    {
      const double before = residentMb(), cpu = cpuMs();
      QElapsedTimer t;
      t.start();
      watch.start();
      f.ComboBox1->setCurrentIndex(0);
      f.ComboBox1Click();
      const qint64 ms = t.elapsed();
      const qint64 gap = watch.stop();
      std::printf(
          "browse list: %d rows in %lld ms (%.0f ms CPU; target < 500), +%.1f MB resident (target < 100), "
          "longest turn gap %lld ms\n",
          f.ListView2->topLevelItemCount(), static_cast<long long>(ms), cpuMs() - cpu, residentMb() - before,
          static_cast<long long>(gap));
    }
    {
      kv::Fzd* d = f.Dictionaries.At(1);
      const double before = residentMb(), cpu = cpuMs();
      QElapsedTimer t;
      t.start();
      const int rows = kv::ShowBrowseRange(*d, {0, kv::MaxRecords}, f);
      const qint64 ms = t.elapsed();
      QCoreApplication::processEvents();
      std::printf("browse range into the result list: %d rows in %lld ms (%.0f ms CPU), +%.1f MB resident\n",
                  rows, static_cast<long long>(ms), cpuMs() - cpu, residentMb() - before);
    }

    {
      // The scan alone, on this thread, for reference.
      const double cpu = cpuMs();
      QElapsedTimer t;
      t.start();
      int hits = 0;
      for (kv::Fzd* d : f.Dictionaries.Dictionaries())
        for (int r = d->SearchFirst("a", kv::smNormal, true); r >= 0; r = d->SearchNext()) ++hits;
      std::printf("full-text scan alone: %d hits in %lld ms (%.0f ms CPU)\n", hits,
                  static_cast<long long>(t.elapsed()), cpuMs() - cpu);
    }
    f.Settings.SearchAll = true;
    for (int run = 0; run < 2; ++run) {
      const bool stopMidway = run == 1;
      f.ClearResults();
      QCoreApplication::processEvents();
      const double before = residentMb(), cpu = cpuMs();
      f.Edit1->setEditText("a");
      QElapsedTimer t;
      qint64 first = -1, stopAt = -1;
      int rowsAtStop = 0;
      t.start();
      watch.start();
      f.BitBtn1Click();
      pumpUntil([&] {
        if (first < 0 && f.ListView1->topLevelItemCount() > 0) first = t.elapsed();
        if (stopMidway && stopAt < 0 && f.ListView1->topLevelItemCount() > 50000) {
          stopAt = t.elapsed();
          rowsAtStop = f.ListView1->topLevelItemCount();
          f.BitBtn1Click();  // the stop button
        }
        return !f.Searching;
      });
      const qint64 ms = t.elapsed();
      const qint64 gap = watch.stop();
      if (!stopMidway)
        std::printf(
            "full-text look-up: %d rows, first after %lld ms (target < 100), complete after %lld ms "
            "(%.0f ms CPU; target < 2000), longest turn gap %lld ms, +%.1f MB resident\n",
            f.ListView1->topLevelItemCount(), static_cast<long long>(first), static_cast<long long>(ms),
            cpuMs() - cpu, static_cast<long long>(gap), residentMb() - before);
      else
        std::printf(
            "full-text look-up stopped with %d rows shown: ended %lld ms after the stop with %d rows (target < 100)\n",
            rowsAtStop, static_cast<long long>(ms - stopAt), f.ListView1->topLevelItemCount());
    }
  }
  fs::remove_all(root);
  return 0;
}
