// Browsing a dictionary's records by range into the result list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fzd.h"
#include "test_support.h"
#include "uitexts.h"
#include "zd_fixture.h"
#include "zdbrowse.h"

using namespace kv;

namespace {

// Records what browsing does to the result list.
class FakeResults : public FResultList {
 public:
  // The order of list operations, so the tests can check that clearing and the caption happen
  // inside one begin/end pair.
  std::vector<std::string> calls;  // "begin", "clear", "end", "caption"
  std::vector<std::pair<Fzd*, int>> rows;
  AnsiString caption;
  // The number of BeginUpdate calls not yet ended; AddResult expects exactly one open level.
  int depth = 0;

  void BeginUpdate() override {
    ++depth;
    calls.push_back("begin");
  }
  void EndUpdate() override {
    --depth;
    calls.push_back("end");
  }
  void ClearResults() override {
    rows.clear();
    calls.push_back("clear");
  }
  void AddResult(Fzd* dict, int record) override {
    EXPECT_EQ(depth, 1) << "rows are added with updates suspended";
    rows.emplace_back(dict, record);
  }
  void SetResultCaption(const AnsiString& text) override {
    caption = text;
    calls.push_back("caption");
  }
};

class Browse : public ::testing::Test {
 protected:
  kvtest::TempDir dir;
  // Writes a dictionary whose titles are t0, t1, ... into the shared temporary folder and opens
  // it, so names within one test must differ.
  std::unique_ptr<Fzd> make(const std::string& name, int records) {
    kvtest::Entries entries;
    for (int i = 0; i < records; ++i) entries.emplace_back("t" + std::to_string(i), "e");
    const kvtest::DictFiles f = kvtest::writeDictionary(dir.path(), name, entries);
    return std::make_unique<Fzd>(f.idx, f.tit, f.nr);
  }
};

}  // namespace

// Blocks of 5000 numbered from 1, the last one ending at the count: 12000 gives three captions,
// and 0 gives none. A range is needed only above one block.
TEST(BrowseBlocks, OneCaptionPerBlockOf5000) {
  const struct {
    int count;
    std::vector<AnsiString> rows;
  } cases[] = {
      {0, {}},
      {1, {"1-->1"}},
      {5000, {"1-->5000"}},
      {5001, {"1-->5000", "5001-->5001"}},
      {12000, {"1-->5000", "5001-->10000", "10001-->12000"}},
      {50000,
       {"1-->5000", "5001-->10000", "10001-->15000", "15001-->20000", "20001-->25000", "25001-->30000",
        "30001-->35000", "35001-->40000", "40001-->45000", "45001-->50000"}},
  };
  for (const auto& c : cases) EXPECT_EQ(BrowseBlockCaptions(c.count), c.rows) << c.count;
  EXPECT_FALSE(BrowseNeedsRange(5000));
  EXPECT_TRUE(BrowseNeedsRange(5001));
}

TEST(BrowseBlocks, NumbersBecomeRangesLimitedToTheRecords) {
  // One-based inclusive numbers become a zero-based start with the end kept: 100..200 becomes
  // 99..200, which is 101 records.
  EXPECT_EQ(BrowseRangeOf(100, 200).Start, 99);
  EXPECT_EQ(BrowseRangeOf(100, 200).End, 200);
  // Both ends are limited to 0..count: -7..99 over 10 records becomes 0..10, and 20..30 becomes
  // 20..10. A start above the end is kept as given, and an empty dictionary gives 0..0.
  const struct {
    BrowseRange in;
    int count, start, end;
  } cases[] = {
      {{0, 10}, 10, 0, 10}, {{-1, 0}, 10, 0, 0},    {{-7, 99}, 10, 0, 10},
      {{5, 3}, 10, 5, 3},   {{20, 30}, 10, 20, 10}, {{0, 5}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const BrowseRange r = ClampBrowseRange(c.in, c.count);
    EXPECT_EQ(r.Start, c.start) << c.in.Start << ".." << c.in.End;
    EXPECT_EQ(r.End, c.end) << c.in.Start << ".." << c.in.End;
  }
}

TEST_F(Browse, ShowsTheRangeInIndexOrderAfterClearing) {
  auto d = make("d", 300);
  d->Index = 3;
  FakeResults list;
  list.rows.emplace_back(nullptr, 999);  // a previous look-up's row
  // The previous row is cleared first; records 99 through 199 follow in index order.
  EXPECT_EQ(ShowBrowseRange(*d, BrowseRangeOf(100, 200), list), 101);
  ASSERT_EQ(list.rows.size(), 101u);
  for (int i = 0; i < 101; ++i) {
    EXPECT_EQ(list.rows[i].first, d.get());
    EXPECT_EQ(list.rows[i].second, 99 + i);
  }
  EXPECT_EQ(list.caption, gbk::lit("词条[101]"));
  // The caption is set before updates resume.
  EXPECT_EQ(list.calls, (std::vector<std::string>{"begin", "clear", "caption", "end"}));

  // The whole dictionary; a range reaching past its end is cut there.
  EXPECT_EQ(ShowBrowseRange(*d, {0, 300}, list), 300);
  // 250..5000 becomes 249..300: 51 rows, the last being record 299.
  EXPECT_EQ(ShowBrowseRange(*d, BrowseRangeOf(250, 5000), list), 51);
  EXPECT_EQ(list.rows.back().second, 299);
}

TEST_F(Browse, EmptyRangesAndClosedDictionariesClearTheListAndShowZero) {
  auto d = make("d", 20);
  auto fresh = make("new", 0);  // no titles: not opened
  ASSERT_FALSE(fresh->Opened());
  // A dictionary that is not opened counts as having no records.
  EXPECT_EQ(BrowseRecordCount(*fresh), 0);
  EXPECT_EQ(BrowseRecordCount(*d), 20);
  const struct {
    Fzd* dict;
    BrowseRange range;
  } cases[] = {
      {d.get(), BrowseRangeOf(15, 10)},  // first above last
      {d.get(), BrowseRangeOf(0, 0)},    // nothing chosen
      {d.get(), BrowseRangeOf(30, 40)},  // past the records
      {fresh.get(), {0, 5}},
  };
  for (const auto& c : cases) {
    FakeResults list;
    list.rows.emplace_back(nullptr, 1);
    // Each case clears the old row, shows a zero caption and leaves the update count balanced.
    EXPECT_EQ(ShowBrowseRange(*c.dict, c.range, list), 0);
    EXPECT_TRUE(list.rows.empty());
    EXPECT_EQ(list.caption, gbk::lit("词条[0]"));
    EXPECT_EQ(list.depth, 0);
  }
}
