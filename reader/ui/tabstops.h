#pragma once
// The Tab order of a window that holds documents in a work area. Of the
// documents only the one in front takes part: the focus going into a
// document brings it forward, and Tab must never change the document on
// show (documents change by their tabs).
class QWidget;

namespace kv {

// The control Tab (next) or Shift+Tab reaches from `from` in its window's
// Tab order; null when there is none. With `whole`, the focus leaves `from`
// with all it holds and what hands its focus to it (a page and the form
// around it); otherwise only `from` itself.
QWidget* NextTabStop(QWidget* from, bool next, bool whole);

}  // namespace kv
