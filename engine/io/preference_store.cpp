#include "engine/io/preference_store.h"

#include <nlohmann/json.hpp>

#include "engine/io/file_system.h"
#include "engine/io/log.h"

namespace engine {

namespace fs = std::filesystem;
using nlohmann::json;

PreferenceStore::PreferenceStore(fs::path file) { Open(std::move(file)); }

PreferenceStore& PreferenceStore::Global() {
  static PreferenceStore store;
  return store;
}

void PreferenceStore::Open(fs::path file) {
  std::lock_guard<std::mutex> lock(mu_);
  file_ = std::move(file);
  Load();
}

void PreferenceStore::Load() {
  values_.clear();
  dirty_ = false;
  std::error_code ec;
  if (file_.empty() || !fs::exists(file_, ec)) return;
  auto text = ReadWholeFile(file_);
  bool ok = false;
  if (text) {
    json doc = json::parse(*text, nullptr, false);
    if (doc.is_object()) {
      ok = true;
      for (auto& [k, v] : doc.items()) {
        if (v.is_number_integer()) {
          values_[k] = static_cast<int>(v.get<int64_t>());
        } else if (v.is_number_float()) {
          values_[k] = v.get<float>();
        } else if (v.is_string()) {
          values_[k] = v.get<std::string>();
        } else {
          ok = false;
          break;
        }
      }
    }
  }
  if (!ok) {
    values_.clear();
    // Keep every earlier bad copy too: the first free "<file>.corrupt[.N]".
    fs::path aside = file_;
    aside += ".corrupt";
    for (int n = 1; fs::exists(aside, ec) && n < 1000; ++n) {
      aside = file_;
      aside += ".corrupt." + std::to_string(n);
    }
    fs::rename(file_, aside, ec);
    if (ec)
      Log::Warning("preference file " + file_.string() + " is unreadable and could not be moved aside (" +
                   ec.message() + "); starting empty");
    else
      Log::Warning("preference file " + file_.string() + " is unreadable; moved to " +
                   aside.string() + ", starting empty");
  }
}

template <class T>
T PreferenceStore::Get(std::string_view key, T def) const {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (auto* v = std::get_if<T>(&it->second)) return *v;
  return def;
}

int PreferenceStore::GetInt(std::string_view key, int def) const { return Get<int>(key, def); }
float PreferenceStore::GetFloat(std::string_view key, float def) const { return Get<float>(key, def); }
std::string PreferenceStore::GetString(std::string_view key, std::string_view def) const {
  return Get<std::string>(key, std::string(def));
}

void PreferenceStore::Set(std::string_view key, Value v) {
  std::lock_guard<std::mutex> lock(mu_);
  values_[std::string(key)] = std::move(v);
  dirty_ = true;
}

void PreferenceStore::SetInt(std::string_view key, int value) { Set(key, value); }
void PreferenceStore::SetFloat(std::string_view key, float value) { Set(key, value); }
void PreferenceStore::SetString(std::string_view key, std::string_view value) {
  Set(key, std::string(value));
}

bool PreferenceStore::HasKey(std::string_view key) const {
  std::lock_guard<std::mutex> lock(mu_);
  return values_.find(key) != values_.end();
}

void PreferenceStore::DeleteKey(std::string_view key) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = values_.find(key);
  if (it != values_.end()) {
    values_.erase(it);
    dirty_ = true;
  }
}

void PreferenceStore::DeleteAll() {
  std::lock_guard<std::mutex> lock(mu_);
  values_.clear();
  // Always written, so keys set by another writer of the file do not come back on the next load.
  dirty_ = true;
}

bool PreferenceStore::Save() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!dirty_) return true;
  if (file_.empty()) {
    Log::Error("preference store has no file; not saved");
    return false;
  }
  json doc = json::object();
  for (auto& kv : values_) {
    const auto& k = kv.first;  // clang 14 cannot capture structured bindings
    std::visit([&](auto& x) { doc[k] = x; }, kv.second);
  }
  std::string err;
  // Invalid UTF-8 in a key or value is replaced rather than failing the whole save.
  std::string text = doc.dump(1, '\t', false, json::error_handler_t::replace);
  if (!WriteFileAtomic(file_, text, &err)) {
    Log::Error("preference store not saved: " + err);
    return false;
  }
  dirty_ = false;
  return true;
}

}  // namespace engine
