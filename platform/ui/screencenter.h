#pragma once
// Forms placed in the middle of the screen they are on (the class library's
// screen-centre position), once their size is known.
#include <QWidget>

namespace kv {

void CenterOnScreen(QWidget* form);

}  // namespace kv
