#pragma once
// Addresses of the program's own page scheme: "kvpage://" token "/" area
// "/" path. The token names the view that may load it, the area one of the
// places that view may load from, and the path a GBK path text below that
// place. Every address of the scheme is made and read here, one way only.
#include <QUrl>
#include <optional>
#include <string>
#include <string_view>

namespace kv::pageurl {

inline constexpr char kScheme[] = "kvpage";

// A token no other view holds and no page can guess: lower-case hex, as a
// host name keeps it.
std::string NewToken();

// The address of a GBK path below an area. Each component is written in its
// UTF-8 form, as the engine writes a relative link of a page, and in its raw
// bytes when it is no GBK text that has one; every byte outside the
// unreserved set is percent-encoded, so the address is plain ASCII.
std::string Make(std::string_view token, std::string_view area, std::string_view gbkPath);

struct Parts {
  std::string Token;
  std::string Area;
  std::string Path;  // GBK, "/" between components, as decoded: may climb
  // The part of the document the address names, as the address carries it
  // (percent-encoded); nothing when it names none.
  std::optional<std::string> Fragment;
};
// The parts of an address of the scheme; nothing for any other address, or
// for one whose area or path decodes to a NUL byte.
// Each component is decoded from its bytes: UTF-8 that is GBK text becomes
// that text, any other bytes stay as they are (a raw GBK name).
std::optional<Parts> Parse(const QUrl& url);
// The same for an address as text. Its fragment is kept as written: a QUrl
// decodes an escape such as "%41" in it, and "x%41" names another part than
// "xA".
std::optional<Parts> Parse(std::string_view address);

}  // namespace kv::pageurl
