// The settings store, shaped after the VCL TRegistry the console is written
// against: keys under a root, named values of two types (string and raw
// bytes). Held in one INI file; a value of another type or size than asked
// for reads as missing, and a damaged file never stops the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace reg {

enum class THKey { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };
using enum THKey;

// $XDG_CONFIG_HOME/faderon/registry.ini (~/.config when XDG_CONFIG_HOME is unset).
std::string DefaultStorePath();

class TRegistry {
 public:
  // storePath: the INI file; empty means DefaultStorePath().
  explicit TRegistry(std::string storePath = {});
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  THKey RootKey = HKEY_CURRENT_USER;

  // key is a path like "\SOFTWARE\RQ\VRX Faderon\Last" (leading backslash
  // optional). Without canCreate, a key that holds no values does not exist.
  bool OpenKey(const std::string& key, bool canCreate);
  bool OpenKeyReadOnly(const std::string& key) { return OpenKey(key, false); }
  bool KeyExists(const std::string& key) const;
  void CloseKey();
  bool HasCurrentKey() const { return !current_.empty(); }

  bool ValueExists(const std::string& name) const;
  // Missing, or not a string.
  std::optional<std::string> ReadString(const std::string& name) const;
  // Missing, not raw bytes, or not exactly `size` bytes long.
  std::optional<std::vector<std::uint8_t>> ReadBinaryData(const std::string& name,
                                                          std::size_t size) const;
  // False when no key is open or the store cannot be written.
  bool WriteString(const std::string& name, const std::string& value);
  bool WriteBinaryData(const std::string& name, const void* data, std::size_t size);

  const std::string& StorePath() const { return path_; }

 private:
  std::string ValueKey(const std::string& name) const;
  std::string GroupOf(const std::string& key) const;

  struct Store;
  std::string path_;
  std::unique_ptr<Store> store_;
  std::string current_;  // group of the open key, empty when none
};

}  // namespace reg
