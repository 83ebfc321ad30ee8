#include "textscan.h"

#include <algorithm>
#include <cstring>

#include "textdecode.h"

namespace kv {
namespace {

bool isGbkLead(unsigned char c) {
  return c >= 0x81 && c <= 0xFE;
}

// Decoded text is handed to the scan in pieces of about this size.
constexpr std::size_t kDecodedPiece = std::size_t(64) << 10;

bool stopped(const std::atomic<bool>* stop) {
  return stop && stop->load(std::memory_order_relaxed);
}

// Whether needle occurs in d[0, len) at an offset (counted from d) that
// accept takes; offsets are offered in increasing order. Each look covers a
// stretch that doubles while nothing is found and starts small again after a
// find: many rejected finds close together cost one pass over the text, not
// one pass per find, also where the checked library looks at all it is given.
template <class Accept>
bool contains(const char* d, std::size_t len, std::string_view needle, Accept accept) {
  constexpr std::size_t kFirstStretch = 256, kLongestStretch = std::size_t(64) << 10;
  const std::size_t n = needle.size();
  std::size_t stretch = kFirstStretch;
  std::size_t pos = 0;
  while (pos + n <= len) {
    const std::size_t end = std::min(len, pos + stretch + n - 1);
    const void* p = memmem(d + pos, end - pos, needle.data(), n);
    if (!p) {
      if (end == len) return false;
      pos = end - n + 1;
      stretch = std::min(stretch * 2, kLongestStretch);
      continue;
    }
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(p) - d);
    if (accept(at)) return true;
    pos = at + 1;
    stretch = kFirstStretch;
  }
  return false;
}

// Sixteen bytes at a time, with the compiler's vector types (no alignment
// needed: loads go through memcpy).
using Bytes16 = unsigned char __attribute__((vector_size(16)));

Bytes16 load16(const char* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class Lanes>
bool anyLane(Lanes m) {
  std::uint64_t a, b;
  std::memcpy(&a, &m, 8);
  std::memcpy(&b, reinterpret_cast<const char*>(&m) + 8, 8);
  return (a | b) != 0;
}

// Whether d[0, len) holds, at an offset accept takes, a NUL or (utf8) a
// UTF-8 U+FEFF or U+FFFE, or (!utf8) two NULs. A search for the rare case,
// many times faster than one pass per sequence.
template <class Accept>
bool holdsJoin(const char* d, std::size_t len, bool utf8, Accept accept) {
  auto at = [&](std::size_t i) {
    const unsigned char* u = reinterpret_cast<const unsigned char*>(d);
    if (utf8) {
      if (u[i] == 0) return accept(i);
      return i + 2 < len && u[i] == 0xEF &&
             ((u[i + 1] == 0xBB && u[i + 2] == 0xBF) || (u[i + 1] == 0xBF && u[i + 2] == 0xBE)) && accept(i);
    }
    return i + 1 < len && u[i] == 0 && u[i + 1] == 0 && accept(i);
  };
  std::size_t i = 0;
  for (; i + 18 <= len; i += 16) {
    const Bytes16 v0 = load16(d + i), v1 = load16(d + i + 1);
    auto m = v0 == 0;
    if (utf8) {
      const Bytes16 v2 = load16(d + i + 2);
      m = m | ((v0 == 0xEF) & (((v1 == 0xBB) & (v2 == 0xBF)) | ((v1 == 0xBF) & (v2 == 0xBE))));
    } else {
      m = m & (v1 == 0);
    }
    if (!anyLane(m)) continue;
    for (std::size_t k = i; k < i + 16; ++k)
      if (at(k)) return true;
  }
  for (; i < len; ++i)
    if (at(i)) return true;
  return false;
}

}  // namespace

void FTextScan::Reset(std::string_view word, Starts starts) {
  word_.assign(word);
  starts_ = starts;
  keep_ = window_ = cut_ = known_ = 0;
  base_ = 0;
  found_ = false;
}

std::size_t FTextScan::StartAtOrBefore(const char* d, std::size_t x, std::size_t& known) {
  // After a byte that leads nothing a character starts; from there to x
  // every byte is a lead byte, so characters pair up.
  std::size_t sync = known;
  for (std::size_t i = x; i > known; --i) {
    if (!isGbkLead(static_cast<unsigned char>(d[i - 1]))) {
      sync = i;
      break;
    }
  }
  known = (x - sync) % 2 == 0 ? x : x - 1;
  return known;
}

bool FTextScan::FindIn(const char* d, std::size_t len, std::string_view word, Starts starts,
                       std::uint64_t base, std::size_t& known) {
  if (word.empty()) return false;
  return contains(d, len, word, [&](std::size_t at) {
    switch (starts) {
      case GbkChars:
        return StartAtOrBefore(d, at, known) == at;
      case EvenOffsets:
        return (base + at) % 2 == 0;
      default:
        return true;
    }
  });
}

bool FTextScan::Match(std::string_view text, std::string_view word) {
  std::size_t known = 0;
  return FindIn(text.data(), text.size(), word, GbkChars, 0, known);
}

char* FTextScan::Room(std::size_t n) {
  if (cut_) {
    std::memmove(buf_.data(), buf_.data() + cut_, window_ - cut_);
    keep_ = window_ - cut_;
    base_ += cut_;
    known_ -= cut_;
    cut_ = 0;
  }
  window_ = keep_;
  if (buf_.size() < keep_ + n) buf_.resize(keep_ + n);
  return buf_.data() + keep_;
}

bool FTextScan::Scan(std::size_t n) {
  window_ = keep_ + n;
  const char* d = buf_.data();
  if (!found_) found_ = FindIn(d, window_, word_, starts_, base_, known_);
  // Keep enough for a match across the edge (and a three-byte sequence),
  // from a character start.
  const std::size_t tail = word_.size() > 4 ? word_.size() - 1 : 3;
  std::size_t cut = window_ > tail ? window_ - tail : 0;
  if (starts_ == GbkChars) cut = known_ > cut ? known_ : StartAtOrBefore(d, cut, known_);
  cut_ = cut;
  keep_ = window_;  // until Room drops the cut
  return found_;
}

bool FTextScan::Feed(std::string_view piece) {
  std::memcpy(Room(piece.size()), piece.data(), piece.size());
  return Scan(piece.size());
}

FDocumentScan::FDocumentScan(std::string_view word, Way way)
    : word_(word), way_(way), scan_(word, FTextScan::GbkChars) {
  if (way_ != Fastest || word_.empty()) return;
  // The word's characters in UTF-16. Where the decoded text could hold a
  // character of the word without its bytes in the file (an ASCII "?" stands
  // for every character GBK lacks; a UTF-8 byte that starts no sequence is
  // read as U+0080 to U+00FF; line ends are rewritten), or where the word
  // holds no whole GBK characters, only the decoded text gives the answer.
  std::u16string units;
  bool latin1 = false;
  for (std::size_t i = 0; i < word_.size();) {
    const unsigned char c = static_cast<unsigned char>(word_[i]);
    if (c < 0x80) {
      if (c == 0 || c == '?' || c == '\r' || c == '\n') return;
      units.push_back(c);
      ++i;
      continue;
    }
    if (!isGbkLead(c) || i + 1 >= word_.size()) return;
    const std::string_view ch(word_.data() + i, 2);
    const std::u16string u = gbk::toUtf16(ch);
    if (u.size() != 1 || u[0] == u'?' || gbk::fromUtf16(u) != ch) return;
    if (u[0] >= 0xD800 && u[0] <= 0xDFFF) return;
    if (u[0] == 0xFEFF || u[0] == 0xFFFE) return;
    if (u[0] <= 0xFF) latin1 = true;
    units.push_back(u[0]);
    i += 2;
  }
  for (char16_t u : units) {
    utf16le_ += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
    utf16be_ += {static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)};
  }
  if (!latin1) utf8_ = gbk::toUtf8(word_);
}

FDocumentScan::Result FDocumentScan::Run(ReadFile& file, std::int32_t encoding,
                                         const std::atomic<bool>* stop) {
  if (!file.isOpen() || !file.seek(0)) return NoMatch;
  const std::int32_t reader = TextDecoder::ReaderFor(file, encoding);
  if (reader == encUtf7 || word_.empty()) return NoMatch;
  if (way_ == Fastest) {
    const std::int64_t start = file.position();
    bool exact = true;
    const Result r = Bytes(file, reader, stop, exact);
    if (exact) return r;
    if (!file.seek(start)) return NoMatch;
  }
  return Decoded(file, reader, stop);
}

FDocumentScan::Result FDocumentScan::Bytes(ReadFile& file, std::int32_t reader, const std::atomic<bool>* stop,
                                           bool& exact) {
  // What makes the decoded text join bytes that are apart in the file: a NUL
  // (dropped) and, in UTF-8, a byte-order mark past the start (dropped).
  // Where the file holds one, the decoded text is searched instead.
  std::string_view key;
  FTextScan::Starts starts = FTextScan::AnyPosition;
  switch (reader) {
    case encUtf8:
      key = utf8_;
      break;
    case encUtf16:
      key = utf16le_;
      starts = FTextScan::EvenOffsets;
      break;
    case encUtf16B:
      key = utf16be_;
      starts = FTextScan::EvenOffsets;
      break;
    default:
      key = word_;
      starts = FTextScan::GbkChars;
  }
  if (key.empty()) {
    exact = false;
    return NoMatch;
  }
  scan_.Reset(key, starts);
  // A small file needs no full block.
  const std::size_t block = static_cast<std::size_t>(std::clamp<std::int64_t>(
      file.size() - file.position() + 1, 4096, static_cast<std::int64_t>(BlockBytes)));
  for (bool first = true;; first = false) {
    if (!first && stopped(stop)) return Stopped;
    const std::int64_t n = file.read(scan_.Room(block), block);
    if (n <= 0) return NoMatch;
    const bool hit = scan_.Scan(static_cast<std::size_t>(n));
    const std::string_view w = scan_.Window();
    const std::uint64_t base = scan_.WindowOffset();
    bool joins = false;
    switch (reader) {
      case encUtf8:
        joins = holdsJoin(w.data(), w.size(), true, [&](std::size_t at) { return base + at > 0; });
        break;
      case encUtf16:
      case encUtf16B:
        joins = holdsJoin(w.data(), w.size(), false, [&](std::size_t at) { return (base + at) % 2 == 0; });
        break;
      default:
        joins = std::memchr(w.data(), 0, w.size()) != nullptr;
    }
    if (joins) {
      exact = false;
      return NoMatch;
    }
    if (hit) return Match;
  }
}

FDocumentScan::Result FDocumentScan::Decoded(ReadFile& file, std::int32_t reader,
                                             const std::atomic<bool>* stop) {
  scan_.Reset(word_, FTextScan::GbkChars);
  bool ended = false;  // at a NUL: the text ends there
  bool halted = false;
  // Takes t but its last `keep` bytes.
  auto feed = [&](AnsiString& t, std::size_t keep) {
    const std::size_t take = t.size() - keep;
    const void* z = std::memchr(t.data(), 0, take);
    const std::size_t n = z ? static_cast<std::size_t>(static_cast<const char*>(z) - t.data()) : take;
    scan_.Feed(std::string_view(t.data(), n));
    t.erase(0, take);
    ended = z != nullptr;
    return !scan_.Found() && !ended;
  };
  const std::int64_t begin = file.position();
  AnsiString text;
  TextDecoder::ReadWith(file, reader, text, [&](AnsiString& t) {
    if (t.size() >= kDecodedPiece && !feed(t, 1)) return false;
    if (file.position() - begin > static_cast<std::int64_t>(BlockBytes) && stopped(stop)) {
      halted = true;
      return false;
    }
    return true;
  });
  if (halted) return Stopped;
  if (!scan_.Found() && !ended) feed(text, 0);
  return scan_.Found() ? Match : NoMatch;
}

}  // namespace kv
