#pragma once
// The search pane's worker: one thread that lives as long as its owner,
// parked between searches. It reports the start of a search, every hit and
// the end (also once when it first runs, and after a wake-up without a word
// or a tree) to the GUI thread, one report at a time, and waits until each
// has been handled: rows appear in walk order, and an FNode is still valid
// while its row is added.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <thread>

#include "cancelsem.h"
#include "gbk.h"
#include "searchengine.h"

namespace kv {

struct FNode;

// The search pane's side of the reports.
class FSearchThdReports {
 public:
  virtual ~FSearchThdReports() = default;
  // Search thread: a report waits. Arrange one later call of
  // FSearchThd::DeliverReport on the GUI thread (a queued call); never call
  // back into the thread from here.
  virtual void ReportWaiting() = 0;
  // GUI thread, from DeliverReport, in order.
  virtual void SearchStarted(const AnsiString& word) = 0;
  virtual void HitFound(FNode* node) = 0;
  virtual void SearchDone() = 0;
};

class FSearchThd {
 public:
  // The thread starts at once and parks, reporting its first end.
  explicit FSearchThd(FSearchThdReports* reports);
  // Stops the search, releases a wait for a report and joins the thread.
  // Undelivered reports are dropped; the reports object must outlive this,
  // and no report handler may destroy the thread.
  ~FSearchThd();
  FSearchThd(const FSearchThd&) = delete;
  FSearchThd& operator=(const FSearchThd&) = delete;

  // GUI thread: wakes the thread for job. False (nothing changes) while a
  // search is busy. A job without a word or a tree gives only an end report.
  // The tree must stay unchanged until the search has ended.
  bool Start(const FSearchJob& job);
  // From an accepted Start until its end report reaches the GUI thread;
  // also from construction until the first end report has. What the pane
  // shows; before changing the tree, use StopAndWait.
  bool IsBusy() const { return busy_.load(); }
  // The stop button: the walk ends after the document under test. Start
  // clears it, so a stop given after a start is never lost.
  void RequestStop() { StopRequested.store(true); }

  // GUI thread: hands the waiting report to its handler and lets the thread
  // go on. False when none waits.
  bool DeliverReport();
  // GUI thread, not from a report handler: stops the search and waits until
  // no walk runs (the tree may then change), handing reports meanwhile to
  // their handlers. The end report follows later, as usual. False when called
  // from a handler (it cannot wait there).
  bool StopAndWait();

  std::atomic<bool> StopRequested{false};

 private:
  struct Report {
    enum Kind { Started, Found, Done } kind = Done;
    AnsiString word;
    FNode* node = nullptr;
  };

  void Execute();
  // Reports the end, then waits for the next job; false at shut-down.
  bool Park(FSearchJob& job);
  bool DoStart(const AnsiString& word);
  bool DoFound(FNode* node);
  // Hands r to the GUI thread and waits until it has been handled; false
  // when shut-down ended the wait.
  bool Post(Report r);

  FSearchThdReports* reports_;
  std::atomic<bool> busy_{true};
  bool delivering_ = false;  // GUI thread only

  std::mutex m_;
  std::condition_variable cv_;  // wake-ups, reports and the walk's end
  bool wake_ = false;
  bool walking_ = false;
  bool terminated_ = false;
  FSearchJob job_;
  std::optional<Report> pending_;
  CancelableSemaphore handled_;

  std::thread thread_;
};

}  // namespace kv
