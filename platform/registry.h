#pragma once
// The stand-in for the per-user registry: a key such as
// "\Software\Torv\Zanpel" is a small file under the registry root holding
// typed values (string bytes kept as GBK, 32-bit integers). A value that is
// missing or of the other type reads as missing. Every change replaces the
// file atomically, so a reader in another process never sees half a file.
// A file that cannot be read as a key file reads as holding no values; the
// first write keeps it aside (".damaged" added) instead of replacing it, and
// the user is told. Reading alone never moves anything. A write that cannot
// be made safely (the root lock not taken, the file or its folders not
// replaceable, a result too large to be read again) is refused: false, and
// the first refusal of a run is told. A lock that another process holds is
// waited for 2 s at most; after a wait that gave up, writes only try it
// until one is made.
#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gbk.h"

namespace kv {

// What the user is told when a key's file was kept aside, or a settings
// file could not be written; without a handler the text goes to the
// standard error. Called on the writing thread, after the write (the lock
// let go), once for each file kept aside and once a run for a refused
// write. Installing a handler begins a new run's count.
using RegistryNoticeHandler = std::function<void(const AnsiString& text)>;
void SetRegistryNoticeHandler(RegistryNoticeHandler handler);

// The words of that notice, for the files' file-system paths.
AnsiString RegistryKeptAsideText(const std::string& file, const std::string& keptAs);

// A settings file (a key's, or another program's own) that could not be
// written: the file and why. Only the first of a run is told; the program
// goes on with its settings in memory.
AnsiString SettingsNotStoredText(const std::string& file, const AnsiString& reason);
void NoticeSettingsNotStored(const std::string& file, const AnsiString& reason);
// The reason for a system error (errno) met while writing one; EFBIG is a
// result past the size a settings file is read to.
AnsiString SettingsWriteErrorText(int err);

class TRegistry {
 public:
  // The registry root: $KV_REGISTRY_ROOT when set (tests), else
  // $XDG_CONFIG_HOME/kv-registry (default ~/.config/kv-registry).
  static std::string DefaultRoot();

  explicit TRegistry(std::string root = DefaultRoot());

  // Key paths use "\" (a leading "\" is optional) and compare without case.
  bool KeyExists(std::string_view key) const;
  // Opens a key; with canCreate the key is created (its file written) when
  // missing. False when it does not exist and may not be created, or on error.
  bool OpenKey(std::string_view key, bool canCreate);
  void CloseKey();
  bool IsOpen() const { return open_; }

  bool ValueExists(std::string_view name) const;
  std::optional<std::string> ReadString(std::string_view name) const;
  std::optional<std::int32_t> ReadInteger(std::string_view name) const;
  bool WriteString(std::string_view name, std::string_view value);
  bool WriteInteger(std::string_view name, std::int32_t value);
  bool DeleteValue(std::string_view name);
  std::vector<std::string> GetValueNames() const;

 private:
  // One value; its name and a string's bytes lie in Values::text, so that a
  // key of many values costs few allocations.
  struct Value {
    std::uint32_t name = 0, nameLength = 0;
    std::uint32_t str = 0, strLength = 0;
    std::int32_t num = 0;
    bool isString = false;
  };
  // The values in file order, found by name the way names compare (ASCII
  // letters without case) through a hash table of positions.
  struct Values {
    std::vector<Value> list;
    std::string text;
    std::string_view nameOf(const Value& v) const {
      return std::string_view(text).substr(v.name, v.nameLength);
    }
    std::string_view strOf(const Value& v) const { return std::string_view(text).substr(v.str, v.strLength); }
    const Value* find(std::string_view name) const;
    // False when a value of that name is there already (the first one wins).
    bool add(std::string_view name, bool isString, std::string_view str, std::int32_t num);
    // Replaces the value of that name (keeping its place), or adds it.
    void set(std::string_view name, bool isString, std::string_view str, std::int32_t num);
    bool erase(std::string_view name);
    void clear();
    void reserve(std::size_t count, std::size_t textBytes);

   private:
    // Position + 1 of a value, 0 for a free slot; a power of two in size,
    // never more than half full.
    std::vector<std::uint32_t> slots_;
    std::size_t slot(std::string_view name) const;
    void rehash(std::size_t count);
    std::uint32_t append(std::string_view bytes);
  };
  // What identifies one version of the file: a write replaces the file (a
  // new inode), an edit in place changes its size or modification time.
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t sec = 0;
    std::int64_t nsec = 0;
    bool operator==(const Stamp&) const = default;
    static Stamp of(const struct stat& st) {
      return {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    }
  };
  enum class FileState { Missing, Good, Damaged, Unreadable };
  // Reads the file into values_ whatever was read before: writers do, under
  // the root lock, so that another process's values are never lost.
  // Unreadable leaves the reason in readError_.
  FileState load() const;
  // The values on disk now, read again only when the file changed; a file
  // that is missing or does not read holds none.
  const Values& current() const;
  // Writes values_ to the file; an empty text, or why it was refused.
  AnsiString save();
  bool store(std::string_view name, bool isString, std::string_view str, std::int32_t num);
  // Reads the file again under the root lock, lets apply change values_ and
  // writes them (a damaged file kept aside first); told and false when that
  // is refused. apply returns false when it changed nothing: then nothing
  // is written and the call returns false.
  bool change(const std::function<bool(Values&)>& apply);
  // Moves a damaged file out of the way under a free name; that name.
  std::optional<std::string> keepAside() const;
  static bool parse(std::string_view bytes, Values& out);
  std::string root_;
  std::string file_;
  bool open_ = false;
  // The last read of the file and which version of it that was. An object
  // serves one thread.
  mutable Values values_;
  mutable std::optional<Stamp> stamp_;
  mutable int readError_ = 0;
};

}  // namespace kv
