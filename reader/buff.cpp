/*
 * Holds Count bytes followed by a NUL in a Buffer of Capacity + 1 bytes once allocated. Append
 * reserves, copies and re-terminates; Reserve grows by at least half; Grow rounds the size up to
 * whole steps.
 */
#include "buff.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace kv {

FBuff& FBuff::Append(std::string_view s) {
  if (s.empty()) return *this;
  // Keeps Count + size + 1 (the NUL) from overflowing size_t.
  if (s.size() > SIZE_MAX - 1 - Count) throw std::bad_alloc();
  Reserve(Count + s.size());
  std::memcpy(Buffer.get() + Count, s.data(), s.size());
  Count += s.size();
  Buffer[Count] = '\0';
  return *this;
}

FBuff& FBuff::AppendStr(const char* s) {
  if (s == nullptr) return *this;
  return Append(std::string_view(s));
}

FBuff& FBuff::Assign(std::string_view s) {
  Truncate(0);
  return Append(s);
}

void FBuff::Truncate(std::size_t n) {
  if (n > Count) return;
  if (Buffer) Buffer[n] = '\0';
  Count = n;
}

void FBuff::Reserve(std::size_t n) {
  // Growing by half again at least keeps a long page to a few copies; whole
  // steps alone would copy it over and over.
  if (Capacity < n) Grow(std::max(n, Capacity + Capacity / 2));
}

void FBuff::Grow(std::size_t n) {
  if (Step == 0) Step = DefaultStep;
  std::size_t cap = Capacity;
  if (cap < n) {
    // Example: Capacity 0, n 20000, Step 16384: two steps, so 32768 bytes plus the NUL.
    std::size_t steps = (n - cap + Step - 1) / Step;
    if (steps > (SIZE_MAX - 1 - cap) / Step) throw std::bad_alloc();
    cap += steps * Step;
  }
  std::unique_ptr<char[]> fresh(new char[cap + 1]);
  if (Buffer)
    std::memcpy(fresh.get(), Buffer.get(), Count + 1);
  else
    fresh[0] = '\0';
  Buffer = std::move(fresh);
  Capacity = cap;
}

void FBuff::Free() {
  Buffer.reset();
  Capacity = 0;
  Count = 0;
}

}  // namespace kv
