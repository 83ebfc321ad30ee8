#pragma once
// The address scheme (pageurl.h) of the pages a program shows from its own
// files. The page engine never opens a file itself: every address of this
// scheme is answered by the program's own handler from a file it opened.
// The host of an address names who asks (each view has its own), so pages
// have an origin: relative addresses, anchors and requests to their own
// origin work.
#include <QByteArray>
#include <string_view>

#include "pageurl.h"

namespace kv {

// Makes the scheme known to the page engine: secure and open to requests
// from its own origin, never treated as local files. Call once, before the
// application object exists.
void RegisterPageScheme();

// The content type a page's file is served as, from its name's extension;
// no character set, so a page's own META tag decides.
QByteArray PageContentType(std::string_view name);

}  // namespace kv
