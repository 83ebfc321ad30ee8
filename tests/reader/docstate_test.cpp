/*
 * Checks the docstate rules for bookmarks, main-window placement and reopening documents against
 * fakes that record what they were asked. Each fixture test gets a fresh FMyConfig loaded from an
 * ini file in its own temp folder, so anything saved can be read back from disk by a second
 * config. FakeHost opens documents as tabs and logs every path it is asked for. FakeDoc keeps its
 * state in plain fields and records position jumps and activations, so the tests can check what
 * the rules did to each document.
 */
#include "docstate.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "inifile.h"
#include "myconfig.h"
#include "test_support.h"

using namespace kv;

namespace {

struct FakeDoc : FDocumentView {
  AnsiString file, caption;
  bool startPage = false, maximized = false;
  // Starts at {1, 2, 3, 4} so that a reopened document can be shown to have kept its given bounds:
  // a width of 3 means SetBounds was never called.
  FWindowBounds bounds{1, 2, 3, 4};
  std::int32_t position = 0;
  std::vector<std::int32_t> wentTo;
  int activated = 0;

  AnsiString DocFileName() const override { return file; }
  AnsiString DocCaption() const override { return caption; }
  bool IsStartPage() const override { return startPage; }
  bool IsMaximized() const override { return maximized; }
  FWindowBounds Bounds() const override { return bounds; }
  void Maximize() override { maximized = true; }
  void SetBounds(const FWindowBounds& b) override { bounds = b; }
  std::int32_t GetPosition() override { return position; }
  void GoToPosition(std::int32_t p) override { wentTo.push_back(p); }
  void Activate() override { ++activated; }
};

// Documents open as tabs; paths in `existing` can be opened.
struct FakeHost : FDocumentHost {
  std::set<AnsiString> existing;
  std::vector<std::unique_ptr<FakeDoc>> tabs;
  FakeDoc* active = nullptr;
  std::vector<AnsiString> opened;

  // The path is logged before any check, so `opened` also lists failed attempts. A path that is
  // already open reuses its tab instead of adding a second one. A path neither open nor in
  // `existing` gives nullptr.
  FDocumentView* OpenPath(const AnsiString& path) override {
    opened.push_back(path);
    for (auto& t : tabs)
      if (t->file == path) return active = t.get();
    if (!existing.count(path)) return nullptr;
    return active = add(path);
  }
  std::vector<FDocumentView*> Documents() override {
    std::vector<FDocumentView*> v;
    for (auto& t : tabs) v.push_back(t.get());
    return v;
  }
  FDocumentView* ActiveDocument() override { return active; }
  // Does not change `active`; tests that need an active document set it themselves.
  FakeDoc* add(const AnsiString& path) {
    tabs.push_back(std::make_unique<FakeDoc>());
    tabs.back()->file = path;
    tabs.back()->caption = "caption of " + path;
    return tabs.back().get();
  }
};

class DocState : public ::testing::Test {
 protected:
  // Saves go to the ini file in the temp folder, not to a shared one.
  DocState() {
    config.IniFileName = dir.file("Kirvan.ini");
    config.Load();
  }
  kvtest::TempDir dir;
  FMyConfig config;
  FakeHost host;
};

TEST_F(DocState, SetBookmarkStoresTheActiveDocumentAndSaves) {
  EXPECT_FALSE(SetBookmark(config, host, 3));  // no document
  FakeDoc* d = host.add("/lib/a,b.txt");
  d->caption = "T, with commas";
  d->position = 77;
  host.active = d;
  // Slots outside 0..9 are refused even when a document is active.
  for (int bad : {-1, 10}) EXPECT_FALSE(SetBookmark(config, host, bad));
  ASSERT_TRUE(SetBookmark(config, host, 3));
  EXPECT_EQ(config.Bookmarks[3].Path, "/lib/a,b.txt");
  EXPECT_EQ(config.Bookmarks[3].Position, 77);
  // Path, position and caption are joined by commas, yet both the comma in the path and the one in
  // the title read back whole.
  EXPECT_EQ(TIniFile(config.IniFileName).ReadString("BOOKMARK", "3", ""), "/lib/a,b.txt,77,T, with commas");

  d->file = "/lib/other.txt";
  ASSERT_TRUE(SetBookmark(config, host, 3));  // replaced without asking
  FMyConfig again;
  again.IniFileName = config.IniFileName;
  again.Load();
  EXPECT_EQ(again.Bookmarks[3].Path, "/lib/other.txt");
  EXPECT_EQ(again.Bookmarks[3].Title, "T, with commas");
}

TEST_F(DocState, BookmarkCaptions) {
  config.Bookmarks[2].Title = "Sutra";
  EXPECT_EQ(BookmarkCaption(config, 2), gbk::lit("书签") + "2 - Sutra");
  EXPECT_EQ(BookmarkCaption(config, 0), gbk::lit("书签") + "0 - ");
  EXPECT_EQ(BookmarkCaption(config, 10), "");
}

TEST_F(DocState, GotoBookmarkOpensAndPositions) {
  config.Bookmarks[1] = {"T", "/lib/a.txt", 12};
  config.Bookmarks[2] = {"T", "/lib/gone.txt", 5};
  host.existing = {"/lib/a.txt"};
  // An empty or out-of-range slot returns before OpenPath is called. Slot 2 does call OpenPath,
  // which fails because its file is not in `existing`.
  EXPECT_EQ(GotoBookmark(config, host, 0), nullptr);  // empty slot: nothing asked
  EXPECT_EQ(GotoBookmark(config, host, 11), nullptr);
  EXPECT_TRUE(host.opened.empty());
  EXPECT_EQ(GotoBookmark(config, host, 2), nullptr);
  FDocumentView* w = GotoBookmark(config, host, 1);
  ASSERT_TRUE(w);
  EXPECT_EQ(static_cast<FakeDoc*>(w)->wentTo, (std::vector<std::int32_t>{12}));
}

TEST_F(DocState, ShortCutKeys) {
  struct Case {
    std::set<int> down;
    FBookmarkKey::Action act;
    int slot;
    // Each case runs with the flag first false and then true. This shows when the flag is written
    // and when it is left alone.
    int handled;  // -1: left as it was
  } cases[] = {
      {{vkMenu, 0x33}, FBookmarkKey::Goto, 3, 1},
      {{vkControl, 0x30}, FBookmarkKey::Set, 0, 1},
      {{vkMenu, vkControl, 0x39}, FBookmarkKey::Goto, 9, 1},  // Alt wins
      {{vkControl, 0x35, 0x32}, FBookmarkKey::Set, 2, 1},     // the lowest digit
      {{0x33}, FBookmarkKey::None, -1, 0},                    // neither down
      {{vkMenu}, FBookmarkKey::None, -1, -1},
      {{vkControl, 0x63}, FBookmarkKey::None, -1, -1},  // keypad 3 does not count
  };
  for (const auto& c : cases) {
    for (bool before : {false, true}) {
      bool handled = before;
      // The lambda answers "is this virtual key down". 0x30..0x39 are the digit-row keys. With Alt
      // and Ctrl both down, Alt's Goto is chosen. With two digits down, the lower one is used.
      FBookmarkKey k = BookmarkShortCut([&](int vk) { return c.down.count(vk) > 0; }, handled);
      EXPECT_EQ(k.Act, c.act);
      EXPECT_EQ(k.Slot, c.slot);
      EXPECT_EQ(handled, c.handled == -1 ? before : c.handled == 1);
    }
  }
  // Consumed even when nothing is opened or stored.
  bool handled = false;
  // Ctrl+4 asks for a bookmark in slot 4, but the host has no active document. Nothing is stored,
  // yet the key still counts as handled.
  BookmarkShortCut(
      config, host, [](int vk) { return vk == vkControl || vk == 0x34; }, handled);
  EXPECT_TRUE(handled);
  EXPECT_EQ(config.Bookmarks[4].Path, "");
}

TEST_F(DocState, RestorePlacement) {
  struct Case {
    int setup, lastState, left, top, width, height;
    FPlacement::Kind mode;
    bool maximize;
  } cases[] = {
      {0, 1, 10, 20, 300, 400, FPlacement::Centred, false},
      {1, 0, 10, 20, 300, 400, FPlacement::Maximized, false},
      {2, 0, 10, 20, 300, 400, FPlacement::Bounds, false},
      {2, 1, 10, 20, 300, 400, FPlacement::Bounds, true},
      {7, 5, 10, 20, 300, 400, FPlacement::Bounds, true},
      {2, 1, -1, -1, -1, -1, FPlacement::Centred, false},  // maximized at every close
      {2, 0, 10, 20, 300, -1, FPlacement::Centred, false},
  };
  // A setup of 0 centres the window and 1 maximizes it. Any other setup (2, 7) restores the saved
  // bounds, maximized when the last state is nonzero (5 counts). A saved size of -1 falls back to
  // centring.
  for (const auto& c : cases) {
    config.MainWinState = c.setup;
    config.LastMainWinState = c.lastState;
    config.LastMainWinLeft = c.left;
    config.LastMainWinTop = c.top;
    config.LastMainWinWidth = c.width;
    config.LastMainWinHeight = c.height;
    FPlacement p = RestorePlacement(config);
    EXPECT_EQ(p.Mode, c.mode) << c.setup << " " << c.height;
    // Only Bounds mode carries a rectangle and a Maximize flag worth checking.
    if (p.Mode != FPlacement::Bounds) continue;
    EXPECT_EQ(p.Maximize, c.maximize);
    EXPECT_EQ((std::array{p.Rect.Left, p.Rect.Top, p.Rect.Width, p.Rect.Height}),
              (std::array{c.left, c.top, c.width, c.height}));
  }
}

TEST_F(DocState, SaveWindowPlacementKeepsBoundsWhenMaximized) {
  // The second call passes maximized bounds. Only the state changes to 1; the normal bounds from
  // the first call are kept, so a later restore still has a normal size.
  SaveWindowPlacement(config, false, {5, 6, 700, 800});
  EXPECT_EQ(config.LastMainWinState, 0);
  SaveWindowPlacement(config, true, {0, 0, 1920, 1080});
  EXPECT_EQ(config.LastMainWinState, 1);
  EXPECT_EQ((std::array{config.LastMainWinLeft, config.LastMainWinTop, config.LastMainWinWidth,
                        config.LastMainWinHeight}),
            (std::array{5, 6, 700, 800}));
}

// The start page is left out of LastFiles, and the stale entry is replaced, which leaves two
// entries. The start page can still be stored as the active document. An entry's value reads
// bounds, position and maximized flag, as "10,20,30,40,3,0" shows for a.txt.
TEST_F(DocState, OpenDocumentsSavedAndReopened) {
  FakeDoc* start = host.add("/lib/index.txt");
  start->startPage = true;
  FakeDoc* a = host.add("/lib/a.txt");
  a->bounds = {10, 20, 30, 40};
  a->position = 3;
  FakeDoc* b = host.add("/lib/b.txt");
  b->maximized = true;
  host.active = start;
  config.LastFiles.push_back({"/stale", 0, 0, 0, 0, 0, 0});
  SaveOpenDocuments(config, host);
  EXPECT_EQ(config.LastActive, "/lib/index.txt");  // the start page may be active
  ASSERT_EQ(config.LastFiles.size(), 2u);
  EXPECT_EQ(FMyConfig::LastFileValue(config.LastFiles[0]), "10,20,30,40,3,0");
  EXPECT_EQ(config.LastFiles[1].Path, "/lib/b.txt");
  EXPECT_EQ(config.LastFiles[1].Maximized, 1);

  // No active tab: ACTIVE keeps its value.
  host.active = nullptr;
  config.LastActive = "/kept";
  SaveOpenDocuments(config, host);
  EXPECT_EQ(config.LastActive, "/kept");

  config.LastActive = "/lib/a.txt";
  FakeHost next;
  next.existing = {"/lib/a.txt", "/lib/b.txt"};
  // Entry fields run path, maximized, left, top, width, height, position. gone.txt is tried first
  // and opens nothing; the rest reopen in saved order.
  config.LastFiles.insert(config.LastFiles.begin(), {"/lib/gone.txt", 0, 1, 1, 1, 1, 0});
  ReopenDocuments(config, next);
  EXPECT_EQ(next.opened, (std::vector<AnsiString>{"/lib/gone.txt", "/lib/a.txt", "/lib/b.txt"}));
  ASSERT_EQ(next.tabs.size(), 2u);
  EXPECT_EQ((std::array{next.tabs[0]->bounds.Left, next.tabs[0]->bounds.Height}), (std::array{10, 40}));
  EXPECT_EQ(next.tabs[0]->wentTo, (std::vector<std::int32_t>{3}));
  EXPECT_TRUE(next.tabs[1]->maximized);
  // Only the document named by LastActive (a.txt) is activated, once.
  EXPECT_EQ(next.tabs[0]->activated, 1);
  EXPECT_EQ(next.tabs[1]->activated, 0);

  // LastOpenFile 0 opens nothing but still activates.
  FakeHost off;
  off.add("/lib/a.txt");
  // Nothing is opened, but the tab already showing LastActive's path is still activated.
  config.LastOpenFile = 0;
  ReopenDocuments(config, off);
  EXPECT_TRUE(off.opened.empty());
  EXPECT_EQ(off.tabs[0]->activated, 1);
}

TEST_F(DocState, AMaximizedDocumentReopensWithItsNormalBounds) {
  // a.txt is maximized with stored normal bounds 30, 40, 500 x 400. b.txt is maximized with all
  // bounds zero.
  config.LastFiles = {{"/lib/a.txt", 1, 30, 40, 500, 400, 0}, {"/lib/b.txt", 1, 0, 0, 0, 0, 0}};
  FakeHost next;
  next.existing = {"/lib/a.txt", "/lib/b.txt"};
  ReopenDocuments(config, next);
  ASSERT_EQ(next.tabs.size(), 2u);
  EXPECT_TRUE(next.tabs[0]->maximized);
  EXPECT_EQ((std::array{next.tabs[0]->bounds.Left, next.tabs[0]->bounds.Width}), (std::array{30, 500}));
  // No bounds stored: the window keeps the ones it was given.
  EXPECT_TRUE(next.tabs[1]->maximized);
  // No bounds were stored for b.txt, so SetBounds was not called and FakeDoc's default width of 3
  // remains.
  EXPECT_EQ(next.tabs[1]->bounds.Width, 3);
}

// In an 800 x 400 area with a 20-pixel step, the window is 600 x 300 and step n sits at 20n. At n
// = 5 the bottom edge is 100 + 300 = 400, still inside. Step 6 would reach 420, so it restarts at
// 0 and n = 7 lands where n = 1 did.
TEST(CascadeBounds, StepsDownAndStartsAgainBeforeLeavingTheArea) {
  struct Case {
    int n;
    FWindowBounds want;
  } cases[] = {
      {0, {0, 0, 600, 300}},     {1, {20, 20, 600, 300}},
      {5, {100, 100, 600, 300}}, {6, {0, 0, 600, 300}},  // in 800 x 400 a sixth step would leave it
      {7, {20, 20, 600, 300}},
  };
  for (const Case& c : cases) {
    FWindowBounds b = CascadeBounds(c.n, 800, 400, 20);
    EXPECT_EQ((std::array{b.Left, b.Top, b.Width, b.Height}),
              (std::array{c.want.Left, c.want.Top, c.want.Width, c.want.Height}))
        << c.n;
  }
}

}  // namespace
