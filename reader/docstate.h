#pragma once
// What the main window keeps for the user across runs besides the settings
// proper: the ten bookmarks, its own placement and the documents open at the
// last close. The logic is here, on two small interfaces: the document
// windows implement FDocumentView, the main window FDocumentHost. All values
// live in the settings object and are written by FMyConfig::Save.
#include <cstdint>
#include <functional>
#include <vector>

#include "gbk.h"

namespace kv {

class FMyConfig;

struct FWindowBounds {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// The normal bounds of the n-th document window (from 0) of a work area of
// areaW x areaH: three quarters of the area, each window a step right and
// down from the one before, back at the corner where one would leave the
// area.
FWindowBounds CascadeBounds(int n, int areaW, int areaH, int step);

// One document window as the saved state sees it.
class FDocumentView {
 public:
  virtual ~FDocumentView() = default;
  virtual AnsiString DocFileName() const = 0;
  virtual AnsiString DocCaption() const = 0;
  // Whether its node is the first node of the contents tree (the start
  // page, which opens with the tree anyway).
  virtual bool IsStartPage() const = 0;
  virtual bool IsMaximized() const = 0;
  virtual FWindowBounds Bounds() const = 0;
  virtual void Maximize() = 0;
  virtual void SetBounds(const FWindowBounds& b) = 0;
  virtual std::int32_t GetPosition() = 0;
  virtual void GoToPosition(std::int32_t position) = 0;
  virtual void Activate() = 0;
};

// The main window's documents.
class FDocumentHost {
 public:
  virtual ~FDocumentHost() = default;
  // Opens path through the contents pane; the window that shows it, or null.
  virtual FDocumentView* OpenPath(const AnsiString& path) = 0;
  // The windows of the tabs, in tab order.
  virtual std::vector<FDocumentView*> Documents() = 0;
  // The window of the active tab; null without one.
  virtual FDocumentView* ActiveDocument() = 0;
};

// ---- bookmarks ----

// Caption of both menu items of slot n: text 53, the digit, " - ", the title.
AnsiString BookmarkCaption(const FMyConfig& config, int n);
// Opens slot n and tells its window the position; the window or null.
FDocumentView* GotoBookmark(FMyConfig& config, FDocumentHost& host, int n);
// Stores the active document into slot n (replacing what was there) and
// saves the settings; false when n is not 0 to 9 or no document is active.
bool SetBookmark(FMyConfig& config, FDocumentHost& host, int n);

// Virtual keys the shortcut reads.
enum : int { vkControl = 0x11, vkMenu = 0x12, vk0 = 0x30, vk9 = 0x39 };

struct FBookmarkKey {
  enum Action { None, Goto, Set } Act = None;
  int Slot = -1;
};
// Alt+digit opens a bookmark, Ctrl+digit stores one (Alt wins when both are
// down). keyDown tells whether a virtual key is down now. handled becomes
// false without Alt or Ctrl, true when a digit is down, and is left as it
// was otherwise.
FBookmarkKey BookmarkShortCut(const std::function<bool(int virtualKey)>& keyDown, bool& handled);
// Runs the shortcut's action; what an application's shortcut hook calls.
void BookmarkShortCut(FMyConfig& config, FDocumentHost& host,
                      const std::function<bool(int virtualKey)>& keyDown, bool& handled);

// ---- main window placement ----

struct FPlacement {
  enum Kind { Centred, Maximized, Bounds } Mode = Centred;
  FWindowBounds Rect;     // Bounds only
  bool Maximize = false;  // Bounds only: the state at the last close
};
// How the window opens, from [SETUP] MainWinState and the [LAST] values.
FPlacement RestorePlacement(const FMyConfig& config);
// At close, before the settings are saved.
void SaveWindowPlacement(FMyConfig& config, bool maximized, const FWindowBounds& bounds);

// ---- open documents ----

// At close, after SaveWindowPlacement: one record per tab but the start
// page; the active tab's path becomes [LAST] ACTIVE.
void SaveOpenDocuments(FMyConfig& config, FDocumentHost& host);
// Opens the recorded documents (when [SETUP] LastOpenFile allows), then
// activates the first tab whose path is [LAST] ACTIVE.
void ReopenDocuments(FMyConfig& config, FDocumentHost& host);

}  // namespace kv
