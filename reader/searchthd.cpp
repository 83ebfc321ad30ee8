#include "searchthd.h"

#include <utility>

namespace kv {

FSearchThd::FSearchThd(FSearchThdReports* reports) : reports_(reports) {
  thread_ = std::thread([this] { Execute(); });
}

FSearchThd::~FSearchThd() {
  {
    std::lock_guard lk(m_);
    terminated_ = true;
  }
  StopRequested.store(true);
  handled_.Cancel();
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool FSearchThd::Start(const FSearchJob& job) {
  {
    std::lock_guard lk(m_);
    if (busy_.load() || terminated_) return false;
    job_ = job;
    StopRequested.store(false);
    busy_.store(true);
    wake_ = true;  // under the lock: a wake before the thread waits is kept
  }
  cv_.notify_all();
  return true;
}

bool FSearchThd::DeliverReport() {
  Report r;
  {
    std::lock_guard lk(m_);
    if (!pending_) return false;
    r = std::move(*pending_);
    pending_.reset();
    // The search is over for the pane once its end is handed over, so a
    // search started from the end's handler is accepted.
    if (r.kind == Report::Done) busy_.store(false);
  }
  delivering_ = true;
  switch (r.kind) {
    case Report::Started:
      reports_->SearchStarted(r.word);
      break;
    case Report::Found:
      reports_->HitFound(r.node);
      break;
    case Report::Done:
      reports_->SearchDone();
      break;
  }
  delivering_ = false;
  handled_.Release();
  return true;
}

bool FSearchThd::StopAndWait() {
  if (delivering_) return false;
  RequestStop();
  std::unique_lock lk(m_);
  while (wake_ || walking_) {
    if (pending_) {
      lk.unlock();
      DeliverReport();
      lk.lock();
      continue;
    }
    cv_.wait(lk);
  }
  return true;
}

void FSearchThd::Execute() {
  FSearchJob job;
  while (Park(job)) {
    if (job.Tree && !job.SearchText.empty() && DoStart(job.SearchText)) {
      FSearchEngine engine(job);
      engine.WalkNodes(StopRequested, [&](FNode* node) { DoFound(node); });
    }
    {
      std::lock_guard lk(m_);
      walking_ = false;
    }
    cv_.notify_all();
  }
}

bool FSearchThd::Park(FSearchJob& job) {
  if (!Post(Report{})) return false;
  std::unique_lock lk(m_);
  cv_.wait(lk, [&] { return wake_ || terminated_; });
  if (terminated_) return false;
  wake_ = false;
  walking_ = true;
  job = std::move(job_);
  job_ = FSearchJob{};
  return true;
}

bool FSearchThd::DoStart(const AnsiString& word) {
  Report r;
  r.kind = Report::Started;
  r.word = word;
  return Post(std::move(r));
}

bool FSearchThd::DoFound(FNode* node) {
  Report r;
  r.kind = Report::Found;
  r.node = node;
  return Post(std::move(r));
}

bool FSearchThd::Post(Report r) {
  {
    std::lock_guard lk(m_);
    if (terminated_) return false;
    pending_ = std::move(r);
    // Under the lock, so that no report is announced once shut-down began.
    reports_->ReportWaiting();
  }
  cv_.notify_all();  // a StopAndWait may be waiting for it
  return handled_.Acquire();
}

}  // namespace kv
