// Opens a generated GBK text of 5, 50 and 200 MB in the reader's main window
// (offscreen, the real page engine) and prints the time until its page is
// shown, and the peak resident memory of the reader and of its page-engine
// processes (the reader's descendants, read from /proc every 50 ms, and the
// sum of each one's own peak). Each size runs in a process of its own, so
// that every peak is that size's; one that is not shown within the time
// limit, or whose engine passes the memory limit, is stopped and said so.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWebEnginePage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"
#include "docpages.h"
#include "frmrv.h"
#include "gbk.h"
#include "pagescheme.h"
#include "paths.h"
#include "rvmainform.h"
#include "webbrowser.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLimitSeconds = 300;
constexpr double kLimitEngineMb = 4096;

// A small file of /proc, whole; empty when its process is gone.
std::string procFile(int pid, const char* name) {
  std::string out;
  if (std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/" + name).c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

// A field of /proc/<pid>/status in MB ("VmRSS", "VmHWM"); 0 when gone.
double statusMb(int pid, const char* field) {
  const std::string s = procFile(pid, "status"), key = "\n" + std::string(field) + ":";
  const std::size_t at = s.find(key);
  return at == std::string::npos ? 0 : std::atof(s.c_str() + at + key.size()) / 1024.0;
}

int parentOf(int pid) {
  const std::string s = procFile(pid, "stat");
  // The name may hold blanks and brackets: the fields follow its last ")".
  const std::size_t close = s.rfind(')');
  if (close == std::string::npos) return 0;
  char state;
  int ppid = 0;
  if (std::sscanf(s.c_str() + close + 1, " %c %d", &state, &ppid) != 2) return 0;
  return ppid;
}

// Every process below this one: the engine's zygotes and their renderers.
std::vector<int> descendants() {
  std::map<int, int> parent;
  if (DIR* d = ::opendir("/proc")) {
    while (dirent* e = ::readdir(d)) {
      const int pid = std::atoi(e->d_name);
      if (pid > 0) parent[pid] = parentOf(pid);
    }
    ::closedir(d);
  }
  std::vector<int> out;
  const int self = ::getpid();
  for (auto [pid, ppid] : parent) {
    for (int p = ppid, hops = 0; p > 1 && hops < 64; p = parent.count(p) ? parent[p] : 0, ++hops)
      if (p == self) {
        out.push_back(pid);
        break;
      }
  }
  return out;
}

// One size, in this process: prints one row.
int runOne(int megabytes, const std::string& dir) {
  const std::string prog = dir + "/prog/", lib = prog + "lib/";
  fs::create_directories(lib);
  fs::create_directories(dir + "/config");
  fs::create_directories(dir + "/run");
  ::chmod((dir + "/run").c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", (dir + "/run").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (dir + "/config").c_str(), 1);
  ::setenv("HOME", dir.c_str(), 1);
  {
    std::ofstream toc(lib + "toc.xml", std::ios::binary);
    // The library's home page, which opens at the start, is a short text.
    toc << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TOC NAME=\"big\" HOME=\"home.txt\" ENCODING=\"DEFAULT\">\n"
           "  <ITEM FILE=\"home.txt\">home</ITEM>\n  <ITEM FILE=\"big.txt\">big</ITEM>\n</TOC>\n";
    std::ofstream(lib + "home.txt", std::ios::binary) << "home\r\n";
    const std::string text = kvbench::scriptureText(static_cast<std::size_t>(megabytes) << 20, "");
    std::ofstream(lib + "big.txt", std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
  }
  std::ofstream(prog + "Kirvan.ini", std::ios::binary) << "[SETUP]\r\nMaxOpen=5\r\n";

  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) ::setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu", 1);
  kv::RegisterPageScheme();
  int argc = 1;
  char name[] = "bigtext_bench";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);

  kv::TMainFormStart start;
  start.ProgramDir = kv::path::fromFs(prog);
  start.Param1 = "lib/";
  start.ConfigDir = kv::path::fromFs(dir + "/config/");
  start.CurrentDir = kv::path::fromFs(dir);
  start.RegistryRoot = dir + "/reg";
  kv::TMainForm form(start);
  form.resize(1000, 700);
  form.show();
  // The engine is started by the home page; its own start is not the text's.
  QElapsedTimer clock;
  clock.start();
  while (!(form.ActiveForm() && form.ActiveForm()->PageLoaded) && clock.elapsed() < 60000)
    QApplication::processEvents(QEventLoop::AllEvents, 20);
  if (!form.ActiveForm()) {
    std::printf("%4d MB  the home page did not open\n", megabytes);
    return 1;
  }

  double peakEngine = 0, peakTotal = 0;
  auto sample = [&] {
    double engine = 0;
    for (int pid : descendants()) engine += statusMb(pid, "VmRSS");
    peakEngine = std::max(peakEngine, engine);
    peakTotal = std::max(peakTotal, engine + statusMb(::getpid(), "VmRSS"));
    return engine;
  };
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, sample);
  sampler.start(50);

  clock.restart();
  kv::FDocumentView* view = form.OpenPath(kv::path::fromFs(lib + "big.txt"));
  auto* window = dynamic_cast<kv::TFrmRv*>(view);
  const double opened = clock.elapsed() / 1000.0;
  bool shown = false, asked = false;
  int height = 0;
  const char* stop = nullptr;
  while (!shown && !stop) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    if (window && window->PageLoaded && !asked) {
      // Answered once the engine has built and laid out the page.
      asked = true;
      window->WebBrowser->page()->runJavaScript(
          QStringLiteral("document.body ? document.body.scrollHeight : 0"), [&](const QVariant& v) {
            height = v.toInt();
            shown = true;
          });
    }
    if (clock.elapsed() > kLimitSeconds * 1000) stop = "not shown in time";
    if (peakEngine > kLimitEngineMb) stop = "engine over the memory limit";
  }
  const double seconds = clock.elapsed() / 1000.0;
  // What the engine keeps once the page stands.
  QElapsedTimer settle;
  settle.start();
  while (!stop && settle.elapsed() < 3000) QApplication::processEvents(QEventLoop::AllEvents, 20);
  const double kept = sample();
  double engineHwm = 0;
  for (int pid : descendants()) engineHwm += statusMb(pid, "VmHWM");
  std::printf("%4d MB  %s %7.1f s (read and built %5.1f s)  reader peak %6.0f MB  engine peak %6.0f MB "
              "(sum of peaks %6.0f)  together %6.0f MB  engine kept %6.0f MB  page height %d px\n",
              megabytes, stop ? stop : "shown in", seconds, opened, statusMb(::getpid(), "VmHWM"), peakEngine,
              engineHwm, peakTotal, kept, height);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--one") return runOne(std::atoi(argv[2]), argv[3]);
  std::vector<int> sizes = {5, 50, 200};
  if (argc > 1) {
    sizes.clear();
    for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  }
  const std::string base = fs::temp_directory_path() / ("bigtext_bench_" + std::to_string(::getpid()));
  std::printf("a GBK text of short lines opened in the main window; time from the open to a laid-out page\n");
  std::fflush(stdout);
  for (int mb : sizes) {
    const std::string dir = base + "/" + std::to_string(mb);
    fs::create_directories(dir);
    const pid_t child = ::fork();
    if (child == 0) {
      ::execl("/proc/self/exe", argv[0], "--one", std::to_string(mb).c_str(), dir.c_str(), nullptr);
      std::_Exit(127);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
      std::printf("%4d MB  the run failed (status %d)\n", mb, status);
    std::fflush(stdout);
    fs::remove_all(dir);
  }
  fs::remove_all(base);
  return 0;
}
