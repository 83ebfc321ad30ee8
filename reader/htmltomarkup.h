#pragma once
// The rules of a document window that need no window: a selection's HTML
// back to the markup of scripture texts, which navigations a page may make,
// and which window goes when too many are open.
#include <cstdint>
#include <optional>
#include <vector>

#include "gbk.h"

namespace kv {

// HTML as the browser writes a selection (tag names in upper case) back to
// text markup: line breaks become CR LF, pictures "<PIC>" alt "</PIC>", rare
// characters "[" alt "]"; other tags, CR and LF are dropped, entities kept.
AnsiString HtmlToMarkup(const AnsiString& html);
// The same as plain text, the form a word is looked up in: the markup with
// the character references the page writes ("&amp;", "&lt;", "&gt;",
// "&quot;", "&nbsp;" as a blank) turned back into their characters.
AnsiString HtmlToLookupText(const AnsiString& html);

// Whether a navigation of a page goes ahead. Until the window's own page has
// loaded, all do; after that only jumps inside the page (an address that is
// the page's own, pageUrl, but for its fragment) and its own script.
bool NavigationAllowed(bool pageLoaded, const AnsiString& url, const AnsiString& pageUrl);

// Of the windows of a row of tabs (nothing for a tab without one), the one
// loaded longest ago, the first on a tie; one loaded at `now` or later never
// qualifies. -1 when none does.
int OldestLoaded(const std::vector<std::optional<std::int64_t>>& loadTimes, std::int64_t now);

}  // namespace kv
