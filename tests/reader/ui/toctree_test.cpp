#include "toctree.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTabWidget>
#include <QUrl>
#include <filesystem>
#include <map>

#include "bmpfile.h"
#include "jpeg_bytes.h"
#include "paths.h"
#include "myconfig.h"
#include "pathtext.h"
#include "showmessage.h"
#include "test_support.h"

using namespace kv;
namespace fs = std::filesystem;

namespace {

std::string g(const char* utf8) {
  return gbk::lit(utf8);
}

// A document window that records what the pane hands it.
struct Record {
  int created = 0, destroyed = 0, released = 0;
};

class FakeDoc : public QWidget, public FDocWindow {
 public:
  explicit FakeDoc(Record& r) : rec(r) {}
  ~FakeDoc() override { ++rec.destroyed; }
  QWidget* Form() override { return this; }
  void SetEncoding(std::int32_t c) override { encoding = c; }
  void SetLineSpace(std::int32_t l) override { lineSpace = l; }
  void SetIcon(const QImage& i) override { icon = i; }
  void SetStyle(TRPStyle* s) override { style = s; }
  void SetBkBitmap(const QImage* b) override {
    bk = b;
    ++bkSets;
  }
  void SetNode(FNode* n) override { node = n; }
  void SetFileName(const AnsiString& f) override { fileName = f; }
  void SetCaption(const AnsiString& c) override { caption = c; }
  void SetQz(FQzClass* q, std::int32_t h, std::int32_t w) override {
    qz = q;
    qzHeight = h;
    qzWidth = w;
  }
  void SetPicDir(const AnsiString& p) override { picDir = p; }
  void SetEvents(FDocWindowEvents e) override { events = std::move(e); }
  void SetMarkText(const AnsiString& m) override { mark = m; }
  void SetMaxOpen(std::int32_t m) override { maxOpen = m; }
  void SetTabSheet(QWidget* s) override {
    sheet = s;
    if (s) SetSheetWindow(s, this);
  }
  void SetDictPresent(bool p) override { dict = p; }
  FNode* Node() const override { return node; }
  AnsiString FileName() const override { return fileName; }
  AnsiString MarkText() const override { return mark; }
  void LoadFile() override { ++loads; }
  void Activate() override {
    ++activations;
    if (events.OnSelect) events.OnSelect(this);
  }
  void ReleaseView() override {
    ++rec.released;
    delete sheet.data();
  }
  void UpdateView() override { ++updates; }
  void ShowAnchor(const AnsiString& f) override { anchors.push_back(f); }
  void Close() override {
    if (events.OnClose) events.OnClose(this);
  }

  Record& rec;
  std::int32_t encoding = -1, lineSpace = -1, qzHeight = 0, qzWidth = 0, maxOpen = 0;
  QImage icon;
  TRPStyle* style = nullptr;
  const QImage* bk = nullptr;
  int bkSets = 0, loads = 0, activations = 0, updates = 0;
  FNode* node = nullptr;
  AnsiString fileName, caption, picDir, mark = "unset";
  FQzClass* qz = nullptr;
  FDocWindowEvents events;
  std::vector<AnsiString> anchors;
  QPointer<QWidget> sheet;
  bool dict = false;
};

class FakeFactory : public FDocWindowFactory {
 public:
  FDocWindow* CreateDocWindow(FTocTree* owner) override {
    ++rec.created;
    auto* w = new FakeDoc(rec);
    w->setParent(owner, Qt::Window);
    return w;
  }
  Record rec;
};

FakeDoc* doc(FDocWindow* w) {
  return dynamic_cast<FakeDoc*>(w);
}

struct Messages {
  Messages() {
    old_ = SetMessageHandler([this](const AnsiString& t) { texts.push_back(gbk::toUtf8(t)); });
  }
  ~Messages() { SetMessageHandler(old_); }
  std::vector<std::string> texts;
  MessageHandler old_;
};

void write(const kvtest::TempDir& dir, const std::string& rel, const std::string& bytes) {
  fs::path p = fs::path(dir.path()) / rel;
  fs::create_directories(p.parent_path());
  kvtest::writeBytes(p.string(), bytes);
}

// A small library: a root with a start page, a folder of two texts, a text
// and an entry whose file is missing.
void makeLibrary(const kvtest::TempDir& dir, bool home = true) {
  write(dir, "toc.xml",
        "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<TOC NAME=\"" + g("小藏") + "\"" +
            (home ? " HOME=\"home.htm\"" : "") + " ENCODING=\"utf-8\">\r\n" + "<DIR NAME=\"" + g("经部") +
            "\" DIRNAME=\"jing\">\r\n" + "<ITEM FILE=\"a.txt\">" + g("金刚经") + "</ITEM>\r\n" +
            "<ITEM FILE=\"B.TXT\">" + g("心经") + "</ITEM>\r\n" + "</DIR>\r\n" + "<ITEM FILE=\"c.txt\">" +
            g("坛经") + "</ITEM>\r\n" + "<ITEM FILE=\"missing.txt\">" + g("缺本") + "</ITEM>\r\n" +
            "</TOC>\r\n");
  write(dir, "home.htm", "<html></html>");
  write(dir, "jing/a.txt", "a");
  write(dir, "jing/B.TXT", "b");
  write(dir, "c.txt", "c");
}

struct Pane {
  explicit Pane(const kvtest::TempDir& dir) {
    config.MaxOpen = 7;
    config.LineSpace = 3;
    pane = new FTocTree(&owner);
    pane->Factory = &factory;
    pane->SetConfig(&config);
    pane->Directory = dir.path() + "/";
    pane->QzWidth = 16;
    pane->QzHeight = 18;
    pane->Zanpel = true;
    auto images = std::make_shared<TImageList>();
    for (QRgb c : {qRgb(200, 160, 0), qRgb(0, 0, 200), qRgb(0, 160, 0), qRgb(200, 0, 0)}) {
      QImage img(16, 16, QImage::Format_RGB32);
      img.fill(c);
      images->Images.push_back(img);
    }
    pane->TreeView->SetImages(images);
  }
  ~Pane() { delete pane; }

  QTreeWidgetItem* item(const char* utf8) const {
    QTreeWidgetItem* found = nullptr;
    pane->TreeView->ForEachItem([&](QTreeWidgetItem* i) {
      if (!found && i->text(0) == QString::fromUtf8(utf8)) found = i;
    });
    return found;
  }
  FNode* node(const char* utf8) const { return FTocTree::NodeOf(item(utf8)); }
  int image(const char* utf8) const { return TxTreeView::ItemImage(item(utf8)); }
  void select(const char* utf8) const { pane->TreeView->setCurrentItem(item(utf8)); }

  QWidget owner;
  FMyConfig config;
  FakeFactory factory;
  FTocTree* pane;
};

}  // namespace

TEST(TocPane, ReloadReadsTheLibraryAndOpensTheStartPage) {
  kvtest::TempDir dir;
  makeLibrary(dir);
  Pane p(dir);
  p.pane->Reload();

  EXPECT_EQ(p.pane->Title(), g("小藏"));
  EXPECT_EQ(p.pane->EncodingCode(), 2);
  EXPECT_EQ(p.config.LastToc, p.pane->Directory);
  ASSERT_EQ(p.pane->TreeView->topLevelItemCount(), 1);
  QTreeWidgetItem* root = p.pane->TreeView->topLevelItem(0);
  EXPECT_EQ(root->text(0), QString::fromUtf8("小藏"));
  ASSERT_EQ(root->childCount(), 3);
  EXPECT_EQ(root->child(0)->text(0), QString::fromUtf8("经部"));
  EXPECT_EQ(root->child(0)->childCount(), 2);
  EXPECT_EQ(p.image("金刚经"), imgDocument);
  EXPECT_EQ(p.image("经部"), imgFolder);
  EXPECT_EQ(p.node("金刚经")->Path, p.pane->Directory + "jing/a.txt");
  EXPECT_EQ(p.pane->ItemOf(p.node("坛经")->TreeNode), p.item("坛经"));

  // The start page opened at once on the root node, whose image stays.
  ASSERT_EQ(p.factory.rec.created, 1);
  FNode* rootNode = FTocTree::NodeOf(root);
  FakeDoc* home = doc(rootNode->Window);
  ASSERT_TRUE(home);
  EXPECT_EQ(home->fileName, p.pane->Directory + "home.htm");
  EXPECT_EQ(home->node, rootNode);
  EXPECT_EQ(home->caption, g("小藏"));
  EXPECT_EQ(home->loads, 1);
  EXPECT_EQ(home->activations, 1);
  EXPECT_EQ(p.image("小藏"), imgFolder);

  // Reloading frees every window with its tab and every node.
  p.pane->Reload();
  EXPECT_EQ(p.factory.rec.created, 2);
  EXPECT_EQ(p.factory.rec.released, 1);
  EXPECT_EQ(p.factory.rec.destroyed, 1);
  EXPECT_EQ(p.pane->Windows().size(), 1u);
}

TEST(TocPane, OpeningANodeMakesOneWindowThenActivatesIt) {
  kvtest::TempDir dir;
  makeLibrary(dir, false);
  Pane p(dir);
  QTabWidget tabs;
  p.pane->Pc = &tabs;
  std::vector<QWidget*> sheets;
  p.pane->OnGetTabSheet = [&](QObject* sender, QWidget* sheet) {
    EXPECT_EQ(sender, p.pane);
    sheets.push_back(sheet);
    tabs.addTab(sheet, "t");
  };
  std::vector<FDocWindow*> selected;
  p.pane->OnSelect = [&](QObject*, FDocWindow* w) { selected.push_back(w); };
  p.pane->Reload();
  EXPECT_EQ(p.factory.rec.created, 0);  // no start page

  p.select("金刚经");
  p.pane->OpenSelected();
  ASSERT_EQ(p.factory.rec.created, 1);
  FNode* n = p.node("金刚经");
  FakeDoc* w = doc(n->Window);
  ASSERT_TRUE(w);
  EXPECT_EQ(w->node, n);
  EXPECT_EQ(w->fileName, n->Path);
  EXPECT_EQ(w->caption, g("金刚经"));
  EXPECT_EQ(w->encoding, 2);
  EXPECT_EQ(w->lineSpace, 3);
  EXPECT_EQ(w->maxOpen, 7);
  EXPECT_EQ(w->qzWidth, 16);
  EXPECT_EQ(w->qzHeight, 18);
  EXPECT_TRUE(w->dict);
  EXPECT_EQ(w->mark, "");
  EXPECT_EQ(w->picDir, p.pane->Directory + "images/");
  EXPECT_EQ(w->icon.pixel(0, 0), qRgb(0, 160, 0));  // image 2
  EXPECT_EQ(w->bkSets, 0);                          // no background picture
  EXPECT_EQ(w->loads, 1);
  EXPECT_EQ(w->activations, 1);
  EXPECT_EQ(p.image("金刚经"), imgOpenDocument);
  ASSERT_EQ(sheets.size(), 1u);
  EXPECT_EQ(w->sheet, sheets[0]);
  EXPECT_EQ(selected, std::vector<FDocWindow*>{w});

  // Again, by Enter: the same window comes forward, the file is not read again.
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
  QApplication::sendEvent(p.pane->TreeView, &enter);
  EXPECT_EQ(p.factory.rec.created, 1);
  EXPECT_EQ(w->activations, 2);
  EXPECT_EQ(w->loads, 1);

  // Another mark text reads it again; the same one does not.
  p.pane->OpenSelectedMarked(g("般若"));
  EXPECT_EQ(w->mark, g("般若"));
  EXPECT_EQ(w->loads, 2);
  p.pane->OpenSelectedMarked(g("般若"));
  EXPECT_EQ(w->loads, 2);
  EXPECT_EQ(w->activations, 4);

  // The open document is found by its path in any case.
  EXPECT_EQ(p.pane->FindOpenDocument(gbk::upper(n->Path)), w);

  // Closing resets the image; the window goes once its close is over.
  w->Close();
  EXPECT_EQ(n->Window, nullptr);
  EXPECT_EQ(p.image("金刚经"), imgDocument);
  EXPECT_EQ(p.factory.rec.released, 1);
  EXPECT_EQ(tabs.count(), 0);
  EXPECT_EQ(p.factory.rec.destroyed, 0);
  // Reopened before the old window is gone, a late second close of the old
  // one leaves the new window bound to the node.
  p.pane->OpenSelected();
  FakeDoc* again = doc(n->Window);
  ASSERT_TRUE(again && again != w);
  w->Close();
  EXPECT_EQ(n->Window, again);
  EXPECT_EQ(p.image("金刚经"), imgOpenDocument);
  EXPECT_EQ(p.factory.rec.released, 1);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(p.factory.rec.destroyed, 1);
  EXPECT_EQ(p.pane->Windows(), std::vector<FDocWindow*>{again});
}

TEST(TocPane, WhatDoesNotOpen) {
  kvtest::TempDir dir;
  makeLibrary(dir, false);
  Pane p(dir);
  p.pane->Reload();
  for (const char* name :
       {"经部", "小藏", "缺本"}) {  // a folder, the root without a start page, a missing file
    p.select(name);
    p.pane->OpenSelected();
  }
  p.pane->TreeView->clearSelection();
  p.pane->OpenSelected();
  p.select("经部");
  p.pane->OpenSelectedMarked("x");
  EXPECT_EQ(p.factory.rec.created, 0);
  p.select("心经");  // the table names it B.TXT, as it is on disk
  p.pane->OpenSelected();
  EXPECT_EQ(p.factory.rec.created, 1);
}

TEST(TocPane, StartPageOfTheRootOnlyAndItsWindowLeavesImagesAlone) {
  kvtest::TempDir dir;
  makeLibrary(dir);
  Pane p(dir);
  p.pane->Reload();
  FakeDoc* home = doc(p.node("小藏")->Window);
  ASSERT_TRUE(home);
  p.select("小藏");
  p.pane->OpenSelected();
  EXPECT_EQ(p.factory.rec.created, 1);
  EXPECT_EQ(home->activations, 2);
  home->Close();
  EXPECT_EQ(p.image("小藏"), imgFolder);
  EXPECT_EQ(p.node("小藏")->Window, nullptr);

  // OpenPath with a folder's Path opens the start page for that folder.
  FDocWindow* w = p.pane->OpenPath(p.node("经部")->Path);
  ASSERT_TRUE(w);
  EXPECT_EQ(doc(w)->fileName, p.pane->Directory + "home.htm");
  EXPECT_EQ(p.image("经部"), imgFolder);
}

TEST(TocPane, LinksAndPaths) {
  kvtest::TempDir dir;
  makeLibrary(dir, false);
  write(dir, "extra.txt", "e");
  Pane p(dir);
  QTabWidget tabs;
  p.pane->Pc = &tabs;
  p.pane->OnGetTabSheet = [&](QObject*, QWidget* sheet) { tabs.addTab(sheet, "t"); };
  p.pane->Reload();
  // The tree is collapsed; a link relative to the library in another case
  // opens through the tree node and shows it.
  p.pane->TreeView->collapseAll();
  p.pane->JumpTo(nullptr, "JING/A.TXT");
  ASSERT_EQ(p.factory.rec.created, 1);
  EXPECT_TRUE(p.node("金刚经")->Window);
  EXPECT_TRUE(p.item("经部")->isExpanded());

  // A file outside the tree opens without a node, once.
  p.pane->JumpTo(nullptr, "extra.txt");
  ASSERT_EQ(p.factory.rec.created, 2);
  FDocWindow* extra = p.pane->FindOpenDocument(p.pane->Directory + "extra.txt");
  ASSERT_TRUE(extra);
  EXPECT_EQ(extra->Node(), nullptr);
  EXPECT_EQ(doc(extra)->caption, p.pane->Directory + "extra.txt");
  EXPECT_EQ(doc(extra)->mark, "unset");
  p.pane->JumpTo(nullptr, "EXTRA.TXT");
  EXPECT_EQ(p.factory.rec.created, 2);
  EXPECT_EQ(doc(extra)->activations, 2);
  EXPECT_EQ(p.pane->OpenPath(p.pane->Directory + "Extra.txt"), extra);

  // A link a page resolved arrives as an address of the page's library,
  // escaped or not; it opens through the tree node, in any case.
  const std::string lib = "kvpage://0f1e/lib/";
  p.pane->JumpTo(nullptr, lib + "%63.txt");
  EXPECT_EQ(p.factory.rec.created, 3);
  ASSERT_TRUE(p.node("坛经")->Window);
  EXPECT_TRUE(doc(p.node("坛经")->Window)->anchors.empty());
  // Its fragment goes to the window, the one it opened or the one open.
  p.pane->JumpTo(nullptr, lib + "jing/b.txt#sec");
  EXPECT_EQ(p.factory.rec.created, 4);
  ASSERT_TRUE(p.node("心经")->Window);
  p.pane->JumpTo(nullptr, lib + "JING/B.TXT#%E4%B8%AD");
  EXPECT_EQ(p.factory.rec.created, 4);
  EXPECT_EQ(doc(p.node("心经")->Window)->anchors, (std::vector<AnsiString>{"sec", "%E4%B8%AD"}));
  // A raw GBK name on disk, named by its UTF-8 form (as the engine writes a
  // link) or by its own bytes: the same document.
  write(dir, g("经") + ".txt", "j");
  p.pane->JumpTo(nullptr, lib + "%E7%BB%8F.txt");
  EXPECT_EQ(p.factory.rec.created, 5);
  ASSERT_TRUE(p.pane->FindOpenDocument(p.pane->Directory + g("经") + ".txt"));
  p.pane->JumpTo(nullptr, lib + "%BE%AD.txt");
  EXPECT_EQ(p.factory.rec.created, 5);

  // A name that is nowhere still opens a window, which shows nothing.
  p.pane->JumpTo(nullptr, "nowhere.txt");
  EXPECT_EQ(p.factory.rec.created, 6);
  // A relative link that leaves the library opens nothing.
  p.pane->JumpTo(nullptr, "../outside.txt");
  p.pane->JumpTo(nullptr, lib + "../outside.txt");
  p.pane->JumpTo(nullptr, lib + "jing%2F..%2F..%2Foutside.txt");
  EXPECT_EQ(p.factory.rec.created, 6);
  // So does an absolute one, as a path or as a file address (no page has
  // one any more), and an address of the page's other places.
  kvtest::TempDir other;
  kvtest::writeBytes(other.file("secret.txt"), "x");
  p.pane->JumpTo(nullptr, kv::path::fromFs(other.file("secret.txt")));
  p.pane->JumpTo(nullptr, "file://" + kv::path::fromFs(other.file("secret.txt")));
  p.pane->JumpTo(nullptr, "file://" + p.pane->Directory + "c.txt");
  p.pane->JumpTo(nullptr, p.pane->Directory + "../" + kv::path::nameOf(kv::path::fromFs(other.path())) + "/secret.txt");
  p.pane->JumpTo(nullptr, "kvpage://0f1e/qz/c.txt");
  p.pane->JumpTo(nullptr, "kvpage://0f1e/page/kirvan_0.html");
  p.pane->JumpTo(nullptr, "kvpage://0f1e/doc/c.txt");
  EXPECT_EQ(p.factory.rec.created, 6);
  // A link of the library that leads out counts as outside, as a name, a
  // path or an address, and so does one through a linked folder; an address
  // of another scheme names no file. One that stays inside opens.
  std::filesystem::create_symlink(other.file("secret.txt"), dir.file("out.txt"));
  std::filesystem::create_symlink(other.path(), dir.file("outdir"));
  std::filesystem::create_symlink(dir.file("c.txt"), dir.file("in.txt"));
  for (const AnsiString& t : {AnsiString("out.txt"), p.pane->Directory + "out.txt", lib + "out.txt#sec",
                              AnsiString("outdir/secret.txt"), lib + "outdir/secret.txt",
                              AnsiString("irc://127.0.0.1/chan#x"), AnsiString("http://example.org/a.txt")})
    p.pane->JumpTo(nullptr, t);
  EXPECT_EQ(p.factory.rec.created, 6);
  p.pane->JumpTo(nullptr, lib + "in.txt#sec");
  EXPECT_EQ(p.factory.rec.created, 7);
  EXPECT_TRUE(p.pane->FindOpenDocument(p.pane->Directory + "in.txt"));

  // Without a page control nothing counts as open.
  p.pane->Pc = nullptr;
  EXPECT_EQ(p.pane->FindOpenDocument(p.pane->Directory + "extra.txt"), nullptr);
  EXPECT_EQ(p.pane->FindNode(gbk::upper(p.node("坛经")->Path)), p.node("坛经"));
  EXPECT_EQ(p.pane->FindNode(p.pane->Directory + "zzz"), nullptr);
}

TEST(TocPane, RelaysTheWindowsNotifications) {
  kvtest::TempDir dir;
  makeLibrary(dir, false);
  Pane p(dir);
  std::vector<std::string> log;
  p.pane->OnQryDict = [&](QObject* s, const AnsiString& word) {
    EXPECT_EQ(s, p.pane);
    log.push_back("dict " + gbk::toUtf8(word));
  };
  p.pane->OnUnSelect = [&](QObject*, FDocWindow*) { log.push_back("unselect"); };
  p.pane->Reload();
  p.pane->OpenPath(p.node("坛经")->Path);
  FakeDoc* w = doc(p.node("坛经")->Window);
  ASSERT_TRUE(w);
  w->events.OnQryDict(w, g("般若"));
  w->events.OnQryDict(w, "");  // handed on even when empty
  w->events.OnUnSelect(w);
  EXPECT_EQ(log, (std::vector<std::string>{"dict 般若", "dict ", "unselect"}));
  // Without handlers nothing is raised.
  p.pane->OnQryDict = nullptr;
  w->events.OnQryDict(w, "x");
}

TEST(TocPane, DocumentBackground) {
  kvtest::TempDir dir;
  makeLibrary(dir, false);
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  write(dir, "bk.bmp", EncodeBmp(red));
  write(dir, "bad.bmp", "not a picture");
  Pane p(dir);
  p.pane->Reload();
  p.config.Font.BkType = 1;
  p.config.Font.BkFileName = dir.file("bk.bmp");
  p.pane->SetConfig(&p.config);
  ASSERT_TRUE(p.pane->DocBackground);
  EXPECT_EQ(p.pane->DocBackground->pixel(1, 1), QColor(Qt::red).rgb());

  p.pane->OpenPath(p.node("坛经")->Path);
  FakeDoc* w = doc(p.node("坛经")->Window);
  EXPECT_EQ(w->bk, p.pane->DocBackground.get());

  // A missing or unreadable file keeps the earlier picture.
  for (const char* name : {"gone.bmp", "bad.bmp"}) {
    p.config.Font.BkFileName = dir.file(name);
    p.pane->SetConfig(&p.config);
    ASSERT_TRUE(p.pane->DocBackground);
    EXPECT_EQ(p.pane->DocBackground->pixel(1, 1), QColor(Qt::red).rgb());
  }

  // A picture saved in CMYK (or YCCK) shows its colour.
  const unsigned char blue[4] = {255, 255, 0, 0};
  for (J_COLOR_SPACE stored : {JCS_CMYK, JCS_YCCK}) {
    write(dir, "bk.jpg", kvtest::makeCmykJpeg(8, 8, blue, stored, true));
    p.config.Font.BkFileName = dir.file("bk.jpg");
    p.pane->SetConfig(&p.config);
    ASSERT_TRUE(p.pane->DocBackground);
    const QRgb c = p.pane->DocBackground->pixel(1, 1);
    EXPECT_LE(qRed(c), 8) << stored;
    EXPECT_LE(qGreen(c), 8) << stored;
    EXPECT_GE(qBlue(c), 247) << stored;
  }

  p.config.Font.BkType = 0;
  p.pane->SetConfig(&p.config);
  EXPECT_FALSE(p.pane->DocBackground);
  p.pane->ApplyDocBackground();
  EXPECT_EQ(w->bk, nullptr);
  EXPECT_EQ(w->updates, 1);
}

TEST(TocPane, TableReadFromTocIniAndAnErrorKeepsWhatWasRead) {
  kvtest::TempDir dir;
  write(dir, "toc.ini", "[this]\r\ntitle=Ini\r\n[toc]\r\nx.txt=X\r\nsub=s\r\n");
  write(dir, "x.txt", "x");
  write(dir, "sub/toc.xml",
        "<TOC NAME=\"S\"><ITEM FILE=\"y\">Y</ITEM><ITEM>bad</ITEM><ITEM FILE=\"z\">Z</ITEM></TOC>");
  Messages messages;
  Pane p(dir);
  p.pane->Reload();
  ASSERT_EQ(messages.texts.size(), 1u);
  EXPECT_TRUE(p.item("X"));
  EXPECT_TRUE(p.item("Y"));
  EXPECT_FALSE(p.item("Z"));
  p.select("X");
  p.pane->OpenSelected();
  EXPECT_EQ(p.factory.rec.created, 1);
}

TEST(TocPane, FreeingNodesIsAnnouncedAndARightClickSelects) {
  kvtest::TempDir dir;
  makeLibrary(dir, false);
  Pane p(dir);
  p.pane->Reload();
  p.pane->OpenPath(p.node("坛经")->Path);
  ASSERT_EQ(p.pane->Windows().size(), 1u);
  // Whoever holds nodes hears of it while they and their windows still live.
  int heard = 0;
  p.pane->OnFreeNodes = [&](QObject* sender) {
    EXPECT_EQ(sender, p.pane);
    EXPECT_TRUE(p.node("坛经") && p.node("坛经")->Window);
    ++heard;
  };
  p.pane->Reload();
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(p.pane->Windows().empty());
  p.pane->OnFreeNodes = nullptr;

  p.pane->resize(300, 300);
  p.pane->show();
  p.pane->TreeView->expandAll();
  QApplication::processEvents();
  QTreeWidgetItem* target = p.item("坛经");
  QPoint at = p.pane->TreeView->visualItemRect(target).center();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at),
                    p.pane->TreeView->viewport()->mapToGlobal(QPointF(at)), Qt::RightButton, Qt::RightButton,
                    Qt::NoModifier);
  QApplication::sendEvent(p.pane->TreeView->viewport(), &press);
  EXPECT_EQ(p.pane->TreeView->currentItem(), target);
  EXPECT_TRUE(target->isSelected());
}
