/*
 * Bookmarks, main-window placement and the open-document list are read and written through
 * FMyConfig fields. Windows are reached only through FDocumentView and FDocumentHost. At close the
 * order is SaveWindowPlacement, then SaveOpenDocuments, then the caller saves the settings; at
 * start it is RestorePlacement and ReopenDocuments. Only SetBookmark calls config.Save itself.
 */
#include "docstate.h"

#include <algorithm>
#include <string>

#include "myconfig.h"
#include "readertexts.h"

namespace kv {
namespace {

// Every bookmark function checks this first, so an out-of-range n yields an empty caption, null or
// false.
bool validSlot(int n) {
  return n >= 0 && n < FMyConfig::BookmarkCount;
}

}  // namespace

AnsiString BookmarkCaption(const FMyConfig& config, int n) {
  if (!validSlot(n)) return {};
  AnsiString s = GetText(53);
  // The slot becomes one character after the text, so slot 3 gives '3'.
  s += static_cast<char>('0' + n);
  s += " - ";
  s += config.Bookmarks[static_cast<std::size_t>(n)].Title;
  return s;
}

FDocumentView* GotoBookmark(FMyConfig& config, FDocumentHost& host, int n) {
  if (!validSlot(n)) return nullptr;
  // Copied: opening a document may run code that changes the slots.
  const FBookmark b = config.Bookmarks[static_cast<std::size_t>(n)];
  // An empty path marks an unused slot, and nothing is opened for it.
  if (b.Path.empty()) return nullptr;
  FDocumentView* w = host.OpenPath(b.Path);
  if (w) w->GoToPosition(b.Position);
  return w;
}

bool SetBookmark(FMyConfig& config, FDocumentHost& host, int n) {
  if (!validSlot(n)) return false;
  FDocumentView* w = host.ActiveDocument();
  if (!w) return false;
  FBookmark& b = config.Bookmarks[static_cast<std::size_t>(n)];
  b.Path = w->DocFileName();
  b.Title = w->DocCaption();
  b.Position = w->GetPosition();
  // This saves at once, whereas placement and open documents are written only at close.
  config.Save();
  return true;
}

FBookmarkKey BookmarkShortCut(const std::function<bool(int)>& keyDown, bool& handled) {
  // Alt is tested first, so with both modifiers down the action is Goto.
  const bool alt = keyDown(vkMenu);
  const bool ctrl = keyDown(vkControl);
  if (!alt && !ctrl) {
    handled = false;
    return {};
  }
  // Digits are scanned upward and the lowest held digit wins. For example, key 0x33 gives slot 3.
  // A modifier with no digit returns None and leaves handled as it was.
  for (int vk = vk0; vk <= vk9; ++vk) {
    if (!keyDown(vk)) continue;
    handled = true;
    return {alt ? FBookmarkKey::Goto : FBookmarkKey::Set, vk - vk0};
  }
  return {};
}

void BookmarkShortCut(FMyConfig& config, FDocumentHost& host, const std::function<bool(int)>& keyDown,
                      bool& handled) {
  const FBookmarkKey k = BookmarkShortCut(keyDown, handled);
  if (k.Act == FBookmarkKey::Goto)
    GotoBookmark(config, host, k.Slot);
  else if (k.Act == FBookmarkKey::Set)
    SetBookmark(config, host, k.Slot);
}

FPlacement RestorePlacement(const FMyConfig& c) {
  FPlacement p;
  if (c.MainWinState == 0) return p;
  // A MainWinState of 1 always maximizes. Any value other than 0 or 1 uses the [LAST] bounds,
  // falling back to centred if any of them is still -1.
  if (c.MainWinState == 1) {
    p.Mode = FPlacement::Maximized;
    return p;
  }
  if (c.LastMainWinLeft == -1 || c.LastMainWinTop == -1 || c.LastMainWinWidth == -1 ||
      c.LastMainWinHeight == -1)
    return p;
  p.Mode = FPlacement::Bounds;
  p.Rect = {c.LastMainWinLeft, c.LastMainWinTop, c.LastMainWinWidth, c.LastMainWinHeight};
  p.Maximize = c.LastMainWinState != 0;
  return p;
}

void SaveWindowPlacement(FMyConfig& c, bool maximized, const FWindowBounds& b) {
  // When maximized, only the state is written. The saved bounds keep the normal ones from an
  // earlier close, so the window can return to them.
  if (maximized) {
    c.LastMainWinState = 1;
    return;
  }
  c.LastMainWinState = 0;
  c.LastMainWinLeft = b.Left;
  c.LastMainWinTop = b.Top;
  c.LastMainWinWidth = b.Width;
  c.LastMainWinHeight = b.Height;
}

FWindowBounds CascadeBounds(int n, int areaW, int areaH, int step) {
  const int w = std::max(1, areaW * 3 / 4), h = std::max(1, areaH * 3 / 4);
  // Example: a 1000×800 area with step 30 gives a 750×600 window and steps=min(8,6)+1=7, so n=9
  // sits at 60,60. A non-positive step or a tiny area keeps every window at 0,0 and avoids a
  // modulo by zero.
  const int steps = step > 0 ? std::min((areaW - w) / step, (areaH - h) / step) + 1 : 1;
  const int at = steps > 0 ? (std::max(0, n) % steps) * step : 0;
  return FWindowBounds{at, at, w, h};
}

void SaveOpenDocuments(FMyConfig& c, FDocumentHost& host) {
  // The list is cleared first so that documents closed since the last run drop out.
  c.ClearLastFiles();
  FDocumentView* active = host.ActiveDocument();
  for (FDocumentView* w : host.Documents()) {
    if (!w) continue;
    // This is checked before the start-page skip, so the start page can still be recorded as the
    // active tab even though it gets no record.
    if (w == active) c.LastActive = w->DocFileName();
    if (w->IsStartPage()) continue;
    const FWindowBounds b = w->Bounds();
    c.AddLastFile(w->DocFileName(), b.Left, b.Top, b.Width, b.Height, w->GetPosition(),
                  w->IsMaximized() ? 1 : 0);
  }
}

void ReopenDocuments(FMyConfig& c, FDocumentHost& host) {
  // When reopening is off, the activation loop below still runs over the tabs already open.
  if (c.LastOpenFile != 0) {
    // Copied: opening runs the pane's code, which may touch the settings.
    const std::vector<FLastFile> files = c.LastFiles;
    for (const FLastFile& f : files) {
      FDocumentView* w = host.OpenPath(f.Path);
      if (!w) continue;
      // A maximized window keeps its normal bounds to come back to.
      if (!f.Maximized || (f.Width > 0 && f.Height > 0)) w->SetBounds({f.Left, f.Top, f.Width, f.Height});
      if (f.Maximized) w->Maximize();
      w->GoToPosition(f.Position);
    }
  }
  for (FDocumentView* w : host.Documents()) {
    // Paths are compared in tab order and the first match wins. With no match, no tab is
    // activated.
    if (w && w->DocFileName() == c.LastActive) {
      w->Activate();
      break;
    }
  }
}

}  // namespace kv
