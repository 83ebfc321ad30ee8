#pragma once
// Printing a rich-text view and drawing its pages as pictures. TRPPrint is
// what a form keeps; it holds a printable view (TPrintableRP) that borrows
// another view's items, lays them out at the printer's resolution, cuts the
// draw lines into pages and draws any page onto any painter: the printer's,
// or a picture at screen resolution (MakePreview).
//
// The printer stands behind TRPPrintTarget: the programs install one over
// QPrinter (qtprinttarget.h), tests a recording fake. Widget-free.
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "gbk.h"
#include "richdoc.h"

class QPainter;

namespace kv {

class TRPStyle;
class TPrintableRP;
class TRichPane;

enum TRPPrintingStep { rppsStarting, rppsProceeding, rppsFinished };
// Sender is the printable view.
using TRPPrintingEvent = std::function<void(TPrintableRP* Sender, int PageCompleted, TRPPrintingStep Step)>;

class EStyleNotAssigned : public std::runtime_error {
 public:
  EStyleNotAssigned() : std::runtime_error("Style of printable TRichPane component is not assigned") {}
};

class EInvalidPageNo : public std::runtime_error {
 public:
  EInvalidPageNo() : std::runtime_error("Invalid page number is specified for printing") {}
};

// The printer is missing or failed.
class EPrinter : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Margins that leave no room for text on the page.
class EInvalidMargins : public std::runtime_error {
 public:
  EInvalidMargins() : std::runtime_error("The margins leave no room for text on the page") {}
};

// One page: the document y (printer pixels) at the top of its text area and
// its first draw line.
struct TRPPageInfo {
  std::int32_t TopY = 0;
  std::int32_t FirstLine = 0;

  void Assign(const TRPPageInfo& Source) { *this = Source; }
  bool operator==(const TRPPageInfo&) const = default;
};

// Cuts laid-out lines into pages of PageHeight pixels. A line that does not
// end within its page starts the next one together with the lines before it
// that share its row; every page holds at least one line, so the breaks
// always move forward. OnPage is told of each page after the first with the
// number of pages completed before it.
std::vector<TRPPageInfo> PaginateLines(const std::vector<TDrawLineInfo>& Lines, std::int32_t PageHeight,
                                       const std::function<void(int)>& OnPage = {});

// A printer: its page, resolution and copies, and a print job drawn through
// a painter.
class TRPPrintTarget {
 public:
  virtual ~TRPPrintTarget() = default;

  // Throws EPrinter when there is no printer to print on.
  virtual void Validate() {}
  // Device pixels per inch.
  virtual int PpiX() const = 0;
  virtual int PpiY() const = 0;
  // The printable area in device pixels and in millimetres.
  virtual int PageWidth() const = 0;
  virtual int PageHeight() const = 0;
  virtual int PageWidthMM() const = 0;
  virtual int PageHeightMM() const = 0;
  // The printer makes copies itself.
  virtual bool CanCopy() const = 0;
  virtual int Copies() const = 0;
  virtual void SetCopies(int Copies) = 0;
  // The job's name in the print queue.
  virtual void SetTitle(const AnsiString& Title) = 0;
  // The job. Each throws EPrinter when the printer fails.
  virtual void BeginDoc() = 0;
  virtual void NewPage() = 0;
  virtual void EndDoc() = 0;
  // Drops a job that failed; harmless when none runs.
  virtual void Abort() = 0;
  // The painter of the current page, between BeginDoc and EndDoc.
  virtual QPainter& Canvas() = 0;
};

// The printer of the program; null until one is installed.
TRPPrintTarget* Printer();
// Installs the program's printer; returns the previous one.
std::unique_ptr<TRPPrintTarget> SetPrinter(std::unique_ptr<TRPPrintTarget> Target);

// Makes the measurer of a layout for the printer.
using TRPMeasurerFactory =
    std::function<std::unique_ptr<TRPMeasurer>(const TRPStyle& Style, int PpiX, int PpiY)>;

class TPrintableRP : public TRPDocument {
 public:
  TPrintableRP();

  TRPPrintingEvent OnFormatting;
  TRPPrintingEvent OnSendingToPrinter;

  // One per page of the last formatting, in page order.
  std::vector<TRPPageInfo> Pages;
  std::int32_t LeftMarginMM = 20;
  std::int32_t RightMarginMM = 20;
  std::int32_t TopMarginMM = 20;
  std::int32_t BottomMarginMM = 20;
  // The margins and the text area in printer pixels, and the resolutions,
  // of the last formatting.
  std::int32_t LeftPx = 0;
  std::int32_t TopPx = 0;
  std::int32_t RightPx = 0;
  std::int32_t BottomPx = 0;
  std::int32_t ViewWidth = 0;
  std::int32_t ViewHeight = 0;
  TScreenAndDevice FormatSaD;

  // What the source view shows with.
  const TRPStyle* Style = nullptr;
  QImage BackgroundBitmap;
  TBackgroundStyle BackgroundStyle = bsNoBitmap;

  // The printer; null: the program's (Printer()).
  TRPPrintTarget* Target = nullptr;
  // Null: the fonts of the style (needs a GUI application).
  TRPMeasurerFactory MeasurerFactory;
  // Screen resolution: the unit of picture sizes and of page pictures.
  std::int32_t ScreenPpiX = 96;
  std::int32_t ScreenPpiY = 96;

  int PageCount() const { return static_cast<int>(Pages.size()); }

  // Lays the items out for the printer's page and cuts them into pages;
  // returns the page count. Throws EPrinter without a printer and
  // EInvalidMargins for margins that leave no text area, both before
  // anything is laid out.
  int FormatPages();
  // Draws page PageNo (from 1), margins included, onto Canvas, a device of
  // PpiX by PpiY pixels per inch whose origin is the page's top-left corner.
  void DrawPage(int PageNo, QPainter& Canvas, int PpiX, int PpiY);
  // The same at the resolution the painter's device reports.
  void DrawPage(int PageNo, QPainter& Canvas);
  // Prints pages First to Last. An empty range or fewer than one copy
  // starts no job; pages outside the formatting throw EInvalidPageNo and a
  // missing style EStyleNotAssigned, before a job starts. The printer's copy
  // count is restored on every path; a job that fails is aborted.
  void PrintPages(int First, int Last, const AnsiString& Title, int Copies, bool Collate);
  void Print(const AnsiString& Title, int Copies, bool Collate) {
    PrintPages(1, PageCount(), Title, Copies, Collate);
  }

 private:
  TRPPrintTarget& target() const;
  void raise(const TRPPrintingEvent& e, int page, TRPPrintingStep step);
};

class TRPPrint {
 public:
  TRPPrint();
  ~TRPPrint();
  TRPPrint(const TRPPrint&) = delete;
  TRPPrint& operator=(const TRPPrint&) = delete;

  // Copied into the printable view when formatting or printing starts.
  TRPPrintingEvent OnFormatting;
  TRPPrintingEvent OnSendingToPrinter;
  std::unique_ptr<TPrintableRP> PrintableView;

  int GetLM() const { return PrintableView->LeftMarginMM; }
  void SetLM(int v) { PrintableView->LeftMarginMM = v; }
  int GetRM() const { return PrintableView->RightMarginMM; }
  void SetRM(int v) { PrintableView->RightMarginMM = v; }
  int GetTM() const { return PrintableView->TopMarginMM; }
  void SetTM(int v) { PrintableView->TopMarginMM = v; }
  int GetBM() const { return PrintableView->BottomMarginMM; }
  void SetBM(int v) { PrintableView->BottomMarginMM = v; }
  int GetPagesCount() const { return PrintableView->PageCount(); }

  // The printable view borrows Source's items and takes its look. Source
  // must stay unchanged and alive while pages are formatted and drawn.
  void AssignSource(const TRPDocument& Source, const TRPStyle* Style,
                    const QImage& BackgroundBitmap = QImage(), TBackgroundStyle BackgroundStyle = bsNoBitmap);
  // The same for a view on the screen: its items, style and background
  // (defined with the view, in the widget library).
  void AssignSource(const TRichPane* Source);
  int FormatPages(TRPDisplayOptions Options);
  void Print(const AnsiString& Title, int Copies, bool Collate);
  void PrintPages(int First, int Last, const AnsiString& Title, int Copies, bool Collate);
  // Draws page PageNo, margins included, into Bitmap at screen resolution;
  // the bitmap is resized to the page and filled white first.
  void MakePreview(int PageNo, QImage& Bitmap);
  // Empties the printable view's layout (the borrowed items stay).
  void Clear();
};

}  // namespace kv
