#pragma once
// The rich-text view's side of its mouse and keyboard handling: the window
// services the widget-free TRPInput asks for (scroll position, repaints,
// cursor, the selection scroll timer, the clipboard, screen coordinates)
// and the view's events.
#include <optional>

#include "richinput.h"
#include "richpane.h"

namespace kv {

class TRPPaneInput : public TRPInputHost {
 public:
  explicit TRPPaneInput(TRichPane& Pane);

  // Forget the measurer of an earlier event: the styles may have changed
  // since. Called as each event comes in.
  void Refresh() { measurer_.reset(); }

  TRPInput Input;

  std::int32_t HPos() const override;
  std::int32_t VY() const override;
  std::int32_t ClientHeight() const override;
  TRPMeasurer& Measurer() override;
  const TRPStyle* Style() const override;
  void Invalidate() override;
  void InvalidateJumpRect(std::int32_t JumpId) override;
  void SetCursor(TCursor Cursor) override;
  void StartScrollTimer() override;
  void StopScrollTimer() override;
  void ScrollSteps(std::int32_t Delta) override;
  void SetClipboardText(const AnsiString& Text) override;
  std::pair<int, int> ClientToScreen(int X, int Y) const override;
  void Jump(std::int32_t Id) override;
  void RPMouseMove(std::int32_t Id) override;
  void RPDblClick(const AnsiString& ClickedWord, std::int32_t Style) override;
  void RPRightClick(const AnsiString& ClickedWord, std::int32_t Style, int ScreenX, int ScreenY) override;
  void Select() override;

 private:
  TRichPane& pane_;
  std::optional<TPaneMeasurer> measurer_;
};

}  // namespace kv
