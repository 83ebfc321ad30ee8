/*
 * Lays a borrowed document out at the printer's resolution, cuts its draw lines into pages and
 * draws any page onto a printer or onto a picture at screen resolution. FormatPages must run
 * first: it sets the margin and text-area pixels, FormatSaD and Pages, and DrawPage, PrintPages
 * and MakePreview all read them. Sizes move between printer, screen and target resolutions through
 * scale. A single process-wide printer slot serves every view whose own Target is null.
 */
#include "rpprint.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <climits>

#include "fontmeasurer.h"
#include "fonts.h"
#include "richpaint.h"
#include "rpstyle.h"

namespace kv {

namespace {

// Owns the installed printer. Printer() hands out a raw pointer that stays valid only while this
// slot still holds that object.
std::unique_ptr<TRPPrintTarget>& printerSlot() {
  static std::unique_ptr<TRPPrintTarget> p;
  return p;
}

// Summed in 64 bits so that Top + Height cannot overflow 32 bits.
std::int64_t bottomOf(const TDrawLineInfo& l) {
  return std::int64_t(l.Top) + l.Height;
}

// MulDiv over 64-bit values, rounded half away from zero and kept within
// 32 bits; a zero divisor gives 0.
std::int32_t scale(std::int64_t v, std::int64_t mul, std::int64_t div) {
  if (div == 0) return 0;
  // The product of two 64-bit values may need 128 bits. Rounding adds half the divisor: scale(5,
  // 1, 2) gives (5 + 1) / 2 = 3.
  __int128 n = static_cast<__int128>(v) * mul;
  bool neg = (n < 0) != (div < 0);
  __int128 an = n < 0 ? -n : n, ad = div < 0 ? -div : div;
  __int128 q = (an + ad / 2) / ad;
  if (neg) q = -q;
  return static_cast<std::int32_t>(std::clamp<__int128>(q, INT32_MIN, INT32_MAX));
}

// A picture drawn onto the target at (x, y), its screen size converted to
// the target's resolution.
void drawBitmap(QPainter& c, int x, int y, const QImage& bmp, const TScreenAndDevice& s, int tx, int ty) {
  if (bmp.isNull()) return;
  // The picture's screen size is converted to the target's resolution; for example, 96 pixels at a
  // 96 ppi screen become 600 pixels on a 600 ppi target.
  c.drawImage(QRect(x, y, scale(bmp.width(), tx, s.ScreenPpiX), scale(bmp.height(), ty, s.ScreenPpiY)), bmp);
}

}  // namespace

std::vector<TRPPageInfo> PaginateLines(const std::vector<TDrawLineInfo>& Lines, std::int32_t PageHeight,
                                       const std::function<void(int)>& OnPage) {
  std::vector<TRPPageInfo> pages;
  const std::int64_t n = static_cast<std::int64_t>(Lines.size());
  if (n == 0) return pages;
  pages.push_back({0, 0});
  if (OnPage) OnPage(0);
  // The smallest top from each line on: a page starts at the highest line
  // that begins above the bottom of its first line, and whatever the
  // smallest top after that line is, it is such a line when it lies above
  // that bottom.
  std::vector<std::int32_t> minTop(std::size_t(n) + 1, INT32_MAX);
  // Suffix minima: minTop[k] is the smallest Top among lines k to n-1, and minTop[n] stays
  // INT32_MAX.
  for (std::int64_t k = n - 1; k >= 0; --k)
    minTop[std::size_t(k)] = std::min(minTop[std::size_t(k) + 1], Lines[std::size_t(k)].Top);
  std::int64_t i = 0;
  while (i < n) {
    const TRPPageInfo cur = pages.back();
    const TDrawLineInfo& li = Lines[std::size_t(i)];
    // A line that ends within the current page's height from its TopY stays on that page.
    if (bottomOf(li) <= std::int64_t(cur.TopY) + PageHeight) {
      ++i;
      continue;
    }
    // Line i starts the next page, with the lines before it on its row.
    std::int64_t d = i;
    // Walks back over earlier lines of this page whose bottoms reach below line i's top, meaning
    // they share its row, and stops at the first one that does not.
    for (std::int64_t j = i - 1; j >= cur.FirstLine; --j) {
      if (bottomOf(Lines[std::size_t(j)]) > li.Top)
        d = j;
      else
        break;
    }
    // A row taller than a page: the page keeps at least its first line.
    if (d == cur.FirstLine) ++d;
    // This happens only when line i is the page's first line and also the last line of the
    // document; the rest stays on the current page.
    if (d >= n) break;
    std::int32_t top = Lines[std::size_t(d)].Top;
    const std::int32_t after = minTop[std::size_t(d) + 1];
    // A later line that starts above line d's bottom pulls the page top up so that it is not cut
    // off. For example, d spans 1000 to 1040 and a later line starts at 990, so the page top
    // becomes 990.
    if (after < bottomOf(Lines[std::size_t(d)])) top = std::min(top, after);
    pages.push_back({top, static_cast<std::int32_t>(d)});
    if (OnPage) OnPage(static_cast<int>(pages.size()) - 1);
    // Resumes at d, so the new page's lines are measured against that page's bottom.
    i = d;
  }
  return pages;
}

TRPPrintTarget* Printer() {
  return printerSlot().get();
}

// After the swap, Target holds the previous printer, and it goes back to the caller.
std::unique_ptr<TRPPrintTarget> SetPrinter(std::unique_ptr<TRPPrintTarget> Target) {
  std::swap(printerSlot(), Target);
  return Target;
}

// ---------------------------------------------------------------------------

TPrintableRP::TPrintableRP() {
  BorrowItems();
}

TRPPrintTarget& TPrintableRP::target() const {
  // The view's own Target takes precedence over the program's printer.
  TRPPrintTarget* t = Target ? Target : Printer();
  if (!t) throw EPrinter("No printer is installed");
  return *t;
}

void TPrintableRP::raise(const TRPPrintingEvent& e, int page, TRPPrintingStep step) {
  if (e) e(this, page, step);
}

int TPrintableRP::FormatPages() {
  // Starting is raised before the printer is checked, so a throw after it is never followed by
  // Finished.
  raise(OnFormatting, 0, rppsStarting);
  TRPPrintTarget& t = target();
  t.Validate();
  const int ppiX = t.PpiX(), ppiY = t.PpiY();
  const int pw = t.PageWidth(), ph = t.PageHeight();
  const int mmW = t.PageWidthMM(), mmH = t.PageHeightMM();
  if (ppiX <= 0 || ppiY <= 0 || pw <= 0 || ph <= 0 || mmW <= 0 || mmH <= 0)
    throw EPrinter("The printer reports no page size");
  if (LeftMarginMM < 0 || RightMarginMM < 0 || TopMarginMM < 0 || BottomMarginMM < 0) throw EInvalidMargins();
  // Millimetres are converted to printer pixels through the page's pixel and millimetre sizes; for
  // example, 20 mm on a page 4800 px / 203 mm wide gives scale(20, 4800, 203) = 473.
  const std::int32_t l = scale(LeftMarginMM, pw, mmW), r = scale(RightMarginMM, pw, mmW);
  const std::int32_t tp = scale(TopMarginMM, ph, mmH), b = scale(BottomMarginMM, ph, mmH);
  const std::int64_t w = std::int64_t(pw) - l - r, h = std::int64_t(ph) - tp - b;
  // The width and height are computed in 64 bits so that margins wider than the page show up as a
  // value of zero or less.
  if (w <= 0 || h <= 0) throw EInvalidMargins();
  LeftPx = l;
  RightPx = r;
  TopPx = tp;
  BottomPx = b;
  ViewWidth = static_cast<std::int32_t>(w);
  ViewHeight = static_cast<std::int32_t>(h);

  FormatSaD = TScreenAndDevice{};
  FormatSaD.ScreenPpiX = ScreenPpiX;
  FormatSaD.ScreenPpiY = ScreenPpiY;
  FormatSaD.DevicePpiX = ppiX;
  FormatSaD.DevicePpiY = ppiY;
  FormatSaD.LeftMarginDevice = FormatSaD.ScaleX(LeftMargin);
  Pages.clear();
  // Without a style, Pages stays empty after the clear above and nothing is laid out.
  if (!Style) {
    ClearTemporal();
    return 0;
  }
  std::unique_ptr<TRPMeasurer> m = MeasurerFactory ? MeasurerFactory(*Style, ppiX, ppiY)
                                                   : std::make_unique<TFontMeasurer>(*Style, ppiX, ppiY);
  // The items are laid out at the text area's width in printer pixels.
  FormatItems(*m, ViewWidth, Style->Width, Style->Height, false, false);
  // With no draw lines, no pages are made and neither Proceeding nor Finished is raised.
  if (DrawLines.empty()) return 0;

  Pages = PaginateLines(DrawLines, ViewHeight,
                        [&](int completed) { raise(OnFormatting, completed, rppsProceeding); });
  raise(OnFormatting, PageCount(), rppsProceeding);
  raise(OnFormatting, PageCount(), rppsFinished);
  return PageCount();
}

void TPrintableRP::DrawPage(int PageNo, QPainter& Canvas) {
  QPaintDevice* dev = Canvas.device();
  // A painter with no device falls back to the screen resolution.
  DrawPage(PageNo, Canvas, dev ? dev->logicalDpiX() : ScreenPpiX, dev ? dev->logicalDpiY() : ScreenPpiY);
}

void TPrintableRP::DrawPage(int PageNo, QPainter& Canvas, int PpiX, int PpiY) {
  if (!Style) throw EStyleNotAssigned();
  if (PageNo < 1 || PageNo > PageCount()) throw EInvalidPageNo();
  if (PpiX <= 0) PpiX = ScreenPpiX;
  if (PpiY <= 0) PpiY = ScreenPpiY;
  const TRPStyle& style = *Style;
  const TScreenAndDevice& s = FormatSaD;
  const TRPPageInfo& page = Pages[std::size_t(PageNo - 1)];
  const std::int64_t lineCount = static_cast<std::int64_t>(DrawLines.size());
  const std::int64_t first = page.FirstLine;
  // The page ends one line before the next page's first line; the last page ends at the last draw
  // line.
  const std::int64_t last = std::min<std::int64_t>(
      PageNo < PageCount() ? Pages[std::size_t(PageNo)].FirstLine - 1 : lineCount - 1, lineCount - 1);
  // Subtracting offset moves a line at page.TopY to TopPx, the top of the text area on paper.
  const std::int64_t offset = std::int64_t(page.TopY) - TopPx;
  // Printer pixels to target pixels.
  auto cx = [&](std::int64_t v) { return scale(v, PpiX, s.DevicePpiX); };
  auto cy = [&](std::int64_t v) { return scale(v, PpiY, s.DevicePpiY); };

  // The destructor restores the painter's state on every way out, including exceptions.
  struct Saved {
    QPainter& c;
    explicit Saved(QPainter& p) : c(p) { c.save(); }
    ~Saved() { c.restore(); }
  } saved(Canvas);
  Canvas.setBrush(Qt::NoBrush);

  // The text area's background, painted at screen resolution.
  const std::int32_t W = scale(ViewWidth, s.ScreenPpiX, s.DevicePpiX);
  const std::int32_t H = scale(ViewHeight, s.ScreenPpiY, s.DevicePpiY);
  QImage back;
  if (BackgroundStyle != bsNoBitmap && !BackgroundBitmap.isNull() && W > 0 && H > 0) {
    // Tiles on paper do not scroll.
    if (BackgroundStyle == bsTiledAndScrolled) BackgroundStyle = bsTiled;
    back = QImage(W, H, QImage::Format_RGB32);
    if (!back.isNull()) {
      TRPPaintView view;
      view.ClientWidth = W;
      view.ClientHeight = H;
      view.BackgroundBitmap = &BackgroundBitmap;
      view.BackgroundStyle = BackgroundStyle;
      QPainter bp(&back);
      DrawBack(bp, QRect(0, 0, W, H), W, H, &style, view, qGuiApp ? QGuiApplication::palette() : QPalette());
    }
  }
  // Without a background picture, the text area is filled with the style's colour, with its screen
  // size converted to target pixels.
  if (!back.isNull()) {
    drawBitmap(Canvas, cx(LeftPx), cy(TopPx), back, s, PpiX, PpiY);
  } else {
    Canvas.fillRect(QRect(cx(LeftPx), cy(TopPx), scale(W, PpiX, s.ScreenPpiX), scale(H, PpiY, s.ScreenPpiY)),
                    ColorToQColor(style.Color));
  }

  for (std::int64_t i = first; i <= last; ++i) {
    const TDrawLineInfo& line = DrawLines[std::size_t(i)];
    const TLineInfo* item = ItemOf(line);
    if (!item) continue;
    const int x = cx(std::int64_t(line.Left) + LeftPx);
    // The vertical position is relative to the page: the line's document y minus offset, then
    // converted.
    const int y = cy(std::int64_t(line.Top) - offset);
    if (item->IsText()) {
      const TFontInfo* fi = style.TextStyles().Find(item->Kind);
      if (!fi) continue;
      QFont font = MakeFont(fi->FontName, fi->Size, fi->Style, PpiY);
      Canvas.setFont(font);
      Canvas.setPen(ColorToQColor(fi->Color));
      // drawText takes a baseline, so adding the ascent puts the top of the glyphs at line.Top.
      Canvas.drawText(x, y + QFontMetrics(font).ascent(), gbk::toQString(line.Text));
      continue;
    }
    switch (item->Kind) {
      case rpkBreak: {
        const TFontInfo* f0 = style.TextStyles().Find(0);
        // The rule sits 5 screen pixels below the line's top and runs from 5 pixels right of the
        // line's left edge to RightMargin + 5 pixels before the text area's right edge. These
        // amounts are converted to printer pixels first, then to target pixels.
        const std::int64_t y1 = std::int64_t(line.Top) - offset + scale(5, s.DevicePpiY, s.ScreenPpiY);
        const std::int64_t x1 = std::int64_t(line.Left) + LeftPx + scale(5, s.DevicePpiX, s.ScreenPpiX);
        const std::int64_t x2 = std::int64_t(ViewWidth) + LeftPx -
                                scale(std::int64_t(RightMargin) + 5, s.DevicePpiX, s.ScreenPpiX);
        Canvas.setPen(ColorToQColor(f0 ? f0->Color : clWindowText));
        Canvas.drawLine(cx(x1), cy(y1), cx(x2), cy(y1));
        break;
      }
      case rpkQz:
      case rpkPicture:
      case rpkHotSpot:
      case rpkBullet: {
        // The item on a scratch picture at screen resolution, over what lies
        // under it, then converted to the target.
        int w = 0, h = 0;
        if (item->Kind == rpkQz) {
          w = style.Width;
          h = style.Height;
        } else if (item->Kind == rpkPicture) {
          w = item->Graphic.width();
          h = item->Graphic.height();
        } else if (item->ImageList) {
          w = item->ImageList->Width;
          h = item->ImageList->Height;
        }
        // A piece with no size, such as a bullet without an image list, is not drawn.
        if (w <= 0 || h <= 0) break;
        QImage bmp(w, h, QImage::Format_RGB32);
        if (bmp.isNull()) break;
        {
          QPainter bp(&bmp);
          if (!back.isNull()) {
            bmp.fill(ColorToQColor(style.Color));
            // Shifts the background by the piece's position in the text area, in screen pixels, so
            // the part under the piece shows through its transparent pixels.
            bp.drawImage(QPoint(-scale(line.Left, s.ScreenPpiX, s.DevicePpiX),
                                -scale(std::int64_t(line.Top) - page.TopY, s.ScreenPpiY, s.DevicePpiY)),
                         back);
          } else {
            bmp.fill(ColorToQColor(style.Color));
          }
          if (item->Kind == rpkQz)
            bp.drawImage(QRect(0, 0, w, h), item->Graphic);
          else if (item->Kind == rpkPicture)
            bp.drawImage(0, 0, item->Graphic);
          else
            bp.drawImage(0, 0, item->ImageList->Image(item->ImageIndex));
        }
        drawBitmap(Canvas, x, y, bmp, s, PpiX, PpiY);
        break;
      }
      default:
        break;
    }
  }
}

void TPrintableRP::PrintPages(int First, int Last, const AnsiString& Title, int Copies, bool Collate) {
  // An empty range or a copy count below one returns before the style and page checks, and no
  // events are raised.
  if (First > Last || Copies < 1) return;
  if (!Style) throw EStyleNotAssigned();
  if (First < 1 || Last > PageCount()) throw EInvalidPageNo();
  TRPPrintTarget& t = target();
  raise(OnSendingToPrinter, 0, rppsStarting);
  t.SetTitle(Title);
  const int savedCopies = t.Copies();
  const bool deviceCopies = t.CanCopy();
  // When the device makes copies, the program draws each page once; otherwise it repeats the pages
  // itself.
  const int loops = deviceCopies ? 1 : Copies;
  try {
    t.SetCopies(deviceCopies ? Copies : 1);
    t.BeginDoc();
    // For pages 1 to 3 with 2 copies made by the program, collating prints 1,2,3,1,2,3 and not
    // collating prints 1,1,2,2,3,3.
    const int outer = Collate ? loops : Last - First + 1;
    const int inner = Collate ? Last - First + 1 : loops;
    for (int a = 0; a < outer; ++a) {
      for (int b = 0; b < inner; ++b) {
        const int page = Collate ? First + b : First + a;
        DrawPage(page, t.Canvas(), t.PpiX(), t.PpiY());
        raise(OnSendingToPrinter, page, rppsProceeding);
        // A new page is started between drawn pages but not after the last one.
        if (a != outer - 1 || b != inner - 1) t.NewPage();
      }
    }
    t.EndDoc();
  } catch (...) {
    t.Abort();
    t.SetCopies(savedCopies);
    throw;
  }
  t.SetCopies(savedCopies);
  raise(OnSendingToPrinter, 0, rppsFinished);
}

// ---------------------------------------------------------------------------

TRPPrint::TRPPrint() : PrintableView(std::make_unique<TPrintableRP>()) {}

TRPPrint::~TRPPrint() = default;

void TRPPrint::AssignSource(const TRPDocument& Source, const TRPStyle* Style, const QImage& BackgroundBitmap,
                            TBackgroundStyle BackgroundStyle) {
  TPrintableRP& v = *PrintableView;
  v.ShareLinesFrom(Source);
  v.Style = Style;
  // QImage::copy makes a deep copy, so later edits to the caller's image do not reach the
  // printout.
  v.BackgroundBitmap = BackgroundBitmap.copy();
  v.BackgroundStyle = BackgroundStyle;
}

int TRPPrint::FormatPages(TRPDisplayOptions Options) {
  PrintableView->DisplayOptions = Options;
  // The handlers are copied on each call, so the ones set most recently are used.
  PrintableView->OnFormatting = OnFormatting;
  return PrintableView->FormatPages();
}

void TRPPrint::Print(const AnsiString& Title, int Copies, bool Collate) {
  PrintableView->OnSendingToPrinter = OnSendingToPrinter;
  PrintableView->Print(Title, Copies, Collate);
}

void TRPPrint::PrintPages(int First, int Last, const AnsiString& Title, int Copies, bool Collate) {
  PrintableView->OnSendingToPrinter = OnSendingToPrinter;
  PrintableView->PrintPages(First, Last, Title, Copies, Collate);
}

void TRPPrint::MakePreview(int PageNo, QImage& Bitmap) {
  TPrintableRP& v = *PrintableView;
  if (!v.Style) throw EStyleNotAssigned();
  if (PageNo < 1 || PageNo > v.PageCount()) throw EInvalidPageNo();
  const TScreenAndDevice& s = v.FormatSaD;
  // The picture covers the whole page, text area and margins, converted from printer pixels to
  // screen pixels.
  const int w = scale(std::int64_t(v.ViewWidth) + v.LeftPx + v.RightPx, v.ScreenPpiX, s.DevicePpiX);
  const int h = scale(std::int64_t(v.ViewHeight) + v.TopPx + v.BottomPx, v.ScreenPpiY, s.DevicePpiY);
  // An existing bitmap is reused when its size and format already match.
  if (Bitmap.width() != w || Bitmap.height() != h || Bitmap.format() != QImage::Format_RGB32)
    Bitmap = QImage(w, h, QImage::Format_RGB32);
  if (Bitmap.isNull()) return;
  Bitmap.fill(Qt::white);
  QPainter p(&Bitmap);
  // Drawing at screen resolution makes cx and cy map printer pixels to preview pixels.
  v.DrawPage(PageNo, p, v.ScreenPpiX, v.ScreenPpiY);
}

void TRPPrint::Clear() {
  PrintableView->Clear();
}

}  // namespace kv
