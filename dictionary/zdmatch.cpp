#include "zdmatch.h"

#include <array>
#include <bit>
#include <cstring>

namespace kv {

namespace {

constexpr bool lead(unsigned char c) {
  return c >= 0x80;
}

// Single-byte letters to upper case; every other byte as it is.
constexpr std::array<unsigned char, 256> makeFold() {
  std::array<unsigned char, 256> t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>((i >= 'a' && i <= 'z') ? i - 32 : i);
  return t;
}
constexpr std::array<unsigned char, 256> kFold = makeFold();

// From this length on a text is searched by bytes first.
constexpr std::size_t kLongText = 64;

static_assert(std::endian::native == std::endian::little, "byte order of the eight-byte search");

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kBit20 = 0x2020202020202020ull;

inline std::uint64_t load64(const unsigned char* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}
// 0x80 in each byte of x that is zero, nothing elsewhere (little-endian).
inline std::uint64_t zeroBytes(std::uint64_t x) {
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// The trail byte of a lower-case full-width Latin (A3 E1-FA), Greek
// (A6 C1-D8) or Cyrillic (A7 D1-F1) letter becomes that of its upper case.
inline unsigned char foldTrail(unsigned char lead, unsigned char trail) {
  switch (lead) {
    case 0xA3:
      return (trail >= 0xE1 && trail <= 0xFA) ? trail - 0x20 : trail;
    case 0xA6:
      return (trail >= 0xC1 && trail <= 0xD8) ? trail - 0x20 : trail;
    case 0xA7:
      return (trail >= 0xD1 && trail <= 0xF1) ? trail - 0x30 : trail;
    default:
      return trail;
  }
}

}  // namespace

void KeyMatcher::SetKey(std::string_view key, std::uint8_t mode) {
  mode_ = mode;
  key_.assign(key);
  const bool wide = mode != smInclude;
  for (std::size_t i = 0; i < key_.size();) {
    auto c = static_cast<unsigned char>(key_[i]);
    if (lead(c) && i + 1 < key_.size()) {
      if (wide) key_[i + 1] = static_cast<char>(foldTrail(c, static_cast<unsigned char>(key_[i + 1])));
      i += 2;
    } else {
      key_[i] = static_cast<char>(kFold[c]);
      i += 1;
    }
  }
  firstLen_ = 0;
  if (!key_.empty()) {
    auto c = static_cast<unsigned char>(key_[0]);
    firstLen_ = (lead(c) && key_.size() > 1) ? 2 : 1;
    first0_ = c;
    first1_ = (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
  }
  byteFolded_.resize(key_.size());
  for (std::size_t i = 0; i < key_.size(); ++i)
    byteFolded_[i] = static_cast<char>(kFold[static_cast<unsigned char>(key_[i])]);
  hasLetters_ = false;
  for (std::size_t i = 0; i < key_.size(); i += (lead(static_cast<unsigned char>(key_[i])) ? 2 : 1))
    if (key_[i] >= 'A' && key_[i] <= 'Z') hasLetters_ = true;
}

bool KeyMatcher::Match(std::string_view text) const {
  switch (mode_) {
    case smNormal:
      return matchPrefix(text);
    case smExact:
      return matchExact(text);
    case smInclude:
      return matchInclude(text);
    default:
      return false;
  }
}

// Whether the key's characters equal the text's characters from t on; the
// text holds at least the key's length in bytes from t, n being what is left
// of it (so that a lead byte at its very end stands alone).
bool KeyMatcher::matchAt(const unsigned char* t, std::size_t n, bool wide) const {
  const auto* k = reinterpret_cast<const unsigned char*>(key_.data());
  const std::size_t kn = key_.size();
  std::size_t i = 0;
  while (i < kn) {
    const unsigned char kc = k[i];
    const unsigned char tc = t[i];
    const bool kWide = lead(kc) && i + 1 < kn;
    const bool tWide = lead(tc) && i + 1 < n;
    if (kWide != tWide) return false;
    if (kWide) {
      if (kc != tc) return false;
      const unsigned char tt = wide ? foldTrail(tc, t[i + 1]) : t[i + 1];
      if (k[i + 1] != tt) return false;
      i += 2;
    } else {
      if (kc != kFold[tc]) return false;
      i += 1;
    }
  }
  return true;
}

bool KeyMatcher::matchPrefix(std::string_view text) const {
  if (key_.empty()) return true;
  if (text.size() < key_.size()) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  if (t[0] != first0_ && t[0] != first1_) return false;
  return matchAt(t, text.size(), true);
}

bool KeyMatcher::matchExact(std::string_view text) const {
  if (text.size() != key_.size()) return false;
  if (key_.empty()) return true;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  if (t[0] != first0_ && t[0] != first1_) return false;
  return matchAt(t, text.size(), true);
}

// Whether a candidate at p starts a match: a character must start at p.
// After a byte below 0x80 a character starts; in a run of lead-range bytes
// characters start at every second byte. s is a known character start at or
// before p; candidates come in rising order, so the walks back cover each
// byte at most once.
bool KeyMatcher::verifyAt(const unsigned char* t, std::size_t n, std::size_t p, std::size_t& s) const {
  std::size_t q = p;
  while (q > s && lead(t[q - 1])) --q;
  const bool start = (p - q) % 2 == 0;
  s = start ? p : p - 1;
  return start && matchAt(t + p, n - p, false);
}

bool KeyMatcher::matchInclude(std::string_view text) const {
  const std::size_t kn = key_.size();
  if (kn == 0 || text.size() < kn) return false;
  const auto* t = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::size_t last = n - kn;  // the last position where the key fits
  std::size_t i = 0;
  if (n >= kLongText && kn >= 2) {
    // Long texts (explanations): find candidates by bytes first.
    std::size_t s = 0;
    if (!hasLetters_) {
      while (i <= last) {
        const void* hit = memmem(t + i, n - i, key_.data(), kn);
        if (!hit) return false;
        const auto p = static_cast<std::size_t>(static_cast<const unsigned char*>(hit) - t);
        if (verifyAt(t, n, p, s)) return true;
        i = p + 1;
      }
      return false;
    }
    // Letters fold: eight positions at a time, a position is a candidate
    // when its first two bytes equal the key's with bit 0x20 set in both
    // (which every match passes); candidates are then compared folded.
    const auto* k = reinterpret_cast<const unsigned char*>(byteFolded_.data());
    const std::uint64_t p0 = kOnes * (k[0] | 0x20u), p1 = kOnes * (k[1] | 0x20u);
    auto candidate = [&](std::size_t p) {
      std::size_t j = 0;
      while (j < kn && kFold[t[p + j]] == k[j]) ++j;
      return j == kn && verifyAt(t, n, p, s);
    };
    for (; i + 9 <= n && i <= last; i += 8) {
      std::uint64_t m =
          zeroBytes((load64(t + i) | kBit20) ^ p0) & zeroBytes((load64(t + i + 1) | kBit20) ^ p1);
      while (m) {
        const std::size_t p = i + static_cast<std::size_t>(__builtin_ctzll(m) / 8);
        if (p > last) return false;
        if (candidate(p)) return true;
        m &= m - 1;
      }
    }
    for (; i <= last; ++i)
      if (candidate(i)) return true;
    return false;
  }
  const unsigned char a = first0_, b = first1_;
  if (firstLen_ == 1 && !lead(a)) {
    // The key starts with a single byte: only single-byte characters can
    // start a match, so lead bytes and their trails are stepped over.
    while (i <= last) {
      const unsigned char c = t[i];
      if (lead(c)) {
        i += 2;
        continue;
      }
      if ((c == a || c == b) && matchAt(t + i, n - i, false)) return true;
      ++i;
    }
    return false;
  }
  while (i <= last) {
    const unsigned char c = t[i];
    if (c == a && matchAt(t + i, n - i, false)) return true;
    i += (lead(c) && i + 1 < n) ? 2 : 1;
  }
  return false;
}

}  // namespace kv
