// The look-up thread: order of reports, stops, parking and waking, and the
// reports a closing window drops.
#include "searchtrd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "threadprio.h"
#include "uitexts.h"
#include "zd_fixture.h"
#include "zdlookup.h"

using kv::FSearchTrd;
using kv::Fzd;

namespace {

using Row = std::pair<Fzd*, int>;

// The window's side: reports arrive as a queued call that the test thread,
// standing in for the GUI thread, runs.
class FakeWindow : public kv::FSearchReports {
 public:
  std::vector<Row> rows;
  int done = 0;
  std::function<void(Fzd*, int)> onResult;

  void ReportsWaiting() override {
    {
      std::lock_guard lk(m_);
      ++waiting_;
    }
    cv_.notify_all();
  }
  void AddResult(Fzd* d, int r) override {
    rows.emplace_back(d, r);
    if (onResult) onResult(d, r);
  }
  void SearchDone() override { ++done; }

  // Runs the queued deliveries until `target` look-ups have ended. False
  // when nothing arrives for a long time: a lost wake-up or report.
  bool pumpUntilDone(FSearchTrd& t, int target) {
    while (done < target) {
      std::unique_lock lk(m_);
      if (!cv_.wait_for(lk, std::chrono::seconds(60), [&] { return waiting_ > 0; })) return false;
      --waiting_;
      lk.unlock();
      t.DeliverReports();
    }
    return true;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int waiting_ = 0;
};

// Polls until the condition holds; false when it still fails after a minute.
bool eventually(const std::function<bool()>& cond) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class SearchThread : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
  std::vector<std::unique_ptr<Fzd>> dicts;

  Fzd* makeDict(const std::string& name, const kvtest::Entries& entries, int index) {
    auto f = kvtest::writeDictionary(dir.path(), name, entries);
    dicts.push_back(std::make_unique<Fzd>(f.idx, f.tit, f.nr));
    dicts.back()->Index = index;
    return dicts.back().get();
  }
  Fzd* manyTitles(const std::string& name, int n, int index) {
    kvtest::Entries e;
    for (int i = 0; i < n; ++i) e.push_back({"t" + std::to_string(i), "x"});
    return makeDict(name, e, index);
  }
  static void query(FSearchTrd& t, const std::vector<Fzd*>& ds, const std::string& key,
                    std::uint8_t mode = kv::smNormal, bool fullText = false) {
    t.Reset();
    for (Fzd* d : ds) t.AddDictionary(d);
    t.SetQuery(mode, fullText, key);
  }
};

TEST_F(SearchThread, TwoDictionariesWithThreeAndTwoHitsGiveFiveRowsInOrder) {
  Fzd* a = makeDict("a", {{"ab1", ""}, {"x", ""}, {"AB2", ""}, {"y", ""}, {"abc", ""}, {"b", ""}}, 0);
  Fzd* closed = makeDict("c", {{"ab", ""}}, 1);
  closed->Close();
  Fzd* b = makeDict("b", {{"z", "ab"}, {"Ab", ""}, {"q", ""}, {"aB", ""}}, 2);
  Fzd* beyond = makeDict("d", {{"ab", ""}}, 256);  // a row cannot name it
  FakeWindow w;
  kv::FSearchProgress progress;
  for (Fzd* d : {a, b})
    d->OnSearchProgress = [&](Fzd*, int zd, int pos, int max) { progress.Store(zd, pos, max); };
  FSearchTrd t(&w);
  query(t, {a, closed, b, beyond}, "ab");
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(w.pumpUntilDone(t, 1));
  EXPECT_EQ(w.rows, (std::vector<Row>{{a, 0}, {a, 2}, {a, 4}, {b, 1}, {b, 3}}));
  EXPECT_EQ(progress.ProgressZdIndex.load(), -1);
  EXPECT_EQ(progress.ProgressMax.load(), 0);
  t.WaitParked();
  EXPECT_FALSE(t.Busy());
  // Two steps below the thread that made it, as the class library's lowest
  // is; never the idle end of the scale, where a busy machine starves it.
  EXPECT_EQ(t.ThreadNice(), std::min(kv::currentThreadNice() + kv::kLowestPrioritySteps, 19))
      << "the thread does not run at the lowest priority";
}

TEST_F(SearchThread, NoOpenDictionaryEndsAtOnceWithNoHits) {
  Fzd* closed = makeDict("c", {{"ab", ""}}, 0);
  closed->Close();
  FakeWindow w;
  FSearchTrd t(&w);
  query(t, {closed}, "ab");
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(w.pumpUntilDone(t, 1));
  EXPECT_TRUE(w.rows.empty());
}

TEST_F(SearchThread, AStopEndsTheLookupWithinOneRecordAndKeepsTheRowsFound) {
  Fzd* d = manyTitles("d", 400, 0);
  FakeWindow w;
  FSearchTrd t(&w);
  int lastPos = -1;
  d->OnSearchProgress = [&](Fzd*, int zd, int pos, int) {
    if (zd >= 0) lastPos = pos;
    if (pos == 10) t.RequestStop();  // as the GUI's stop arriving here
  };
  query(t, {d, d}, "");
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(w.pumpUntilDone(t, 1));
  EXPECT_EQ(lastPos, 10) << "no record after the stop was looked at";
  ASSERT_EQ(w.rows.size(), 11u);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(w.rows[static_cast<std::size_t>(i)], Row(d, i));
}

TEST_F(SearchThread, AStopForOneLookupNeverCutsTheNextOneOrAnExport) {
  Fzd* d = manyTitles("d", 50, 0);
  FakeWindow w;
  FSearchTrd t(&w);
  query(t, {d}, "");
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(w.pumpUntilDone(t, 1));
  t.RequestStop();  // arrives after the look-up ended
  // The export walks the dictionary with a scan of its own.
  int n = 0;
  for (int r = d->SearchFirst("", kv::smNormal, false); r >= 0; r = d->SearchNext()) ++n;
  EXPECT_EQ(n, 50);
  w.rows.clear();
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(w.pumpUntilDone(t, 2));
  EXPECT_EQ(w.rows.size(), 50u);
}

TEST_F(SearchThread, OnlyOneLookupAtATime) {
  Fzd* d = manyTitles("d", 200, 0);
  FakeWindow w;
  FSearchTrd t(&w);
  std::mutex gate;
  std::unique_lock hold(gate);
  d->OnSearchProgress = [&](Fzd*, int, int pos, int) {
    if (pos == 0) std::lock_guard wait(gate);  // held until the test lets go
  };
  query(t, {d}, "t1");
  ASSERT_TRUE(t.Start());
  EXPECT_TRUE(t.Busy());
  EXPECT_FALSE(t.Start());
  query(t, {d}, "nothing");  // changes only the next look-up
  hold.unlock();
  ASSERT_TRUE(w.pumpUntilDone(t, 1));
  EXPECT_EQ(w.rows.size(), 111u);  // t1, t10-t19, t100-t199
}

TEST_F(SearchThread, AClosingWindowDropsQueuedHitsBeforeFreeingDictionaries) {
  Fzd* d = manyTitles("d", 30, 0);
  FakeWindow w;
  FSearchTrd t(&w);
  query(t, {d}, "");
  ASSERT_TRUE(t.Start());
  t.WaitParked();  // every hit and the end wait in the queue, undelivered
  t.StopAndDiscard();
  dicts.clear();  // the dictionaries are freed
  t.DeliverReports();
  EXPECT_TRUE(w.rows.empty());
  EXPECT_EQ(w.done, 0);
  // The thread goes on serving later look-ups.
  Fzd* e = manyTitles("e", 3, 0);
  query(t, {e}, "");
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(w.pumpUntilDone(t, 1));
  EXPECT_EQ(w.rows.size(), 3u);
}

TEST_F(SearchThread, ReportsKeepTheirOrderWhenDeliveryIsEnteredAgain) {
  Fzd* d = manyTitles("d", 40, 0);
  FakeWindow w;
  FSearchTrd t(&w);
  w.onResult = [&](Fzd*, int r) {
    if (r == 3) t.DeliverReports();  // a nested event loop inside a report
  };
  query(t, {d}, "");
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(w.pumpUntilDone(t, 1));
  ASSERT_EQ(w.rows.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(w.rows[static_cast<std::size_t>(i)].second, i);
}

TEST_F(SearchThread, RepeatedStartAndStopCycles) {
  Fzd* a = manyTitles("a", 120, 0);
  Fzd* b = manyTitles("b", 80, 1);
  FakeWindow w;
  FSearchTrd t(&w);
  const int cycles = 300;
  for (int c = 0; c < cycles; ++c) {
    w.rows.clear();
    query(t, {a, b}, c % 3 == 0 ? "t1" : "", kv::smNormal, c % 5 == 0);
    ASSERT_TRUE(t.Start()) << "cycle " << c;  // right after the last end
    const bool stopped = c % 2 == 1;
    if (stopped) t.RequestStop();
    ASSERT_TRUE(w.pumpUntilDone(t, c + 1)) << "cycle " << c << ": a wake or an end was lost";
    // "t1": t1, t10-t19 and t100-t119 of a, t1 and t10-t19 of b, in every
    // mode; the empty key matches every title, except in full text.
    const std::size_t full = c % 3 == 0 ? 42u : (c % 5 == 0 ? 0u : 200u);
    if (stopped)
      EXPECT_LE(w.rows.size(), full);
    else
      EXPECT_EQ(w.rows.size(), full) << "cycle " << c;
    for (std::size_t i = 1; i < w.rows.size(); ++i)
      EXPECT_TRUE(w.rows[i - 1].first != w.rows[i].first || w.rows[i - 1].second < w.rows[i].second);
  }
  EXPECT_EQ(w.done, cycles);
}

// More hits than the queue holds: the scan waits for the window, which takes
// them a slice at a time, and nothing is lost or reordered. A stop reaches a
// scan that waits for room.
TEST_F(SearchThread, AFullQueueHoldsTheScanUntilTheWindowTakesItsHits) {
  const int n = static_cast<int>(FSearchTrd::MaxQueuedReports) * 3;
  Fzd* d = manyTitles("d", n, 0);
  FakeWindow w;
  FSearchTrd t(&w);
  query(t, {d}, "t");
  ASSERT_TRUE(t.Start());
  ASSERT_TRUE(w.pumpUntilDone(t, 1));
  ASSERT_EQ(w.rows.size(), static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) ASSERT_EQ(w.rows[static_cast<std::size_t>(i)].second, i);

  w.rows.clear();
  ASSERT_TRUE(t.Start());
  // Nothing is delivered: the scan fills the queue and waits for room.
  ASSERT_TRUE(eventually([&] { return t.ScanWaitsForRoom(); })) << t.QueuedReports() << " queued";
  EXPECT_EQ(t.QueuedReports(), FSearchTrd::MaxQueuedReports);
  EXPECT_TRUE(t.Busy());
  t.RequestStop();
  t.WaitParked();
  ASSERT_TRUE(w.pumpUntilDone(t, 2));
  EXPECT_LE(w.rows.size(), FSearchTrd::MaxQueuedReports + 1);
  EXPECT_GE(w.rows.size(), FSearchTrd::MaxQueuedReports);
}

TEST_F(SearchThread, DestroyedWhileALookupRuns) {
  Fzd* d = manyTitles("d", 2000, 0);
  FakeWindow w;
  {
    FSearchTrd t(&w);
    query(t, {d, d, d}, "t", kv::smInclude, true);
    ASSERT_TRUE(t.Start());
  }  // stops, ends and joins the thread
  SUCCEED();
}

}  // namespace

namespace {

TEST(Lookup, TextIsTrimmedOfBlanksAndControlBytes) {
  EXPECT_EQ(kv::TrimLookupText("  abc "), "abc");
  EXPECT_EQ(kv::TrimLookupText(" \t\r\n "), "");
  EXPECT_EQ(kv::TrimLookupText("\x01"
                               "a b\x1F"),
            "a b");
  EXPECT_EQ(kv::TrimLookupText(kv::gbk::lit(" 中文 ")), kv::gbk::lit("中文"));
}

TEST_F(SearchThread, StatusCountsOpenAndSelectedDictionaries) {
  Fzd* a = makeDict("a", {{"x", ""}}, 0);
  Fzd* b = makeDict("b", {{"x", ""}}, 1);
  Fzd* c = makeDict("c", {{"x", ""}}, 2);
  c->Close();
  a->Selected = true;
  c->Selected = true;
  const kv::DictionaryCount n = kv::CountDictionaries({a, b, c});
  EXPECT_EQ(n.open, 2);
  EXPECT_EQ(n.selected, 2);
  EXPECT_EQ(kv::FormatUiText(kv::GetUiText(16), {n.open, n.selected}),
            kv::gbk::lit("2本辞典可用/选择了2本辞典"));
}

}  // namespace
