#pragma once
// Reading a scripture text file whole into one GBK text, in the encoding its
// table of contents declares or, by default, the one its byte-order mark
// shows.
#include <cstdint>
#include <functional>
#include <string>

#include "file.h"
#include "gbk.h"

namespace kv {

// Encoding codes of a document.
enum EncodingCode : std::int32_t {
  encDefault = 0,  // byte-order mark detected, else ANSI (GBK)
  encUtf7 = 1,     // no reader: the text is empty
  encUtf8 = 2,
  encUtf16 = 3,   // little-endian
  encUtf16B = 4,  // big-endian
};

// Called by a reader after each block with the text decoded so far: it may
// take the text but its last byte (which a NUL after it can still turn into
// "?"), and returning false ends the reading there.
using TextDrain = std::function<bool(AnsiString& text)>;

class TextDecoder {
 public:
  static constexpr std::size_t BlockSize = 10240;
  static constexpr std::size_t DetectBytes = 6;
  static constexpr std::size_t Utf16BufferUnits = 4096;
  static constexpr std::size_t Utf16FlushAbove = 4085;
  // Larger files are not read: the text of one (at most twice the file, when
  // every byte becomes a line end or a two-byte character) must stay within
  // the 32-bit positions of the tokenizer.
  static constexpr std::int64_t MaxFileBytes = std::int64_t(512) << 20;

  // The reading procedure, from the start of a file opened by the caller
  // (the one open that was checked). Returns false when the file is not open
  // or over MaxFileBytes: the text is then empty and encoding and loadTime
  // are unchanged. Otherwise text holds the document, encoding may be
  // replaced by a detected code and loadTime is set.
  static bool ReadDocument(ReadFile& file, std::int32_t& encoding, std::int64_t& loadTime, AnsiString& text);

  // The reader for a file in encoding: encDefault (ANSI), encUtf8, encUtf16,
  // encUtf16B, or encUtf7 for no text (also an empty file). Leaves the file
  // where that reader starts; encoding takes a code its byte-order mark shows.
  static std::int32_t ReaderFor(ReadFile& file, std::int32_t& encoding);
  // Reads with the reader ReaderFor gave, from the file's position.
  static void ReadWith(ReadFile& file, std::int32_t reader, AnsiString& text, const TextDrain& drain = {});

  // Whether the first UTF-8 character of the bytes is a byte-order mark.
  static bool IsUtf8Bom(const unsigned char* bytes, std::size_t count);
  // Decodes one character at pos leniently and advances pos.
  static std::uint32_t DecodeUtf8Char(const unsigned char* bytes, std::size_t count, std::size_t& pos);

  // Read from the file's current position to its end and append to text.
  static void ReadAnsi(ReadFile& file, AnsiString& text, const TextDrain& drain = {});
  static void ReadUtf16Le(ReadFile& file, AnsiString& text, const TextDrain& drain = {});
  static void ReadUtf16Be(ReadFile& file, AnsiString& text, const TextDrain& drain = {});
  static void ReadUtf8(ReadFile& file, AnsiString& text, const TextDrain& drain = {});

  static void MakeSurrogatePair(std::uint32_t value, char16_t out[2]);
  // Converts UTF-16 units (byteCount bytes) to GBK and appends them.
  static void AppendWideAsAnsi(const char16_t* units, std::size_t byteCount, AnsiString& text);

 private:
  static void ReadUtf16(ReadFile& file, AnsiString& text, bool bigEndian, const TextDrain& drain);
};

// Name of an encoding code as tables of contents write it ("DEFAULT", ...),
// and back (unknown names give encDefault).
const char* EncodingName(std::int32_t code);
std::int32_t EncodingFromName(const std::string& name);

}  // namespace kv
