#include "gbk.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace kv::gbk {
namespace {

// iconv descriptors are not thread-safe: one set per thread.
class Iconv {
 public:
  Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  }
  ~Iconv() { iconv_close(cd_); }
  Iconv(const Iconv&) = delete;
  Iconv& operator=(const Iconv&) = delete;
  iconv_t get() {
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    return cd_;
  }

 private:
  iconv_t cd_;
};

Iconv& toGbk() {
  thread_local Iconv cd("GBK", "UTF-16LE");
  return cd;
}
Iconv& fromGbk() {
  thread_local Iconv cd("UTF-16LE", "GBK");
  return cd;
}

bool isHigh(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLow(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void appendUtf16(const char16_t* units, std::size_t count, std::string& out) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "UTF-16LE is host order here");
  iconv_t cd = toGbk().get();
  const char16_t* p = units;
  const char16_t* end = units + count;
  while (p < end) {
    std::size_t oldSize = out.size();
    std::size_t n = static_cast<std::size_t>(end - p);
    out.resize(oldSize + n * 2 + 8);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(p));
    std::size_t inLeft = n * 2;
    char* o = out.data() + oldSize;
    std::size_t outLeft = n * 2 + 8;
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    out.resize(static_cast<std::size_t>(o - out.data()));
    p = reinterpret_cast<const char16_t*>(in);
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL (a cut surrogate pair): one character becomes "?".
    out.push_back('?');
    if (p < end && isHigh(*p) && p + 1 < end && isLow(p[1])) p += 2;
    else ++p;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

std::string fromUtf16(const char16_t* units, std::size_t count) {
  std::string out;
  out.reserve(count * 2);
  appendUtf16(units, count, out);
  return out;
}

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  out.resize(s.size() + 1);
  iconv_t cd = fromGbk().get();
  std::size_t i = 0;
  std::size_t w = 0;
  while (i < s.size()) {
    char* in = const_cast<char*>(s.data() + i);
    std::size_t inLeft = s.size() - i;
    char* o = reinterpret_cast<char*>(out.data() + w);
    std::size_t outLeft = (out.size() - w) * 2;
    std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
    i = static_cast<std::size_t>(in - s.data());
    w = static_cast<std::size_t>(reinterpret_cast<char16_t*>(o) - out.data());
    if (r != static_cast<std::size_t>(-1)) break;
    if (errno == E2BIG) {
      out.resize(out.size() * 2 + 4);
      continue;
    }
    // Not a GBK character: one character by the double-byte rule becomes "?".
    if (w >= out.size()) out.resize(out.size() * 2 + 4);
    out[w++] = u'?';
    i = nextChar(s, i);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  out.resize(w);
  return out;
}

std::string fromUtf8(std::string_view utf8) {
  QString q = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  return fromQString(q);
}

std::string toUtf8(std::string_view gbk) { return toQString(gbk).toStdString(); }

QString toQString(std::string_view gbk) {
  std::u16string u = toUtf16(gbk);
  return QString(reinterpret_cast<const QChar*>(u.data()), static_cast<qsizetype>(u.size()));
}

std::string fromQString(const QString& text) {
  return fromUtf16(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

bool isCharStart(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return pos == s.size();
  std::size_t i = 0;
  while (i < pos) i = nextChar(s, i);
  return i == pos;
}

std::size_t floorCharStart(std::string_view s, std::size_t pos) {
  if (pos >= s.size()) return s.size();
  std::size_t i = 0;
  while (true) {
    std::size_t n = nextChar(s, i);
    if (n > pos) return i;
    i = n;
  }
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); i = nextChar(out, i)) {
    char& c = out[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (std::size_t i = 0; i < out.size(); i = nextChar(out, i)) {
    char& c = out[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return upper(a) == upper(b);
}

}  // namespace kv::gbk
