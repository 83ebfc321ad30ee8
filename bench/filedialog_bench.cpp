// The file dialog of both programs (offscreen) on a folder of 10,000 and of
// 100,000 empty files, named as a Windows archive unpacks them (raw GBK):
// the time from the folder asked for to its list shown and painted, the
// resident memory that added, and the longest time the event loop went
// without a turn meanwhile. Other counts: filedialog_bench 2000 50000.
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_util.h"
#include "filedialog.h"
#include "gbk.h"

namespace {

namespace fs = std::filesystem;
using kvbench::residentMb;

double cpuMs() {
  timespec t{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

// A folder of n empty files and a few folders, in a temporary folder.
std::string makeFolder(const std::string& base, int n) {
  const std::string dir = base + "/" + std::to_string(n) + "/";
  fs::create_directories(dir);
  const std::string stem = kv::gbk::lit("经文");
  for (int i = 0; i < n; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "%07d.txt", i);
    const std::string path = dir + (i % 2 ? stem : std::string()) + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
  }
  for (int i = 0; i < 20; ++i) fs::create_directories(dir + kv::gbk::lit("卷") + std::to_string(i));
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {10000, 100000};

  char base[] = "/tmp/kvfiledialogbench.XXXXXX";
  if (!::mkdtemp(base)) return 1;
  for (int n : counts) {
    const std::string dir = makeFolder(base, n);
    const QString fsDir = QString::fromLocal8Bit(dir.c_str());
    // A first dialog on an empty folder: what every dialog costs is not
    // counted against the listing.
    {
      kv::TFileDialog warm(nullptr, QFileDialog::AcceptOpen, QString(), "Text (*.txt)");
      warm.setDirectory(QString::fromLocal8Bit(base));
      warm.show();
      QCoreApplication::processEvents();
    }
    const double before = residentMb();
    kv::TFileDialog dialog(nullptr, QFileDialog::AcceptOpen, QString(), "Text (*.txt)");
    dialog.setDirectory(QString::fromLocal8Bit(base));
    dialog.show();
    QCoreApplication::processEvents();

    // The longest gap between turns of the event loop from the folder asked
    // for until its list has been painted.
    QElapsedTimer turn;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] { longest = std::max(longest, turn.restart()); });
    QElapsedTimer clock;
    const double cpu = cpuMs();
    clock.start();
    turn.start();
    ticks.start(1);
    QTimer::singleShot(0, &dialog, [&] { dialog.setDirectory(fsDir); });
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    dialog.repaint();
    const qint64 ms = clock.elapsed();
    ticks.stop();
    longest = std::max(longest, turn.elapsed());
    std::printf("%7d entries: listed and painted in %lld ms (%.0f ms CPU), +%.1f MB resident, longest turn gap "
                "%lld ms\n",
                n, static_cast<long long>(ms), cpuMs() - cpu, residentMb() - before, static_cast<long long>(longest));
    std::fflush(stdout);
  }
  fs::remove_all(base);
  return 0;
}
