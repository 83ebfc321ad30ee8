#pragma once
// Ini files with the Windows profile rules: section and key names compare
// without case (ASCII letters), the first of duplicate keys wins, values are
// trimmed and lose one pair of enclosing double quotes, GBK bytes are kept as
// they are, lines are written with CR LF, keys and sections this class does
// not touch are kept, and every change is written at once by atomic replace.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kv {

class TIniFile {
 public:
  // fileName is a GBK path text (resolved through kv::path::toFs). The file
  // is read now; a missing or unreadable file reads as empty. Writes to a
  // file that is there but could not be read (no permission, far too large)
  // are refused, so that what was in it is never lost.
  explicit TIniFile(std::string fileName);
  // The contents of an ini file read elsewhere (from a file opened and
  // checked first): the disk is never read again nor written, and every
  // write is refused.
  TIniFile(std::string fileName, std::string_view contents);
  // The same, but writes change the contents in memory only (never the
  // disk), for a caller that writes Contents() itself.
  struct InMemory {};
  TIniFile(std::string fileName, std::string_view contents, InMemory);
  // The text the file would hold now.
  std::string Contents() const;
  ~TIniFile();
  TIniFile(const TIniFile&) = delete;
  TIniFile& operator=(const TIniFile&) = delete;

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(std::string_view section, std::string_view ident, std::string_view def) const;
  // Decimal, or hexadecimal with "0x"/"$"; anything else (or out of 32-bit
  // range) gives def.
  std::int32_t ReadInteger(std::string_view section, std::string_view ident, std::int32_t def) const;
  // "0" is false, any other integer true; a value that is no integer gives def.
  bool ReadBool(std::string_view section, std::string_view ident, bool def) const;

  // Each write replaces the file at once (unless inside BeginUpdate/EndUpdate).
  // False when the file could not be written (also when it would grow past
  // what a load reads: EFBIG). A key holding "=" or a line
  // break, or a section holding "]" or a line break, is refused (false). A
  // value's line breaks become blanks so that it cannot add lines.
  bool WriteString(std::string_view section, std::string_view ident, std::string_view value);
  // A new key line at the end of the section, even when the section holds
  // that key already: for sections whose keys compare exactly (file paths),
  // read back with ReadSectionLines.
  bool AppendString(std::string_view section, std::string_view ident, std::string_view value);
  bool WriteInteger(std::string_view section, std::string_view ident, std::int32_t value);
  bool WriteBool(std::string_view section, std::string_view ident, bool value);

  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(std::string_view section) const;  // key names, file order
  // name=value pairs of a section, file order, first of duplicates only.
  std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;
  // Every key line's name, file order, duplicates included (as a list of
  // entries that may name one key twice is read).
  std::vector<std::string> ReadSectionKeys(std::string_view section) const;
  // Every name=value line of a section, file order, duplicates included.
  std::vector<std::pair<std::string, std::string>> ReadSectionLines(std::string_view section) const;
  bool SectionExists(std::string_view section) const;
  bool ValueExists(std::string_view section, std::string_view ident) const;
  bool EraseSection(std::string_view section);
  bool DeleteKey(std::string_view section, std::string_view ident);

  // Defers writing until the matching EndUpdate, which writes once (nested
  // calls count). EndUpdate returns whether that write succeeded.
  void BeginUpdate();
  bool EndUpdate();
  // Why the last write to the file was refused (a system error, errno), 0
  // when it was made.
  int WriteError() const;
  // Reads the file again, dropping nothing written (every write is on disk).
  void Reload();

 private:
  bool put(std::string_view section, std::string_view ident, std::string_view value, bool replace);
  struct Impl;
  std::string fileName_;
  Impl* impl_;
};

}  // namespace kv
