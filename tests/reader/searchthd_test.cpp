#include "searchthd.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "gbk.h"
#include "test_support.h"
#include "textscan.h"
#include "toc.h"

using namespace kv;

namespace {

// The pane's side, driven by the test's thread as the GUI thread: reports
// are delivered only when the test pumps.
class FakePane : public FSearchThdReports {
 public:
  std::unique_ptr<FSearchThd> thd;
  std::vector<std::string> events;
  std::function<void()> onDone;         // runs inside SearchDone
  std::function<void(FNode*)> onFound;  // runs inside HitFound

  FakePane() { thd = std::make_unique<FSearchThd>(this); }

  void ReportWaiting() override {
    std::lock_guard lk(m_);
    ++waiting_;
    cv_.notify_all();
  }
  void SearchStarted(const AnsiString& word) override { events.push_back("start " + word); }
  void HitFound(FNode* node) override {
    events.push_back("found " + node->TreeNode->Text);  // still valid here
    if (onFound) onFound(node);
  }
  void SearchDone() override {
    events.push_back("done");
    if (onDone) onDone();
  }

  // Waits for an announced report; false when none comes (a hang, as a failure).
  bool waitAnnounced() {
    std::unique_lock lk(m_);
    return cv_.wait_for(lk, std::chrono::seconds(60), [&] { return waiting_ > 0; });
  }
  // Delivers reports as the queued calls would, until an end has been handled.
  void pumpUntilDone() {
    while (true) {
      ASSERT_TRUE(waitAnnounced()) << "no report";
      {
        std::lock_guard lk(m_);
        --waiting_;
      }
      const std::size_t before = events.size();
      thd->DeliverReport();
      if (events.size() > before && events.back() == "done") return;
    }
  }
  std::vector<std::string> take() {
    std::vector<std::string> e;
    e.swap(events);
    return e;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int waiting_ = 0;
};

class SearchThd : public ::testing::Test {
 protected:
  SearchThd() {
    for (const char* c : {"a1", "b", "a2", "a3"}) {
      auto f = std::make_unique<FNode>();
      f->NodeType = FNode::Document;
      tree.Add(nullptr, c, imgDocument, imgDocument, std::move(f));
    }
    pane.pumpUntilDone();  // the end the thread reports when it first runs
    pane.take();
  }
  FSearchJob job(const std::string& word = "a") { return {word, smTitle, &tree, encDefault}; }

  TocTree tree;
  FakePane pane;
};

using Events = std::vector<std::string>;

TEST_F(SearchThd, FirstRunReportsAnEndAndIsBusyUntilItArrives) {
  FakePane fresh;
  EXPECT_TRUE(fresh.thd->IsBusy());
  EXPECT_FALSE(fresh.thd->Start(job()));
  fresh.pumpUntilDone();
  EXPECT_EQ(fresh.take(), (Events{"done"}));
  EXPECT_FALSE(fresh.thd->IsBusy());
}

TEST_F(SearchThd, ReportsArriveInWalkOrder) {
  ASSERT_TRUE(pane.thd->Start(job()));
  EXPECT_TRUE(pane.thd->IsBusy());
  pane.pumpUntilDone();
  EXPECT_EQ(pane.take(), (Events{"start a", "found a1", "found a2", "found a3", "done"}));
  EXPECT_FALSE(pane.thd->IsBusy());
  EXPECT_FALSE(pane.thd->DeliverReport());  // nothing waits
}

TEST_F(SearchThd, JobWithoutWordOrTreeGivesOnlyAnEnd) {
  for (FSearchJob j : {job(""), FSearchJob{"a", smTitle, nullptr, encDefault}}) {
    ASSERT_TRUE(pane.thd->Start(j));
    pane.pumpUntilDone();
    EXPECT_EQ(pane.take(), (Events{"done"}));
  }
}

TEST_F(SearchThd, StartWhileBusyIsIgnoredStartFromTheEndRuns) {
  ASSERT_TRUE(pane.thd->Start(job()));
  EXPECT_FALSE(pane.thd->Start(job("b")));
  int follow = 1;
  pane.onDone = [&] {
    if (follow-- > 0) {
      EXPECT_TRUE(pane.thd->Start(job("b")));  // woken before it parks: not lost
    }
  };
  pane.pumpUntilDone();
  pane.pumpUntilDone();
  EXPECT_EQ(pane.take(),
            (Events{"start a", "found a1", "found a2", "found a3", "done", "start b", "found b", "done"}));
}

TEST_F(SearchThd, StopTakesEffectAfterTheDocumentUnderTest) {
  pane.onFound = [&](FNode*) { pane.thd->RequestStop(); };
  ASSERT_TRUE(pane.thd->Start(job()));
  pane.pumpUntilDone();
  EXPECT_EQ(pane.take(), (Events{"start a", "found a1", "done"}));
  pane.onFound = nullptr;

  // A stop given right after the start, before the thread woke, is kept.
  ASSERT_TRUE(pane.thd->Start(job()));
  pane.thd->RequestStop();
  pane.pumpUntilDone();
  EXPECT_EQ(pane.take(), (Events{"start a", "found a1", "done"}));

  // A stop left from an ended search does not touch the next one.
  pane.thd->RequestStop();
  ASSERT_TRUE(pane.thd->Start(job()));
  pane.pumpUntilDone();
  EXPECT_EQ(pane.take().size(), 5u);
}

TEST_F(SearchThd, StartStopCycles) {
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(pane.thd->Start(job()));
    if (i % 2) pane.thd->RequestStop();
    pane.pumpUntilDone();
    const Events e = pane.take();
    ASSERT_EQ(e.size(), i % 2 ? 3u : 5u) << i;
    EXPECT_EQ(e.front(), "start a");
    EXPECT_EQ(e.back(), "done");
    EXPECT_FALSE(pane.thd->IsBusy());
  }
}

TEST_F(SearchThd, StopAndWaitEndsTheWalkSoTheTreeMayChange) {
  for (int i = 0; i < 50; ++i) {
    ASSERT_TRUE(pane.thd->Start(job()));
    ASSERT_TRUE(pane.thd->StopAndWait());
    const Events e = pane.take();  // handed over by StopAndWait
    ASSERT_LE(e.size(), 2u);
    if (!e.empty()) {
      EXPECT_EQ(e[0], "start a");
    }
    pane.pumpUntilDone();  // the end follows as usual
    EXPECT_EQ(pane.take(), (Events{"done"}));
  }
  tree.Clear();  // no walk reads it now
  ASSERT_TRUE(pane.thd->Start(job()));
  pane.pumpUntilDone();
  EXPECT_EQ(pane.take(), (Events{"start a", "done"}));
  EXPECT_TRUE(pane.thd->StopAndWait());  // idle: returns at once
}

TEST_F(SearchThd, StopAndWaitRefusedInsideAHandler) {
  bool inside = true;
  pane.onFound = [&](FNode*) { inside = pane.thd->StopAndWait(); };
  ASSERT_TRUE(pane.thd->Start(job()));
  pane.pumpUntilDone();
  EXPECT_FALSE(inside);
}

TEST_F(SearchThd, ShutDownWhileTheThreadWaitsForAReport) {
  ASSERT_TRUE(pane.thd->Start(job()));
  ASSERT_TRUE(pane.waitAnnounced());  // "start" waits, undelivered
  pane.thd.reset();                   // joins
  EXPECT_TRUE(pane.take().empty());

  FakePane never;  // its first end is never delivered
  never.thd.reset();
  FakePane idle;
  idle.pumpUntilDone();
  idle.thd.reset();
}

TEST_F(SearchThd, StopAbandonsALongTextUnderTest) {
  // The text holds the word only at its end, far past the first block.
  kvtest::TempDir dir;
  std::string body;
  while (body.size() < 4 * FDocumentScan::BlockBytes) body += gbk::lit("如是我闻一时佛在舍卫国\r\n");
  body += "a";
  const std::string path = dir.file("long.txt");
  kvtest::writeBytes(path, body);
  TocTree texts;
  auto f = std::make_unique<FNode>();
  f->NodeType = FNode::Document;
  f->Path = path;
  texts.Add(nullptr, "long", imgDocument, imgDocument, std::move(f));
  const FSearchJob j{"a", smFullText, &texts, encDefault};

  ASSERT_TRUE(pane.thd->Start(j));
  pane.thd->RequestStop();  // before the walk: the text is left after its first block
  pane.pumpUntilDone();
  EXPECT_EQ(pane.take(), (Events{"start a", "done"}));

  ASSERT_TRUE(pane.thd->Start(j));
  pane.pumpUntilDone();
  EXPECT_EQ(pane.take(), (Events{"start a", "found long", "done"}));
}

}  // namespace
