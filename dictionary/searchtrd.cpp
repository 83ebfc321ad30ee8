#include "searchtrd.h"

#include <algorithm>
#include <utility>

#include "threadprio.h"

namespace kv {

FSearchTrd::FSearchTrd(FSearchReports* reports) : reports_(reports) {
  Reset();
  thread_ = std::thread([this] { Execute(); });
}

FSearchTrd::~FSearchTrd() {
  {
    std::lock_guard lk(m_);
    terminated_ = true;
    if (StopRequested) StopRequested->store(true);
  }
  wakeCv_.notify_all();
  roomCv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void FSearchTrd::Reset() {
  query_ = Query{};
}

void FSearchTrd::AddDictionary(Fzd* dict) {
  query_.dicts.push_back(dict);
}

void FSearchTrd::SetQuery(std::uint8_t mode, bool fullText, const AnsiString& key) {
  query_.mode = mode;
  query_.fullText = fullText;
  query_.key = key;
}

bool FSearchTrd::Start() {
  {
    std::lock_guard lk(m_);
    if (busy_ || terminated_) return false;
    job_ = query_;
    StopRequested = std::make_shared<std::atomic<bool>>(false);
    busy_ = true;
    wake_ = true;  // kept under the lock: a wake before the wait is not lost
  }
  wakeCv_.notify_one();
  return true;
}

void FSearchTrd::RequestStop() {
  {
    std::lock_guard lk(m_);
    if (busy_ && StopRequested) StopRequested->store(true);
  }
  roomCv_.notify_all();  // a scan waiting for room sees the stop
}

bool FSearchTrd::Busy() const {
  std::lock_guard lk(m_);
  return busy_;
}

void FSearchTrd::WaitParked() {
  std::unique_lock lk(m_);
  parkedCv_.wait(lk, [&] { return !busy_; });
}

std::size_t FSearchTrd::QueuedReports() const {
  std::lock_guard lk(m_);
  return outbox_.size();
}

bool FSearchTrd::ScanWaitsForRoom() const {
  std::lock_guard lk(m_);
  return waitingForRoom_;
}

void FSearchTrd::StopAndDiscard() {
  RequestStop();
  WaitParked();
  DiscardReports();
}

void FSearchTrd::DeliverReports() {
  if (delivering_) {
    // Called again from inside a report (a nested event loop): deliver the
    // rest later, behind the reports being handed over now.
    reports_->ReportsWaiting();
    return;
  }
  delivering_ = true;
  const std::uint64_t discards = discards_;
  const auto deadline = std::chrono::steady_clock::now() + SliceTime;
  std::vector<Report> slice;
  bool more = true;
  reports_->BeginUpdate();
  while (more && discards_ == discards) {
    {
      std::lock_guard lk(m_);
      // A few hundred at a time keeps the lock short and the clock read rare.
      const std::size_t n = std::min<std::size_t>(outbox_.size(), 256);
      slice.assign(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(n));
      outbox_.erase(outbox_.begin(), outbox_.begin() + static_cast<std::ptrdiff_t>(n));
      more = !outbox_.empty();
      if (!more) notified_ = false;
    }
    roomCv_.notify_one();
    for (const Report& r : slice) {
      if (discards_ != discards) break;  // the window dropped them meanwhile
      if (r.done) {
        // Every row of the look-up is shown before its end.
        reports_->EndUpdate();
        reports_->SearchDone();
        reports_->BeginUpdate();
      } else {
        reports_->AddResult(r.dict, r.record);
      }
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
  }
  reports_->EndUpdate();
  delivering_ = false;
  // The rest in a later turn of the event loop, after painting and input.
  if (more && discards_ == discards) reports_->ReportsWaiting();
}

void FSearchTrd::DiscardReports() {
  ++discards_;
  {
    std::lock_guard lk(m_);
    outbox_.clear();
    notified_ = false;
  }
  roomCv_.notify_all();
}

void FSearchTrd::Execute() {
  setCurrentThreadLowestPriority();
  nice_.store(currentThreadNice());
  while (true) {
    Query q;
    std::shared_ptr<std::atomic<bool>> stop;
    {
      std::unique_lock lk(m_);
      wakeCv_.wait(lk, [&] { return wake_ || terminated_; });
      if (terminated_) break;
      wake_ = false;
      q = std::move(job_);
      stop = StopRequested;
    }
    RunLookup(q, stop.get());
    Finish();
  }
}

void FSearchTrd::RunLookup(const Query& q, const std::atomic<bool>* stop) {
  DictPos = -1;
  HitIndex = -1;
  Current = nullptr;
  while (!stop->load(std::memory_order_relaxed)) {
    if (DictPos == -1) {  // no dictionary started yet
      Current = NextDictionary(q);
      if (!Current) return;
      continue;
    }
    const int r =
        HitIndex == -1 ? Current->SearchFirst(q.key, q.mode, q.fullText, stop) : Current->SearchNext();
    HitIndex = r;
    if (r >= 0) {
      Found(Current, r);
      continue;
    }
    // -1 (no more hits, or stopped) or -2 (not open): the next dictionary.
    Current = NextDictionary(q);
    if (!Current) return;
  }
}

Fzd* FSearchTrd::NextDictionary(const Query& q) {
  HitIndex = -1;
  while (++DictPos < static_cast<int>(q.dicts.size())) {
    Fzd* d = q.dicts[static_cast<std::size_t>(DictPos)];
    // A result row keeps the dictionary's index in 8 bits: dictionaries
    // beyond the 256th take no part in look-ups.
    if (d && d->Opened() && d->Index >= 0 && d->Index < MaxLookupDictionaries) return d;
  }
  return nullptr;
}

void FSearchTrd::Found(Fzd* dict, int record) {
  post(Report{dict, record, false}, false);
}

void FSearchTrd::Finish() {
  post(Report{nullptr, 0, true}, true);
}

void FSearchTrd::post(const Report& r, bool endOfLookup) {
  bool notify;
  {
    std::unique_lock lk(m_);
    // A hit waits while the queue is full: the scan keeps only a short way
    // ahead of the window, so a stop is not followed by a flood of rows.
    if (!endOfLookup) {
      waitingForRoom_ = true;
      roomCv_.wait(lk, [&] {
        return outbox_.size() < MaxQueuedReports || terminated_ || (StopRequested && StopRequested->load());
      });
      waitingForRoom_ = false;
    }
    outbox_.push_back(r);
    notify = !notified_;
    notified_ = true;
    if (endOfLookup) {
      busy_ = false;
      StopRequested.reset();
      parkedCv_.notify_all();
    }
  }
  if (notify) reports_->ReportsWaiting();
}

}  // namespace kv
