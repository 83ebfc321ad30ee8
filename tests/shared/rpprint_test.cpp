/*
 * Tests page breaking and printing of a rich document. It first checks PaginateLines on bare line
 * lists, then TRPPrint driving a fake print target with a fake measurer. The fixture copies a
 * source document and style into the printable view with AssignSource; FormatPages lays it out at
 * the target's resolution, returns the page count and reports its steps through OnFormatting.
 * Print and PrintPages then drive the target. The target records its calls, and the
 * OnSendingToPrinter steps, in printer.log. The tests pin margin conversion, refusal of bad
 * margins or a missing printer before any measurer is made, page-number and style checks, copies
 * and collation, and the preview picture.
 */
#include "rpprint.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "fake_measurer.h"
#include "fake_print_target.h"
#include "rpstyle.h"

using namespace kv;
using kvtest::FakeMeasurer;
using kvtest::FakePrintTarget;

namespace {

// One-colour RGB32 image used as a picture and as a painting target.
QImage solid(int w, int h, QColor c) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  return img;
}

// Draw line with only a top and a height, all that PaginateLines reads in these cases.
TDrawLineInfo line(int top, int height) {
  TDrawLineInfo l;
  l.Top = top;
  l.Height = height;
  return l;
}

// ---------------------------------------------------------------- page breaks

TEST(PaginateLines, Table) {
  struct Case {
    const char* what;
    std::vector<TDrawLineInfo> lines;
    std::vector<TRPPageInfo> pages;
  } cases[] = {
      {"nothing", {}, {}},
      {"all fit", {line(0, 50), line(50, 50)}, {{0, 0}}},
      {"one line a page", {line(0, 60), line(60, 60), line(120, 60)}, {{0, 0}, {60, 1}, {120, 2}}},
      {"a line taller than a page stays alone", {line(0, 250), line(250, 10)}, {{0, 0}, {250, 1}}},
      // A text piece and a taller cell beside it: the row moves whole and
      // the page starts at the cell's top.
      {"row moves whole", {line(0, 40), line(60, 20), line(45, 60)}, {{0, 0}, {45, 1}}},
      // Two pictures side by side, each taller than a page: one page each,
      // and the breaking ends.
      {"two tall pictures", {line(0, 150), line(0, 150)}, {{0, 0}, {0, 1}}},
      {"three tall pictures then text",
       {line(0, 150), line(0, 150), line(0, 150), line(150, 10)},
       {{0, 0}, {0, 1}, {0, 2}, {150, 3}}},
  };
  for (const Case& c : cases) {
    std::vector<int> progress;
    // The progress callback must receive each page index from 0 upward, once each.
    EXPECT_EQ(PaginateLines(c.lines, 100, [&](int n) { progress.push_back(n); }), c.pages) << c.what;
    ASSERT_EQ(progress.size(), c.pages.size()) << c.what;
    for (std::size_t i = 0; i < progress.size(); ++i) EXPECT_EQ(progress[i], int(i)) << c.what;
  }
}

// ---------------------------------------------------------------- formatting

struct PrintFixture : ::testing::Test {
  TRPStyle style;
  TRPDocument source;
  FakePrintTarget printer;
  TRPPrint print;
  std::vector<std::string> events;
  // Counts measurers made, so a test can prove that layout never started.
  int measurers = 0;

  void SetUp() override {
    style.Width = 20;
    style.Height = 20;
    print.PrintableView->Target = &printer;
    // Each measurer measures at the target's horizontal resolution, so text widths scale with the
    // printer.
    print.PrintableView->MeasurerFactory = [this](const TRPStyle&, int ppiX, int) {
      ++measurers;
      auto m = std::make_unique<FakeMeasurer>();
      m->ppi = ppiX;
      return m;
    };
    // Formatting steps are recorded as "f<step>:<number>".
    print.OnFormatting = [this](TPrintableRP*, int n, TRPPrintingStep s) {
      events.push_back("f" + std::to_string(s) + ":" + std::to_string(n));
    };
    print.OnSendingToPrinter = [this](TPrintableRP* sender, int n, TRPPrintingStep s) {
      EXPECT_EQ(sender, print.PrintableView.get());
      // Sending steps go into the target's own log, so they interleave with its calls in order.
      printer.log.push_back("p" + std::to_string(s) + ":" + std::to_string(n));
    };
  }
  int format(TRPDisplayOptions o = rpdoImages) {
    // Clear and AssignSource are repeated on every call, so a test can format again after changing
    // the style or margins.
    print.Clear();
    print.AssignSource(source, &style);
    return print.FormatPages(o);
  }
  TPrintableRP& view() { return *print.PrintableView; }
};

TEST_F(PrintFixture, MarginsInMillimetresBecomeDevicePixels) {
  source.AddFromNewLine("a", 0);
  ASSERT_EQ(format(), 1);
  // 472 printer pixels is 20 mm at 600 dpi (20 / 25.4 * 600 = 472.4).
  EXPECT_EQ(view().LeftPx, 472);
  EXPECT_EQ(view().RightPx, 472);
  EXPECT_EQ(view().TopPx, 472);
  EXPECT_EQ(view().BottomPx, 472);
  // The page is 4961 pixels wide, and 4961 - 2 * 472 = 4017.
  EXPECT_EQ(view().ViewWidth, 4017);
  EXPECT_EQ(view().ViewHeight, 7016 - 944);
  EXPECT_EQ(view().FormatSaD.DevicePpiX, 600);
  EXPECT_EQ(view().FormatSaD.ScreenPpiY, 96);
  // The left margin of the view (5 screen pixels) is scaled to the printer.
  EXPECT_EQ(view().DrawLines[0].Left, 31);
  // Steps for one page: 0 with 0, then 1 with 0 and 1, then 2 with the page count.
  EXPECT_EQ(events, (std::vector<std::string>{"f0:0", "f1:0", "f1:1", "f2:1"}));

  print.SetLM(0);
  print.SetRM(104);  // 2457 pixels: 47 are left
  ASSERT_EQ(format(), 1);
  EXPECT_EQ(view().LeftPx, 0);
  EXPECT_EQ(view().ViewWidth, 4961 - 2457);
}

TEST_F(PrintFixture, MarginsThatLeaveNoTextAreaAreRefusedBeforeLayout) {
  source.AddFromNewLine("a", 0);
  struct {
    int l, r, t, b;
  } cases[] = {
      {105, 105, 20, 20}, {210, 0, 20, 20}, {20, 20, 0, 297}, {-1, 20, 20, 20}, {20, 20, 20, INT32_MAX}};
  for (auto& c : cases) {
    print.SetLM(c.l);
    print.SetRM(c.r);
    print.SetTM(c.t);
    print.SetBM(c.b);
    EXPECT_THROW(format(), EInvalidMargins) << c.l << " " << c.r << " " << c.t << " " << c.b;
  }
  // Every case throws before a measurer is made.
  EXPECT_EQ(measurers, 0);
}

TEST_F(PrintFixture, WithoutAPrinterNothingIsLaidOut) {
  source.AddFromNewLine("a", 0);
  printer.valid = false;
  // A target that reports itself invalid is refused.
  EXPECT_THROW(format(), EPrinter);
  view().Target = nullptr;  // and no program printer installed
  // With no target and no global printer the same exception is raised.
  ASSERT_EQ(Printer(), nullptr);
  EXPECT_THROW(format(), EPrinter);
  EXPECT_EQ(measurers, 0);
}

TEST_F(PrintFixture, AnEmptyViewHasNoPagesAndNoPreview) {
  EXPECT_EQ(format(), 0);
  EXPECT_EQ(print.GetPagesCount(), 0);
  QImage bmp;
  // An empty formatting has no page 1; the preview throws and leaves the image untouched.
  EXPECT_THROW(print.MakePreview(1, bmp), EInvalidPageNo);
  EXPECT_TRUE(bmp.isNull());
  EXPECT_EQ(events, (std::vector<std::string>{"f0:0"}));
}

TEST_F(PrintFixture, PageNumbersOutsideTheFormattingAndAMissingStyleThrow) {
  source.AddFromNewLine("a", 0);
  ASSERT_EQ(format(), 1);
  QImage img = solid(10, 10, Qt::white);
  QPainter p(&img);
  // Pages are numbered from 1, so with one page both 0 and 2 are out of range.
  EXPECT_THROW(view().DrawPage(0, p, 96, 96), EInvalidPageNo);
  EXPECT_THROW(view().DrawPage(2, p, 96, 96), EInvalidPageNo);
  try {
    view().DrawPage(2, p, 96, 96);
  } catch (const EInvalidPageNo& e) {
    EXPECT_STREQ(e.what(), "Invalid page number is specified for printing");
  }
  view().Style = nullptr;
  // Without a style every page number, valid or not, throws EStyleNotAssigned, so the style is
  // checked before the page number.
  for (int n : {0, 1, 2}) EXPECT_THROW(view().DrawPage(n, p, 96, 96), EStyleNotAssigned);
  try {
    view().DrawPage(1, p, 96, 96);
  } catch (const EStyleNotAssigned& e) {
    EXPECT_STREQ(e.what(), "Style of printable TRichPane component is not assigned");
  }
}

TEST_F(PrintFixture, APictureTallerThanThePageGetsAPageOfItsOwn) {
  // 1000 screen pixels are 6250 at 600 dpi; the text area is 6072 high.
  source.AddFromNewLine("before", 0);
  source.AddPicture(solid(10, 1000, Qt::red));
  source.AddFromNewLine("after", 0);
  ASSERT_EQ(format(rpdoImages), 3);
  const auto& lines = view().DrawLines;
  ASSERT_EQ(lines.size(), 3u);
  // The picture's 6250 pixels exceed the 6072-pixel text area, so it starts page 2 and "after"
  // starts page 3.
  EXPECT_EQ(view().Pages[1], (TRPPageInfo{lines[1].Top, 1}));
  EXPECT_EQ(view().Pages[2], (TRPPageInfo{lines[2].Top, 2}));
  // Without pictures laid out, all fits on one page.
  EXPECT_EQ(format(0), 1);
}

TEST_F(PrintFixture, ARowWithATallCellMovesWhole) {
  // 60 screen pixels at 600 / 96 are 375 printer pixels.
  style.Height = 60;  // a cell of 375 printer pixels, reaching above its line
  for (int i = 0; i < 54; ++i) source.AddFromNewLine("line", 0);
  source.AddFromNewLine("x", 0);
  source.AddQz("[Q]", solid(4, 4, Qt::blue));
  ASSERT_EQ(format(), 2);
  const auto& lines = view().DrawLines;
  const int text = int(lines.size()) - 2, cell = text + 1;
  ASSERT_LT(lines[cell].Top, lines[text].Top);
  // The second page starts at the cell's top but its first line is the text piece, since the row
  // moves whole.
  EXPECT_EQ(view().Pages[1], (TRPPageInfo{lines[cell].Top, text}));
  // Every line on the first page ends within it.
  for (int i = 0; i < text; ++i) EXPECT_LE(lines[i].Top + lines[i].Height, view().ViewHeight) << i;
}

TEST_F(PrintFixture, TwoTallPicturesSideBySideTakeAPageEach) {
  source.AddPicture(solid(10, 1000, Qt::red));
  source.AddPicture(solid(10, 1000, Qt::green));
  ASSERT_EQ(format(), 2);
  EXPECT_EQ(view().Pages[1].FirstLine, 1);
}

// ---------------------------------------------------------------- printing

// A small page at screen resolution with three pages of pictures.
struct JobFixture : PrintFixture {
  void SetUp() override {
    PrintFixture::SetUp();
    // 96 dpi with 378 x 189 pixels, the same as 100 x 50 mm, so printer pixels equal screen
    // pixels.
    printer.ppi = 96;
    printer.pw = 378;
    printer.ph = 189;
    printer.mmW = 100;
    printer.mmH = 50;
    // The target's own copy setting, which each job must restore when it ends.
    printer.copies = 5;
    print.SetLM(0);
    print.SetRM(0);
    print.SetTM(0);
    print.SetBM(0);
    // Each picture is 150 high and followed by a rule, giving one page each in the 189-pixel page.
    for (int i = 0; i < 3; ++i) {
      source.AddPicture(solid(20, 150, Qt::red));
      source.AddBreak();
    }
    ASSERT_EQ(format(), 3);
    // Formatting leaves nothing in the log, so the tests see only printing calls.
    printer.log.clear();
  }
};

TEST_F(JobFixture, CollationTable) {
  struct Case {
    bool collate, canCopy;
    std::vector<std::string> log;
  } cases[] = {
      {true,
       false,
       {"p0:0", "title T", "copies 1", "begin", "p1:1", "new", "p1:2", "new", "p1:3", "new", "p1:1", "new",
        "p1:2", "new", "p1:3", "end", "copies 5", "p2:0"}},
      {false,
       false,
       {"p0:0", "title T", "copies 1", "begin", "p1:1", "new", "p1:1", "new", "p1:2", "new", "p1:2", "new",
        "p1:3", "new", "p1:3", "end", "copies 5", "p2:0"}},
      {true,
       true,
       {"p0:0", "title T", "copies 2", "begin", "p1:1", "new", "p1:2", "new", "p1:3", "end", "copies 5",
        "p2:0"}},
      {false,
       true,
       {"p0:0", "title T", "copies 2", "begin", "p1:1", "new", "p1:2", "new", "p1:3", "end", "copies 5",
        "p2:0"}},
  };
  // Two copies are asked for. If the target cannot copy, it is set to 1 copy and pages are
  // repeated: collated as 1,2,3,1,2,3, otherwise as 1,1,2,2,3,3. If it can, it is told 2 copies
  // and each page is sent once. "new" comes between pages, never after the last.
  for (const Case& c : cases) {
    printer.log.clear();
    printer.canCopy = c.canCopy;
    print.Print("T", 2, c.collate);
    EXPECT_EQ(printer.log, c.log) << c.collate << c.canCopy;
    EXPECT_EQ(printer.copies, 5);
  }
}

TEST_F(JobFixture, BadRangesAndCopiesStartNoJob) {
  // Page 0 and page 4 fall outside the three formatted pages.
  EXPECT_THROW(print.PrintPages(0, 2, "T", 1, false), EInvalidPageNo);
  EXPECT_THROW(print.PrintPages(1, 4, "T", 1, false), EInvalidPageNo);
  // An empty range and zero copies start no job and throw nothing.
  print.PrintPages(3, 2, "T", 1, false);  // empty range
  print.PrintPages(1, 3, "T", 0, false);  // no copies
  EXPECT_TRUE(printer.log.empty());
  view().Style = nullptr;
  // A missing style throws before the job starts.
  EXPECT_THROW(print.PrintPages(1, 1, "T", 1, false), EStyleNotAssigned);
  EXPECT_TRUE(printer.log.empty());

  view().Style = &style;
  print.PrintPages(2, 3, "T", 1, false);
  EXPECT_EQ(printer.log, (std::vector<std::string>{"p0:0", "title T", "copies 1", "begin", "p1:2", "new",
                                                   "p1:3", "end", "copies 5", "p2:0"}));
}

TEST_F(JobFixture, AFailingJobIsAbortedAndTheCopiesRestored) {
  // The second new-page call fails, so the job is aborted after page 2 and the copy count is put
  // back to 5.
  printer.failAtNewPage = 2;
  printer.canCopy = true;
  EXPECT_THROW(print.Print("T", 3, true), EPrinter);
  EXPECT_EQ(printer.log, (std::vector<std::string>{"p0:0", "title T", "copies 3", "begin", "p1:1", "new",
                                                   "p1:2", "new", "abort", "copies 5"}));
  EXPECT_EQ(printer.copies, 5);
}

TEST_F(JobFixture, PagesArePaintedAtTheTargetsResolution) {
  printer.keepPages = true;
  print.Print("T", 1, false);
  ASSERT_EQ(printer.pages.size(), 3u);
  // The first picture sits one pixel right of the left margin (5 pixels).
  const QImage& p1 = printer.pages[0];
  // The picture is 20 wide, covering x 6 through 25.
  EXPECT_EQ(p1.pixelColor(6, 10), QColor(Qt::red));
  EXPECT_EQ(p1.pixelColor(25, 10), QColor(Qt::red));
  EXPECT_NE(p1.pixelColor(26, 10), QColor(Qt::red));
}

// ---------------------------------------------------------------- page pictures

TEST_F(PrintFixture, PreviewIsThePageAtScreenResolutionWhiteOutsideTheTextArea) {
  style.Color = clYellow;
  source.AddPicture(solid(50, 40, Qt::blue));
  ASSERT_EQ(format(rpdoImages), 1);
  // The preview replaces the given image's size with the page size.
  QImage bmp(3, 3, QImage::Format_RGB32);
  print.MakePreview(1, bmp);
  // 4961 x 7016 printer pixels at 600 dpi: 0.16 of that.
  EXPECT_EQ(bmp.size(), QSize(794, 1123));
  // The text area starts at 472 * 0.16 = 76 and is 643 wide.
  EXPECT_EQ(bmp.pixelColor(75, 500), QColor(Qt::white));
  EXPECT_EQ(bmp.pixelColor(76, 500), QColor(Qt::yellow));
  // 76 + 643 - 1 = 718 is the last text-area column.
  EXPECT_EQ(bmp.pixelColor(718, 500), QColor(Qt::yellow));
  EXPECT_EQ(bmp.pixelColor(719, 500), QColor(Qt::white));
  EXPECT_EQ(bmp.pixelColor(500, 75), QColor(Qt::white));
  // The picture keeps its screen size, 50 x 40, at its converted place:
  // printer x 472 + 31 + 1, y 472 + 1.
  const int x0 = 81, y0 = 76;
  EXPECT_EQ(bmp.pixelColor(x0 - 1, y0 + 10), QColor(Qt::yellow));
  EXPECT_EQ(bmp.pixelColor(x0, y0), QColor(Qt::blue));
  EXPECT_EQ(bmp.pixelColor(x0 + 49, y0 + 39), QColor(Qt::blue));
  EXPECT_EQ(bmp.pixelColor(x0 + 50, y0 + 10), QColor(Qt::yellow));
  EXPECT_EQ(bmp.pixelColor(x0 + 10, y0 + 40), QColor(Qt::yellow));
}

}  // namespace
