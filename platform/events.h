#pragma once
// Event types of the class library's kind: assignable handlers, called
// synchronously; an unassigned one is empty.
#include <functional>

class QObject;

namespace kv {

using TNotifyEvent = std::function<void(QObject* Sender)>;

}  // namespace kv
