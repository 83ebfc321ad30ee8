#pragma once
// Whole-text search of one document file, read in bounded blocks: memory
// stays within a few blocks whatever the file's size, and a stop is seen
// between blocks.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "file.h"
#include "gbk.h"

namespace kv {

// The search's match rule over a text that arrives in pieces: the bytes of
// word at a position that starts a character. The last bytes of each piece
// are kept, so a match across the edge of two pieces is found.
class FTextScan {
 public:
  enum Starts {
    GbkChars,     // counting from the text's start; a lead byte (0x81 to 0xFE) takes the byte after it
    AnyPosition,  // every position
    EvenOffsets,  // even offsets from the text's start (UTF-16 units)
  };

  FTextScan(std::string_view word, Starts starts) { Reset(word, starts); }
  // Starts a new text; the buffer is kept.
  void Reset(std::string_view word, Starts starts);

  // Room for the next n bytes of the text; write them there, then Scan(n).
  char* Room(std::size_t n);
  // Tests the n bytes written at Room; true once a match was found.
  bool Scan(std::size_t n);
  // Room and Scan at once.
  bool Feed(std::string_view piece);
  bool Found() const { return found_; }

  // The last piece after the bytes kept before it (for AnyPosition and
  // EvenOffsets at least two, so a three-byte sequence across the edge shows
  // whole).
  std::string_view Window() const { return {buf_.data(), window_}; }
  // Offset of the window's first byte in the text.
  std::uint64_t WindowOffset() const { return base_; }

  // One whole text (SearchMatch).
  static bool Match(std::string_view text, std::string_view word);

 private:
  // Whether a match starts at a character start in d[0, len), whose first
  // byte is at text offset base; known is a character start (an index into
  // d) at or before every match still to test, and moves forward.
  static bool FindIn(const char* d, std::size_t len, std::string_view word, Starts starts, std::uint64_t base,
                     std::size_t& known);
  // The last character start at or before x, from known (<= x) on; known
  // becomes it.
  static std::size_t StartAtOrBefore(const char* d, std::size_t x, std::size_t& known);

  std::string word_;
  Starts starts_ = GbkChars;
  std::string buf_;         // the kept bytes, then the piece
  std::size_t keep_ = 0;    // kept bytes at the front of buf_
  std::size_t window_ = 0;  // bytes of the last Scan's window
  std::size_t cut_ = 0;     // bytes of the window Room drops before the next piece
  std::size_t known_ = 0;   // a character start in buf_ (GbkChars)
  std::uint64_t base_ = 0;  // text offset of buf_[0]
  bool found_ = false;
};

// Tests one document file against word as its window shows the text: read
// in the contents' encoding (or the one its byte-order mark shows) and decoded
// to GBK, the text ending at a NUL it may hold. Where the word can be written
// in the file's own encoding with the same result, the file's bytes are
// searched instead of decoding them. A stop seen after the first block
// abandons the file.
class FDocumentScan {
 public:
  enum Result { NoMatch, Match, Stopped };
  enum Way {
    Fastest,     // the file's bytes where that gives the same result
    DecodeOnly,  // always the decoded text
  };

  FDocumentScan(std::string_view word, Way way = Fastest);
  // Reads from the start of a file opened by the caller (the one open that
  // was checked). A file that is not open, or holds no text, does not match.
  Result Run(ReadFile& file, std::int32_t encoding, const std::atomic<bool>* stop);

  // Bytes read per block.
  static constexpr std::size_t BlockBytes = std::size_t(256) << 10;

 private:
  Result Bytes(ReadFile& file, std::int32_t reader, const std::atomic<bool>* stop, bool& exact);
  Result Decoded(ReadFile& file, std::int32_t reader, const std::atomic<bool>* stop);

  std::string word_;
  Way way_;
  FTextScan scan_;
  // The word in UTF-8 and UTF-16 (LE, BE); empty where those bytes would not
  // find exactly what the decoded text does.
  std::string utf8_, utf16le_, utf16be_;
};

}  // namespace kv
