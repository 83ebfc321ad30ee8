#pragma once
// Look-ups over the draw lines of a laid-out rich-text document, free of
// widgets: the draw lines to paint or that are visible, the piece under a
// point, the selection position of a point, the clicked word, the jump
// under the mouse, and the selected text.
//
// Points are in document pixels unless a name says client: a document
// point (x, y) shows at client (x - HPos, y - VY), VY being VPos * VSmallStep
// of the scrolling base. Text is measured with the measurer of the layout.
//
// Selection offsets in a text draw line are 1-based byte positions in its
// Text (the boundary lies before that byte; length + 1 is after the last
// byte); every offset this unit makes falls on the start of a character,
// so a selection never splits a double-byte character. In any other draw
// line 0 means before the item and 1 on it.
#include <QRect>
#include <cstdint>
#include <optional>
#include <vector>

#include "gbk.h"
#include "richdoc.h"

namespace kv {

// The word delimiters of a new view: " .;,:(){}" and a double quote.
inline const AnsiString kDefaultDelimiters = " .;,:(){}\"";

// The draw line for document y Y. Kind 1: the first draw line to paint from
// (two line starts above the one at Y); kind 3: the last one at or above Y.
// 0 without draw lines.
std::int32_t GetDrawLineNo(const TRPDocument& Doc, std::int32_t Y, int Kind);
inline std::int32_t GetFirstVisible(const TRPDocument& Doc, std::int32_t Y) {
  return GetDrawLineNo(Doc, Y, 1);
}
// The item number of the first (last) visible draw line of a client area
// ClientHeight high scrolled to VY; -1 without draw lines.
std::int32_t GetFirstLineVisible(const TRPDocument& Doc, std::int32_t VY);
std::int32_t GetLastLineVisible(const TRPDocument& Doc, std::int32_t VY, std::int32_t ClientHeight);

// The draw line that contains the point (left and top edges included), or -1.
std::int32_t FindItemAtPos(const TRPDocument& Doc, std::int32_t X, std::int32_t Y);

// The selection position of a point: a draw line and an offset in it. No is
// -1 without draw lines. A point in a gap between the pieces of a line
// takes the nearer piece's edge.
void FindItemForSel(const TRPDocument& Doc, TRPMeasurer& Measurer, std::int32_t X, std::int32_t Y,
                    std::int32_t& No, std::int32_t& Offs);

// The word at a point: false when no draw line is there. On a piece that is
// not text the word is empty and StyleNo the item's kind; on text it is the
// run of characters around the point between delimiters (empty when the
// point is on a delimiter). Only single-byte characters are delimiters.
bool FindClickedWord(const TRPDocument& Doc, TRPMeasurer& Measurer, const AnsiString& Delimiters,
                     std::int32_t X, std::int32_t Y, AnsiString& ClickedWord, std::int32_t& StyleNo);

// The first jump whose rectangle holds the client point (all edges
// included), as a copy: a handler that rebuilds the view leaves it valid.
std::optional<TJumpInfo> FindJumpAt(const TRPDocument& Doc, std::int32_t ClientX, std::int32_t ClientY,
                                    std::int32_t HPos, std::int32_t VY);
// The client rectangles to repaint for a jump: each of its rectangles, 5
// pixels larger on every side.
std::vector<QRect> JumpRepaintRects(const TRPDocument& Doc, std::int32_t JumpId, std::int32_t HPos,
                                    std::int32_t VY);

// Whether something is selected.
bool SelectionExists(const TRPDocument& Doc);
// Selects every draw line; false (nothing changed) without draw lines.
bool SelectAll(TRPDocument& Doc);
// Sets the four selection fields as given (draw-line terms).
void SetSelText(TRPDocument& Doc, std::int32_t StartNo, std::int32_t EndNo, std::int32_t StartOffs,
                std::int32_t EndOffs);
// The selected text with CR LF line ends: breaks, and pictures, bullets and
// controls that start a line, give line ends; a rare-character picture gives
// the text it carries. Empty without a selection.
AnsiString GetSelText(const TRPDocument& Doc);

}  // namespace kv
