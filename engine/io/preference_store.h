#pragma once
// The persistent preference store: typed keys (int, float, string) in one JSON file. Changes live
// in memory until Save, which writes atomically. A file that does not parse (corrupt, cut short)
// is moved aside as "<file>.corrupt" with one log line and the store starts empty.

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <variant>

namespace engine {

class PreferenceStore {
 public:
  PreferenceStore() = default;
  explicit PreferenceStore(std::filesystem::path file);

  // The process-wide store the host opens at start-up.
  static PreferenceStore& Global();

  // Binds to `file` and loads it (replacing what is in memory).
  void Open(std::filesystem::path file);
  const std::filesystem::path& file() const { return file_; }

  // A key read with another type than it was set with gives the default.
  int GetInt(std::string_view key, int def = 0) const;
  float GetFloat(std::string_view key, float def = 0.0f) const;
  std::string GetString(std::string_view key, std::string_view def = {}) const;
  void SetInt(std::string_view key, int value);
  void SetFloat(std::string_view key, float value);
  void SetString(std::string_view key, std::string_view value);
  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();
  // Writes the file when there are unsaved changes. False on failure (logged).
  bool Save();

 private:
  using Value = std::variant<int, float, std::string>;
  void Load();
  template <class T>
  T Get(std::string_view key, T def) const;
  void Set(std::string_view key, Value v);

  std::filesystem::path file_;
  mutable std::mutex mu_;
  std::map<std::string, Value, std::less<>> values_;
  bool dirty_ = false;
};

}  // namespace engine
