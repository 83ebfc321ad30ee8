#pragma once
// The stand-in for the per-user registry: a key such as
// "\Software\Torv\Zanpel" is a small file under the registry root holding
// typed values (string bytes kept as GBK, 32-bit integers). A value that is
// missing or of the other type reads as missing. Every change replaces the
// file atomically, so a reader in another process never sees half a file.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv {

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
  struct Value {
    std::string name;
    bool isString = false;
    std::string str;
    std::int32_t num = 0;
  };
  bool load();
  bool save();
  bool store(Value value);
  // The values on disk now; a missing or foreign file holds none, a line
  // that does not read is left out. A file that is there but cannot be read
  // sets *unreadable: it must not be replaced by what we hold.
  std::vector<Value> current(bool* unreadable = nullptr) const;
  static bool parse(std::string_view bytes, std::vector<Value>& out);
  static const Value* find(const std::vector<Value>& values, std::string_view name);
  std::string root_;
  std::string file_;
  bool open_ = false;
  std::vector<Value> values_;
};

}  // namespace kv
