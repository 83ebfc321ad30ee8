/*
 * Builds and reads the addresses of the page scheme. Make writes token and area, then each path
 * component turned by addressForm into its address bytes and percent-encoded by appendEncoded.
 * Parse splits the fully encoded path of a QUrl at each "/", percent-decodes each piece and turns
 * it back into GBK with textForm. addressForm and textForm are mirror round-trip checks, so a
 * component with no faithful UTF-8 form travels as its raw bytes both ways.
 */
#include "pageurl.h"

#include <QRandomGenerator>

#include "gbk.h"
#include "paths.h"

namespace kv::pageurl {
namespace {

bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

void appendEncoded(std::string& out, std::string_view bytes) {
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : bytes) {
    if (unreserved(c)) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, so a byte 0xC4 becomes "%C4".
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    int hi, lo;
    // An escape needs two hex digits after the "%"; "%G1" or a trailing "%4" is copied through
    // unchanged.
    if (s[i] == '%' && i + 2 < s.size() && (hi = hexValue(s[i + 1])) >= 0 && (lo = hexValue(s[i + 2])) >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// A component's bytes in the address: UTF-8 when the text has a form that
// comes back unchanged, its own bytes otherwise.
std::string addressForm(std::string_view gbkName) {
  std::string utf8 = gbk::toUtf8(gbkName);
  // UTF-8 is used only when converting it back gives exactly the original bytes.
  return gbk::fromUtf8(utf8) == gbkName ? utf8 : std::string(gbkName);
}

std::string textForm(std::string_view bytes) {
  std::string text = gbk::fromUtf8(bytes);
  return gbk::toUtf8(text) == bytes ? text : std::string(bytes);
}

}  // namespace

std::string NewToken() {
  quint32 words[4];
  QRandomGenerator::system()->fillRange(words);
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (quint32 w : words)
    for (int shift = 28; shift >= 0; shift -= 4) token += hex[(w >> shift) & 15];
  return token;
}

std::string Make(std::string_view token, std::string_view area, std::string_view gbkPath) {
  std::string url = std::string(kScheme) + "://";
  url += token;
  url += '/';
  url += area;
  url += '/';
  const std::string p = path::slashes(gbkPath);
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = p.find('/', start);
    // When no "/" is left, slash - start is huge and substr stops at the end, taking the last
    // component; an empty path yields one empty component, so the address ends in "/".
    appendEncoded(url, addressForm(std::string_view(p).substr(start, slash - start)));
    if (slash == std::string::npos) break;
    url += '/';
    start = slash + 1;
  }
  return url;
}

std::optional<Parts> Parse(const QUrl& url) {
  if (!url.isValid() || url.scheme() != QLatin1String(kScheme)) return std::nullopt;
  Parts parts;
  parts.Token = url.host().toStdString();
  // The path as the address carries it, percent-encoded: its bytes are
  // read here, never through a text that could change them.
  const std::string encoded = url.path(QUrl::FullyEncoded).toStdString();
  if (parts.Token.empty() || encoded.empty() || encoded[0] != '/') return std::nullopt;
  const std::size_t areaEnd = encoded.find('/', 1);
  if (areaEnd == std::string::npos) return std::nullopt;
  parts.Area = percentDecoded(std::string_view(encoded).substr(1, areaEnd - 1));
  std::size_t start = areaEnd + 1;
  for (;;) {
    const std::size_t slash = encoded.find('/', start);
    parts.Path += textForm(percentDecoded(std::string_view(encoded).substr(start, slash - start)));
    if (slash == std::string::npos) break;
    parts.Path += '/';
    start = slash + 1;
  }
  // "%00" names no file: the kernel would end the name there.
  if (path::hasNul(parts.Area) || path::hasNul(parts.Path)) return std::nullopt;
  // Fragment stays empty unless the address has one, and is kept percent-encoded.
  if (url.hasFragment()) parts.Fragment = url.fragment(QUrl::FullyEncoded).toStdString();
  return parts;
}

std::optional<Parts> Parse(std::string_view address) {
  std::optional<Parts> parts =
      Parse(QUrl(QString::fromUtf8(address.data(), static_cast<qsizetype>(address.size()))));
  const std::size_t hash = address.find('#');
  // The text after the first "#" replaces the fragment only when QUrl found one too.
  if (parts && parts->Fragment && hash != std::string_view::npos)
    parts->Fragment = std::string(address.substr(hash + 1));
  return parts;
}

}  // namespace kv::pageurl
