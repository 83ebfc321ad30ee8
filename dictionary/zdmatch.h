#pragma once
// Matching a look-up key against a title or an explanation. Texts are GBK:
// a byte of 0x80 or more and the byte after it form one character, a match
// starts only where a character starts, and double-byte characters compare
// whole (a lead byte left alone at the end of a text is a character of its
// own, equal only to the same lone byte). Letter case is ignored for
// single-byte letters in every mode, and in the prefix and exact modes also
// for the full-width Latin, Greek and Cyrillic letters of GBK.
#include <cstdint>
#include <string>
#include <string_view>

namespace kv {

enum : std::uint8_t { smNormal = 0, smExact = 1, smInclude = 2 };

class KeyMatcher {
 public:
  KeyMatcher() = default;
  KeyMatcher(std::string_view key, std::uint8_t mode) { SetKey(key, mode); }
  void SetKey(std::string_view key, std::uint8_t mode);

  // normal: text begins with the key (an empty key matches every text);
  // exact: text equals the key; include: text holds the key (an empty key
  // or text finds nothing); any other mode matches nothing.
  bool Match(std::string_view text) const;

  std::uint8_t Mode() const { return mode_; }
  const std::string& FoldedKey() const { return key_; }

 private:
  bool matchPrefix(std::string_view text) const;
  bool matchExact(std::string_view text) const;
  bool matchInclude(std::string_view text) const;
  bool matchAt(const unsigned char* t, std::size_t n, bool wide) const;
  bool verifyAt(const unsigned char* t, std::size_t n, std::size_t p, std::size_t& s) const;

  std::string key_;  // folded as the mode folds
  std::uint8_t mode_ = smNormal;
  // The first character of the key: its length and the raw byte values its
  // first byte may have in a text (a letter's two cases).
  std::size_t firstLen_ = 0;
  unsigned char first0_ = 0, first1_ = 0;
  bool hasLetters_ = false;  // single-byte letters, which fold
  // For long texts: every byte of the key folded, trail bytes too.
  std::string byteFolded_;
};

}  // namespace kv
