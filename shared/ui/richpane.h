#pragma once
// TRichPane: the read-only, scrolling rich-text view. The content and its
// layout are the widget-free TRPDocument; this control adds the scrolling
// base, the text styles, embedded controls, the layout on the screen (and on
// a printer for the printable descendant) and the events.
//
// Building never lays out and layout never repaints: callers append items,
// call Format (or FormatTail) and then invalidate the view.
#include <QImage>
#include <QPointer>
#include <functional>
#include <memory>

#include "events.h"
#include "fontmeasurer.h"
#include "richdoc.h"
#include "rpscroll.h"

class QTimer;
class QPainter;

namespace kv {

class TRPStyle;
class TRichPane;
class TRPPaneInput;

using TJumpEvent = std::function<void(QObject* Sender, int id)>;
using TRPMouseMoveEvent = std::function<void(QObject* Sender, int id)>;
using TRPSaveComponentToFileEvent =
    std::function<void(TRichPane* Sender, const AnsiString& Path, QObject* SaveMe, TRPSaveFormat SaveFormat,
                       AnsiString& OutStr)>;
using TRPURLNeededEvent = std::function<void(TRichPane* Sender, int id, AnsiString& url)>;
using TRPDblClickEvent = std::function<void(TRichPane* Sender, const AnsiString& ClickedWord, int Style)>;
using TRPRightClickEvent =
    std::function<void(TRichPane* Sender, const AnsiString& ClickedWord, int Style, int X, int Y)>;

// The layout's measurer on the screen or a printer: the fonts of the text
// styles, and embedded controls at their own size.
class TPaneMeasurer : public TFontMeasurer {
 public:
  using TFontMeasurer::TFontMeasurer;
  TRPSize ControlSize(const QObject* Control) override;
};

class TRichPane : public TRPScroller, public TRPDocument {
  Q_OBJECT

 public:
  explicit TRichPane(QWidget* Owner = nullptr);
  // Raises no events: the view is going, nobody is to hear of it.
  ~TRichPane() override;

  // --- published settings (LineSpace, FirstJumpNo, the text-width bounds,
  // the margins and DisplayOptions are the document's)
  bool Smooth = false;
  bool AllowSelection = true;
  // OnRPDblClick fires on a single left click.
  bool SingleClick = false;
  // Word delimiters for the clicked word.
  AnsiString Delimiters = " .;,:(){}\"";
  QImage BackgroundBitmap;
  TBackgroundStyle BackgroundStyle = bsNoBitmap;

  // Text styles, colours and the rare-character cell; not owned.
  TRPStyle* Style() const { return style_; }
  void SetStyle(TRPStyle* Value) { style_ = Value; }
  // The style is going away: the view forgets it.
  void Notification(TRPStyle* Removed) {
    if (Removed == style_) style_ = nullptr;
  }

  // --- events
  TJumpEvent OnJump;
  TRPMouseMoveEvent OnRPMouseMove;
  TRPSaveComponentToFileEvent OnSaveComponentToFile;
  TRPURLNeededEvent OnURLNeeded;
  TRPDblClickEvent OnRPDblClick;
  TRPRightClickEvent OnRPRightClick;
  TNotifyEvent OnSelect;
  TNotifyEvent OnResized;

  // --- state of painting, the mouse and saving
  std::int32_t ScrollDelta = 0;
  QPointer<QTimer> ScrollTimer;
  bool HoverDrawn = false;
  bool Selecting = false;
  std::int32_t LastEraseWidth = 0;
  std::int32_t LastEraseHeight = 0;
  std::int32_t HoverJumpId = -1;
  std::int32_t PressedJumpId = -1;
  std::int32_t ClickX = 0;
  std::int32_t ClickY = 0;
  std::int32_t DragX = 0;
  std::int32_t DragY = 0;
  AnsiString ImagesPrefix;
  std::int32_t ImageCounter = 0;
  TRPSaveOptions SaveOptions = 0;
  // --- saving as text and HTML (richpane_save.cpp)
  bool SaveText(const AnsiString& FileName, int LineWidth);
  bool SaveHTML(const AnsiString& FileName, const AnsiString& Title, const AnsiString& ImagesPrefix,
                TRPSaveOptions Options);
  virtual AnsiString GetNextFileName(const AnsiString& Path);
  virtual AnsiString SavePicture(TRPSaveFormat SaveFormat, const AnsiString& Path, const QImage& Graphic);
  // A layout pass is running.
  bool Formatting() const { return formatting_; }

  // --- building: a control becomes a child of the view and is freed with
  // its item.
  void AddControl(QWidget* Control, bool Center);

  // --- layout
  // Lays everything out again; the view goes back to the top.
  void Format();
  // Lays out the items added since the last layout, below the laid-out
  // text, and scrolls to the end.
  void FormatTail();
  // The layout pass. Canvas measures for the target; null: the screen.
  void Format_(bool OnlyResized, int Depth, TRPMeasurer* Canvas, bool OnlyTail);
  // A measurer of the text styles on the screen, for code that measures
  // pieces as the layout did (hit tests, painting). Needs a Style.
  TPaneMeasurer ScreenMeasurer() const;
  // Each control item's control goes where its draw line is.
  void AdjustChildrenCoords();
  // Also stops the selection scroll timer.
  void ClearTemporal() override;
  // Ends a selection and raises OnSelect.
  void Deselect() override;

  // --- painting and background (richpane_view.cpp)
  // The background picture is a copy of Value; the background style. Both
  // decide whether scrolling repaints everything; neither repaints.
  void SetBackBitmap(const QImage& Value);
  void SetBackgroundStyle(TBackgroundStyle Value);
  // The background of client rectangle R into DC, whose origin is R's corner.
  void DrawBack(QPainter& DC, const QRect& R, int Width, int Height);
  std::int32_t GetFirstVisible(std::int32_t Y) const;
  // Item numbers of the first and last visible draw lines; -1 without any.
  std::int32_t GetFirstLineVisible() const;
  std::int32_t GetLastLineVisible() const;
  // Repaints a jump's rectangles at once (the whole view with FullRedraw).
  void InvalidateJumpRect(std::int32_t id);
  // A new vertical step that keeps the pixel position; 0 or less is ignored.
  void SetVSmallStep(std::int32_t Value);
  // The client area (or Clip of it) as the view paints it, without a window
  // on the screen.
  QImage RenderToImage();
  QImage RenderToImage(const QRect& Clip);

  // --- selection, mouse and keyboard (richpane_view.cpp)
  void SetSelText(std::int32_t StartNo, std::int32_t EndNo, std::int32_t StartOffs, std::int32_t EndOffs);
  void SelectAll();
  bool SelectionExists() const;
  AnsiString GetSelText() const;
  void CopyText();
  std::int32_t FindItemAtPos(std::int32_t X, std::int32_t Y) const;
  void FindItemForSel(std::int32_t X, std::int32_t Y, std::int32_t& No, std::int32_t& Offs);
  bool FindClickedWord(AnsiString& ClickedWord, std::int32_t& StyleNo);
  // A tick of the selection scroll timer.
  void OnScrollTimer();

 protected:
  std::int32_t TextStyleCount() const override;
  void FreeControl(QObject* Control) override;
  // The width the layout fits the text into: the client width. The
  // printable view, which has no window on the screen, gives its page's.
  virtual int LayoutClientWidth() const { return ClientWidth(); }
  // WM_SIZE: a layout that keeps the position, then OnResized.
  void resizeEvent(QResizeEvent* e) override;
  void Paint(QPainter& Canvas, const QRect& ClipRect) override;
  void KeyDown(QKeyEvent* Key) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void leaveEvent(QEvent* e) override;

 private:
  TRPPaneInput& input();
  std::unique_ptr<TRPPaneInput> input_;
  TRPStyle* style_ = nullptr;
  bool formatting_ = false;
};

}  // namespace kv
