#include "textdecode.h"

#include <cstring>
#include <ctime>
#include <vector>

namespace kv {
namespace {

bool isHighSurrogate(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}

// The shortest form of a UTF-8 sequence of n bytes holds at least this value.
std::uint32_t minimumForLength(std::size_t n) {
  switch (n) {
    case 2:
      return 0x80;
    case 3:
      return 0x800;
    case 4:
      return 0x10000;
    case 5:
      return 0x200000;
    default:
      return 0x4000000;
  }
}

// Whether the text ends inside a double-byte character, given whether it
// did before `added` bytes were appended to it: only the run of bytes of
// 0x80 or more at its end counts, so the work stays with the new bytes.
bool endsWithLead(const AnsiString& text, std::size_t added, bool leadBefore) {
  std::size_t run = 0;
  while (run < added && gbk::isLead(text[text.size() - 1 - run])) ++run;
  if (run == added) return (run % 2 == 1) != leadBefore;
  return run % 2 == 1;
}

// Drops NUL bytes: a NUL would otherwise end the text where it is used. A
// first byte right before a NUL has lost its partner: it becomes "?", so
// the byte after the NUL starts a character of its own. lead carries the
// state from one block to the next.
void appendWithoutNul(const char* p, std::size_t n, AnsiString& text, bool& lead) {
  while (n) {
    const void* z = std::memchr(p, 0, n);
    std::size_t run = z ? static_cast<std::size_t>(static_cast<const char*>(z) - p) : n;
    text.append(p, run);
    lead = endsWithLead(text, run, lead);
    if (!z) break;
    if (lead) {
      text.back() = '?';
      lead = false;
    }
    p += run + 1;
    n -= run + 1;
  }
}
}  // namespace

bool TextDecoder::IsUtf8Bom(const unsigned char* bytes, std::size_t count) {
  if (count == 0) return false;
  std::size_t pos = 0;
  std::uint32_t v = DecodeUtf8Char(bytes, count, pos) & 0xFFFF;
  return v == 0xFEFF || v == 0xFFFE;
}

std::uint32_t TextDecoder::DecodeUtf8Char(const unsigned char* bytes, std::size_t count, std::size_t& pos) {
  unsigned char lead = bytes[pos];
  std::size_t n = 0;
  while (n < 8 && (lead & (0x80u >> n))) ++n;
  if (n >= 2 && n <= 6 && pos + n <= count) {
    std::uint32_t v = lead & (0xFFu >> (n + 1));
    bool ok = true;
    for (std::size_t i = 1; i < n; ++i) {
      unsigned char c = bytes[pos + i];
      if ((c & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      v = (v << 6) | (c & 0x3F);
    }
    if (ok) {
      pos += n;
      return v;
    }
  }
  ++pos;
  return lead;
}

void TextDecoder::MakeSurrogatePair(std::uint32_t value, char16_t out[2]) {
  std::uint32_t v = value - 0x10000;
  out[0] = static_cast<char16_t>(0xD800 | ((v >> 10) & 0x3FF));
  out[1] = static_cast<char16_t>(0xDC00 | (v & 0x3FF));
}

void TextDecoder::AppendWideAsAnsi(const char16_t* units, std::size_t byteCount, AnsiString& text) {
  std::size_t count = byteCount / 2;
  // NUL units are dropped; the rest converts in one pass, so a surrogate pair
  // never falls across a slice.
  std::size_t start = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (units[i] == 0) {
      gbk::appendUtf16(units + start, i - start, text);
      start = i + 1;
    }
  }
  gbk::appendUtf16(units + start, count - start, text);
}

void TextDecoder::ReadAnsi(ReadFile& file, AnsiString& text, const TextDrain& drain) {
  std::vector<char> block(BlockSize);
  bool lead = false;
  while (true) {
    std::int64_t n = file.read(block.data(), block.size());
    if (n <= 0) break;
    appendWithoutNul(block.data(), static_cast<std::size_t>(n), text, lead);
    if (drain && !drain(text)) return;
  }
}

void TextDecoder::ReadUtf16Le(ReadFile& file, AnsiString& text, const TextDrain& drain) {
  ReadUtf16(file, text, false, drain);
}
void TextDecoder::ReadUtf16Be(ReadFile& file, AnsiString& text, const TextDrain& drain) {
  ReadUtf16(file, text, true, drain);
}

void TextDecoder::ReadUtf16(ReadFile& file, AnsiString& text, bool bigEndian, const TextDrain& drain) {
  // Room for a block and what the last block left over (an odd byte, or a
  // high surrogate waiting for its partner).
  std::vector<unsigned char> buf(BlockSize + 4);
  std::vector<char16_t> units(BlockSize / 2 + 2);
  std::size_t carry = 0;
  // A byte-order mark at the very start is the file's, not the text's.
  bool first = file.position() == 0;
  while (true) {
    std::int64_t n = file.read(buf.data() + carry, BlockSize);
    if (n <= 0) break;
    std::size_t have = carry + static_cast<std::size_t>(n);
    std::size_t count = have / 2;
    for (std::size_t i = 0; i < count; ++i) {
      unsigned char a = buf[2 * i], b = buf[2 * i + 1];
      units[i] = bigEndian ? static_cast<char16_t>((a << 8) | b) : static_cast<char16_t>((b << 8) | a);
    }
    std::size_t start = 0;
    if (first && count > 0 && units[0] == 0xFEFF) start = 1;
    first = false;
    std::size_t use = count;
    if (use > start && isHighSurrogate(units[use - 1])) --use;  // keep the pair together
    AppendWideAsAnsi(units.data() + start, (use - start) * 2, text);
    std::size_t used = use * 2;
    carry = have - used;
    std::memmove(buf.data(), buf.data() + used, carry);
    if (drain && !drain(text)) return;
  }
  // What is left: a lone high surrogate at the end of the file ("?"), or a
  // single byte, which is ignored.
  if (carry >= 2) {
    char16_t last = bigEndian ? static_cast<char16_t>((buf[0] << 8) | buf[1])
                              : static_cast<char16_t>((buf[1] << 8) | buf[0]);
    AppendWideAsAnsi(&last, 2, text);
  }
}

void TextDecoder::ReadUtf8(ReadFile& file, AnsiString& text, const TextDrain& drain) {
  std::vector<unsigned char> buf(BlockSize + DetectBytes);
  std::vector<char16_t> wide;
  wide.reserve(Utf16BufferUnits);
  std::size_t valid = 0;
  bool eof = false;
  bool afterCr = false;
  while (true) {
    if (!eof) {
      std::int64_t n = file.read(buf.data() + valid, BlockSize);
      if (n <= 0)
        eof = true;
      else
        valid += static_cast<std::size_t>(n);
    }
    if (valid == 0) break;
    std::size_t pos = 0;
    while (pos < valid) {
      // Never split a sequence between blocks.
      if (valid - pos < DetectBytes && !eof) break;
      unsigned char b = buf[pos];
      if (b >= 0x20 && b < 0x80) {  // plain ASCII, the common case
        wide.push_back(b);
        afterCr = false;
        ++pos;
        if (wide.size() > Utf16FlushAbove) {
          AppendWideAsAnsi(wide.data(), wide.size() * 2, text);
          wide.clear();
        }
        continue;
      }
      std::size_t before = pos;
      std::uint32_t v = DecodeUtf8Char(buf.data(), valid, pos);
      std::size_t len = pos - before;
      // Overlong forms, surrogate values and values past Unicode stand for
      // nothing: they must not turn into markup or a NUL.
      if (len >= 2 && (v < minimumForLength(len) || (v >= 0xD800 && v <= 0xDFFF) || v > 0x10FFFF)) v = '?';
      if (v == 10) {
        if (!afterCr) {
          wide.push_back(13);
          wide.push_back(10);
        }
      } else if (v == 13) {
        wide.push_back(13);
        wide.push_back(10);
      } else if (v == 0xFEFF || v == 0xFFFE || v == 0) {
        // dropped
      } else if (v > 0xFFFF) {
        char16_t pair[2];
        MakeSurrogatePair(v, pair);
        wide.push_back(pair[0]);
        wide.push_back(pair[1]);
      } else {
        wide.push_back(static_cast<char16_t>(v));
      }
      afterCr = v == 13;
      if (wide.size() > Utf16FlushAbove) {
        AppendWideAsAnsi(wide.data(), wide.size() * 2, text);
        wide.clear();
      }
    }
    std::memmove(buf.data(), buf.data() + pos, valid - pos);
    valid -= pos;
    if (eof && valid == 0) break;
    if (drain && !drain(text)) return;
  }
  AppendWideAsAnsi(wide.data(), wide.size() * 2, text);
}

std::int32_t TextDecoder::ReaderFor(ReadFile& file, std::int32_t& encoding) {
  switch (encoding) {
    case encUtf7:
    case encUtf8:
    case encUtf16:
    case encUtf16B:
      return encoding;
    default: {
      unsigned char head[DetectBytes];
      std::int64_t n = file.read(head, sizeof head);
      if (!file.seek(0) || n <= 0) return encUtf7;
      if (n == 1) return encDefault;
      if (head[0] == 0xFF && head[1] == 0xFE) {
        encoding = encUtf16;
        file.seek(2);
        return encUtf16;
      }
      if (head[0] == 0xFE && head[1] == 0xFF) {
        encoding = encUtf16B;
        file.seek(2);
        return encUtf16B;
      }
      if (IsUtf8Bom(head, static_cast<std::size_t>(n))) {
        encoding = encUtf8;
        return encUtf8;
      }
      return encDefault;
    }
  }
}

void TextDecoder::ReadWith(ReadFile& file, std::int32_t reader, AnsiString& text, const TextDrain& drain) {
  switch (reader) {
    case encUtf7:
      break;
    case encUtf8:
      ReadUtf8(file, text, drain);
      break;
    case encUtf16:
      ReadUtf16Le(file, text, drain);
      break;
    case encUtf16B:
      ReadUtf16Be(file, text, drain);
      break;
    default:
      ReadAnsi(file, text, drain);
  }
}

bool TextDecoder::ReadDocument(ReadFile& file, std::int32_t& encoding, std::int64_t& loadTime,
                               AnsiString& text) {
  text.clear();
  if (!file.isOpen() || file.size() > MaxFileBytes || !file.seek(0)) return false;
  ReadWith(file, ReaderFor(file, encoding), text);
  loadTime = static_cast<std::int64_t>(std::time(nullptr));
  return true;
}

const char* EncodingName(std::int32_t code) {
  switch (code) {
    case encUtf7:
      return "UTF-7";
    case encUtf8:
      return "UTF-8";
    case encUtf16:
      return "UTF-16";
    case encUtf16B:
      return "UTF-16B";
    default:
      return "DEFAULT";
  }
}

std::int32_t EncodingFromName(const std::string& name) {
  for (std::int32_t c : {encUtf7, encUtf8, encUtf16, encUtf16B})
    if (gbk::equalsNoCase(name, EncodingName(c))) return c;
  return encDefault;
}

}  // namespace kv
