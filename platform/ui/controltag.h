#pragma once
// A control's Tag: a number the owner keeps with the control for its own
// use. Qt widgets have none, so it lives in a dynamic property.
#include <QVariant>
#include <QWidget>
#include <cstdint>

namespace kv {

inline std::int32_t Tag(const QObject* control) {
  return control->property("kvTag").toInt();
}
inline void SetTag(QObject* control, std::int32_t value) {
  control->setProperty("kvTag", value);
}

}  // namespace kv
