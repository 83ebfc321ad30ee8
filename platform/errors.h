#pragma once
// Exceptions that stand for the class library's own: a list or collection
// index outside its items.
#include <stdexcept>
#include <string>

namespace kv {

class EListError : public std::out_of_range {
 public:
  explicit EListError(long long index)
      : std::out_of_range("List index out of bounds (" + std::to_string(index) + ")") {}
};

}  // namespace kv
