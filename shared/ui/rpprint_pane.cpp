// TRPPrint takes a view on the screen as its source.
#include "richpane.h"
#include "rpprint.h"

namespace kv {

void TRPPrint::AssignSource(const TRichPane* Source) {
  if (!Source) return;
  AssignSource(*Source, Source->Style(), Source->BackgroundBitmap, Source->BackgroundStyle);
}

}  // namespace kv
