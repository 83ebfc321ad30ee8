/*
 * Turns page HTML back into the reader's markup. CR and LF are dropped, BR becomes CRLF, IMG
 * becomes <PIC>alt</PIC> or [alt], any other tag vanishes, and text is copied one GBK character at
 * a time. HtmlToLookupText runs that conversion and then decodes five entities. NavigationAllowed
 * and OldestLoaded are separate helpers for the page view.
 */
#include "htmltomarkup.h"

#include <string_view>

namespace kv {
namespace {

// The first place of needle in s at or after from that starts a character.
std::size_t findAligned(std::string_view s, std::string_view needle, std::size_t from = 0) {
  // Stepping by gbk::nextChar means a match starting on a second byte is never reported.
  for (std::size_t i = from; i + needle.size() <= s.size(); i = gbk::nextChar(s, i))
    if (s.compare(i, needle.size(), needle) == 0) return i;
  return std::string_view::npos;
}

AnsiString imageMarkup(std::string_view inside) {
  // Only the all-caps and all-lowercase spellings are recognised; mixed case is not.
  bool isPic = findAligned(inside, "ISPIC=") != std::string_view::npos ||
               findAligned(inside, "ispic=") != std::string_view::npos;
  std::string_view alt;
  std::size_t at = findAligned(inside, "ALT=");
  if (at == std::string_view::npos) at = findAligned(inside, "alt=");
  if (at != std::string_view::npos) {
    // The value runs to the next blank or the end of the tag, with any quotes kept. For example,
    // ALT=abc WIDTH=3 gives "abc".
    std::size_t start = at + 4;
    std::size_t end = inside.find(' ', start);
    alt = inside.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
  }
  AnsiString out;
  if (isPic) {
    out = "<PIC>";
    out += alt;
    out += "</PIC>";
  } else {
    out = "[";
    out += alt;
    out += "]";
  }
  return out;
}

}  // namespace

AnsiString HtmlToMarkup(const AnsiString& html) {
  std::string_view s(html);
  AnsiString out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    if (c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    if (c == '<') {
      // No byte of "<>" can be the second byte of a character.
      std::size_t close = s.find('>', i + 1);
      // A '<' with no later '>' stops the conversion, and the rest of the input is dropped.
      if (close == std::string_view::npos) break;
      std::string_view inside = s.substr(i + 1, close - i - 1);
      // Tag names are matched in upper case only, so a lowercase br is dropped like any other tag.
      if (inside.size() >= 2 && inside.substr(0, 2) == "BR")
        out += "\r\n";
      else if (inside.size() >= 3 && inside.substr(0, 3) == "IMG")
        out += imageMarkup(inside);
      i = close + 1;
      continue;
    }
    std::size_t next = gbk::nextChar(s, i);
    out.append(s.substr(i, next - i));
    i = next;
  }
  return out;
}

AnsiString HtmlToLookupText(const AnsiString& html) {
  static constexpr struct {
    std::string_view name;
    char c;
  } kRefs[] = {{"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&nbsp;", ' '}};
  const AnsiString markup = HtmlToMarkup(html);
  std::string_view s(markup);
  AnsiString out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    bool replaced = false;
    // Only these five names are decoded, and others such as &#39; stay as they are. Because
    // decoding follows the markup pass, a decoded "<" is never read as a tag.
    if (s[i] == '&')
      for (const auto& r : kRefs)
        if (s.compare(i, r.name.size(), r.name) == 0) {
          out += r.c;
          i += r.name.size();
          replaced = true;
          break;
        }
    if (replaced) continue;
    std::size_t next = gbk::nextChar(s, i);
    out.append(s.substr(i, next - i));
    i = next;
  }
  return out;
}

bool NavigationAllowed(bool pageLoaded, const AnsiString& url, const AnsiString& pageUrl) {
  if (!pageLoaded) return true;
  // Any other address with a "#" (another document's part, or an address
  // of a scheme some program handles) is a link like every other.
  const std::size_t hash = url.find('#');
  // Example: with page "a.htm#p1", the URL "a.htm#p2" is allowed. "#p2" alone is not, because its
  // '#' sits at index 0.
  if (url.size() > 1 && hash != AnsiString::npos && hash > 0 &&
      std::string_view(url).substr(0, hash) == std::string_view(pageUrl).substr(0, pageUrl.find('#')))
    return true;
  // "javascript:" anywhere in a URL longer than 11 characters is let through.
  if (url.size() > 11 && url.find("javascript:") != AnsiString::npos) return true;
  return false;
}

// Returns the index of the earliest load time strictly before now. Empty entries are skipped and
// ties keep the first. If none qualifies, the result is -1.
int OldestLoaded(const std::vector<std::optional<std::int64_t>>& loadTimes, std::int64_t now) {
  int candidate = -1;
  std::int64_t best = now;
  for (std::size_t i = 0; i < loadTimes.size(); ++i) {
    if (loadTimes[i] && *loadTimes[i] < best) {
      candidate = static_cast<int>(i);
      best = *loadTimes[i];
    }
  }
  return candidate;
}

}  // namespace kv
