/*
 * Registers the page scheme with the web engine once per process, and maps a file name's extension
 * to the content type it is served with.
 */
#include "pagescheme.h"

#include <QWebEngineUrlScheme>
#include <cctype>
#include <string>

namespace kv {

void RegisterPageScheme() {
  // The static's initializer runs only on the first call, so later calls never register the scheme
  // again.
  static const bool registered = [] {
    QWebEngineUrlScheme scheme(pageurl::kScheme);
    // With host syntax every address has a host part, which gives its pages an origin.
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Local-scheme or local-access flags would open file:// to its pages.
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
    QWebEngineUrlScheme::registerScheme(scheme);
    return true;
  }();
  (void)registered;
}

// Takes the text after the last slash or backslash, then after its last dot, lowercased. For
// example, "dir\Index.HTM" gives "htm" and text/html; a name with no dot, or with an unknown
// extension, gives application/octet-stream.
QByteArray PageContentType(std::string_view name) {
  const std::size_t slash = name.find_last_of("/\\");
  const std::string_view last = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = last.rfind('.');
  std::string ext;
  if (dot != std::string_view::npos)
    for (char c : last.substr(dot + 1)) ext += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  struct Type {
    const char* ext;
    const char* type;
  };
  static constexpr Type kTypes[] = {
      {"htm", "text/html"},      {"html", "text/html"}, {"txt", "text/plain"},        {"css", "text/css"},
      {"js", "text/javascript"}, {"gif", "image/gif"},  {"jpg", "image/jpeg"},        {"jpeg", "image/jpeg"},
      {"png", "image/png"},      {"bmp", "image/bmp"},  {"ico", "image/x-icon"},      {"webp", "image/webp"},
      {"svg", "image/svg+xml"},  {"xml", "text/xml"},   {"json", "application/json"},
  };
  for (const Type& t : kTypes)
    if (ext == t.ext) return t.type;
  return "application/octet-stream";
}

}  // namespace kv
