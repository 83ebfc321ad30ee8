#pragma once
// A growable byte buffer for one page: grows in steps, keeps a NUL after the
// bytes in use, and is written to disk in one go.
#include <cstddef>
#include <memory>
#include <string_view>

namespace kv {

class FBuff {
 public:
  static constexpr std::size_t DefaultStep = 16384;

  FBuff() = default;
  FBuff(const FBuff&) = delete;
  FBuff& operator=(const FBuff&) = delete;

  FBuff& Append(std::string_view s);
  FBuff& AppendStr(const char* s);  // a null or empty string appends nothing
  FBuff& Assign(std::string_view s);
  void Truncate(std::size_t n);  // a larger n changes nothing
  void Reserve(std::size_t n);   // grows by at least half the capacity
  void Grow(std::size_t n);      // capacity: the old one plus whole steps, at least n
  std::size_t Length() const { return Count; }
  const char* Data() const { return Count ? Buffer.get() : nullptr; }
  std::string_view View() const { return {Buffer.get(), Count}; }
  void Free();

  std::size_t Capacity = 0;
  std::size_t Count = 0;
  std::size_t Step = DefaultStep;

 private:
  std::unique_ptr<char[]> Buffer;
};

}  // namespace kv
