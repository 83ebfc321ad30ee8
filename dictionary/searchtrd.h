#pragma once
// The look-up thread: created parked, it scans the dictionaries of one
// look-up at a time at the lowest priority and parks again. Hits and the end
// of a look-up wait in the thread's queue until the GUI thread takes them, so
// they reach the window in order, the end after the last hit, and a closing
// window can drop them before it frees any dictionary. The GUI thread takes
// them in short slices, so the window keeps painting and answering however
// many hits a look-up has; the scan waits while the queue is full, so a stop
// ends the look-up after the few hits already queued.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "fzd.h"
#include "gbk.h"

namespace kv {

// What a look-up reports; the window implements it, tests fake it.
class FSearchReports {
 public:
  virtual ~FSearchReports() = default;
  // Search thread: reports are waiting; arrange one call of
  // FSearchTrd::DeliverReports() on the GUI thread (a queued call).
  virtual void ReportsWaiting() = 0;
  // GUI thread, from DeliverReports(), in the order found.
  virtual void AddResult(Fzd* dict, int record) = 0;
  virtual void SearchDone() = 0;
  // Around each slice of hits: rows added between them may be shown once,
  // at the end (before SearchDone).
  virtual void BeginUpdate() {}
  virtual void EndUpdate() {}
};

// The progress of a look-up: stored by the scanning thread from each
// dictionary's OnSearchProgress, read by the window's timer. The three need
// not agree with each other.
struct FSearchProgress {
  std::atomic<int> ProgressZdIndex{0};
  std::atomic<int> ProgressPos{0};
  std::atomic<int> ProgressMax{0};
  void Store(int zd_index, int pos, int max) {
    ProgressZdIndex.store(zd_index, std::memory_order_relaxed);
    ProgressPos.store(pos, std::memory_order_relaxed);
    ProgressMax.store(max, std::memory_order_relaxed);
  }
};

class FSearchTrd {
 public:
  explicit FSearchTrd(FSearchReports* reports);
  // Stops a running look-up, ends the thread and joins it. The reports
  // object must outlive this.
  ~FSearchTrd();
  FSearchTrd(const FSearchTrd&) = delete;
  FSearchTrd& operator=(const FSearchTrd&) = delete;

  // The query, written on the GUI thread; Start takes a copy, so writing it
  // while a look-up runs changes only the next one.
  void Reset();
  void AddDictionary(Fzd* dict);
  void SetQuery(std::uint8_t mode, bool fullText, const AnsiString& key);

  // Wakes the thread for a look-up of the query. False when one runs.
  bool Start();
  // Asks the running look-up to stop before its next record. Each look-up
  // has its own flag: a request that comes after a look-up ended does
  // nothing to the next one.
  void RequestStop();
  // From Start until the thread has parked again.
  bool Busy() const;
  // A look-up whose queue is full waits for the window to take hits: wait
  // for the park after a stop, or while reports are being delivered.
  void WaitParked();

  // Hits queued at most; the scan waits for room beyond them.
  static constexpr std::size_t MaxQueuedReports = 4096;
  // The time one delivery hands reports to the window before it lets the
  // event loop turn (and asks for another delivery).
  static constexpr std::chrono::milliseconds SliceTime{8};

  // GUI thread: hands a slice of the waiting reports to the window, in
  // order; arranges another delivery when reports remain.
  void DeliverReports();
  // GUI thread: drops the reports not yet delivered.
  void DiscardReports();
  // What a closing window does before it frees the dictionaries: stop the
  // look-up, wait until the thread has parked, drop its reports.
  void StopAndDiscard();

  // What the queue holds now: the reports not yet taken by the window, and
  // whether the scan waits for room in it.
  std::size_t QueuedReports() const;
  bool ScanWaitsForRoom() const;

  // The thread's nice value once it runs (19 when the lowest priority took).
  int ThreadNice() const { return nice_.load(); }

 private:
  struct Query {
    std::uint8_t mode = 0;
    bool fullText = false;
    AnsiString key;
    std::vector<Fzd*> dicts;
  };
  struct Report {
    Fzd* dict = nullptr;
    int record = 0;
    bool done = false;
  };

  void Execute();
  void RunLookup(const Query& q, const std::atomic<bool>* stop);
  Fzd* NextDictionary(const Query& q);
  void Found(Fzd* dict, int record);
  void Finish();
  void post(const Report& r, bool endOfLookup);

  FSearchReports* reports_;

  // GUI side.
  Query query_;
  bool delivering_ = false;
  std::uint64_t discards_ = 0;

  // Thread side, valid during one look-up.
  int DictPos = -1;
  int HitIndex = -1;
  Fzd* Current = nullptr;

  mutable std::mutex m_;
  std::condition_variable wakeCv_;
  std::condition_variable parkedCv_;
  std::condition_variable roomCv_;  // the queue has room, or a stop came
  bool wake_ = false;
  bool busy_ = false;
  bool terminated_ = false;
  Query job_;
  std::shared_ptr<std::atomic<bool>> StopRequested;  // the running look-up's
  std::deque<Report> outbox_;
  bool notified_ = false;
  bool waitingForRoom_ = false;
  std::atomic<int> nice_{0};

  std::thread thread_;
};

}  // namespace kv
