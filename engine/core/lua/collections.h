#pragma once
// The class library's general collections as scripts see them: a hash table of any keys and
// values, a list of texts, and text-to-text maps handed back by script functions.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/lua/bind.h"

namespace engine {
class AsyncOperation;
}

namespace engine::core_lua {

// Keys are numbers, texts, booleans or host objects; numbers compare by value (1 and 1.0 are
// one key). Entries keep the order they were added in.
class Hashtable {
 public:
  using Value = lua::Value;
  int Count() const { return static_cast<int>(items_.size()); }
  // Throws for a nil key and for a key already present.
  void Add(const Value& key, const Value& value);
  // Adds or replaces.
  void Set(const Value& key, const Value& value);
  // Nil when absent.
  Value Get(const Value& key) const;
  bool ContainsKey(const Value& key) const;
  bool ContainsValue(const Value& value) const;
  void Remove(const Value& key);
  void Clear() { items_.clear(); }
  std::vector<Value> Keys() const;
  std::vector<Value> Values() const;

 private:
  std::vector<std::pair<Value, Value>>::const_iterator Find(const Value& key) const;
  std::vector<std::pair<Value, Value>> items_;
};

// A list of texts; indices from 0.
struct StringList {
  std::vector<std::string> items;
  const std::string& At(int i) const;
};

// The key test the table uses (also the value test of ContainsValue).
bool SameKey(const lua::Value& a, const lua::Value& b);

// A script table's text entries (keys and values that are texts or numbers); others are left out.
std::map<std::string, std::string> ReadTextMap(const lua::LuaTableRef& table);

void RegisterHashtableLua(lua::Registry& r);
void RegisterStringListLua(lua::Registry& r);

}  // namespace engine::core_lua

namespace engine::lua {
// A text-to-text map: a Lua table each way. Only what a script function returns (a delegate
// result) and host pushes go through here.
template <>
struct Traits<std::map<std::string, std::string>> {
  using M = std::map<std::string, std::string>;
  static constexpr const char* word = "table";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static void Push(lua_State* L, const M& m) {
    lua_createtable(L, 0, static_cast<int>(m.size()));
    for (const auto& [k, v] : m) {
      lua_pushlstring(L, k.data(), k.size());
      lua_pushlstring(L, v.data(), v.size());
      lua_rawset(L, -3);
    }
  }
  static int Score(const Value& v) { return v.is<LuaTableRef>() ? 2 : 0; }
  static M From(const Value& v) {
    if (v.is_nil()) return {};
    if (auto* t = v.get_if<LuaTableRef>()) return core_lua::ReadTextMap(*t);
    throw std::runtime_error("table expected");
  }
};
}  // namespace engine::lua
