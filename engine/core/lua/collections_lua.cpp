// The class library's hash table and list of texts, and their script faces.
#include <algorithm>
#include <stdexcept>

#include "engine/core/lua/collections.h"
#include "engine/core/lua/list_binding.h"
#include "engine/lua/vm.h"

namespace engine::core_lua {

namespace {
using lua::Value;

// Nil, functions and tables are refused: SameKey never matches functions or tables, so an entry
// under such a key could not be found again.
bool IsKey(const Value& v) {
  return v.is<bool>() || v.is<int64_t>() || v.is<double>() || v.is<std::string>() || v.is<lua::HostObject>() ||
         v.is<Ref<Object>>();
}

// Runs before the search in each keyed method, so Get, ContainsKey and Remove throw for a nil key
// too, not just Add and Set.
void CheckKey(const Value& key) {
  if (key.is_nil()) throw std::invalid_argument("Key cannot be null.");
  if (!IsKey(key)) throw std::invalid_argument("key must be a number, text, boolean or host object");
}

// Gives integers and floats one common form. Booleans are not numbers here, so true and 1 stay
// different keys.
std::optional<double> Number(const Value& v) {
  if (auto* i = v.get_if<int64_t>()) return static_cast<double>(*i);
  if (auto* d = v.get_if<double>()) return *d;
  return std::nullopt;
}
}  // namespace

bool SameKey(const Value& a, const Value& b) {
  // Numbers go first because 1 and 1.0 sit in different alternatives of the variant and would fail
  // the index test below. A number against a non-number ends here as false.
  if (auto x = Number(a)) {
    auto y = Number(b);
    return y && *x == *y;
  }
  // From here both sides hold the same alternative, which is what makes the unchecked get_if on b
  // valid.
  if (a.v.index() != b.v.index()) return false;
  if (auto* s = a.get_if<std::string>()) return *s == *b.get_if<std::string>();
  if (auto* f = a.get_if<bool>()) return *f == *b.get_if<bool>();
  // Host objects match by address, not by content.
  if (auto* h = a.get_if<lua::HostObject>()) return h->ptr.get() == b.get_if<lua::HostObject>()->ptr.get();
  if (auto* o = a.get_if<Ref<Object>>()) return o->get() == b.get_if<Ref<Object>>()->get();
  // Matters for ContainsValue alone: a stored nil value can be searched for, while nil keys are
  // stopped by CheckKey.
  if (a.is_nil()) return true;
  return false;  // functions and tables: never the same key
}

// A linear scan, so each lookup costs time in proportion to the number of entries.
std::vector<std::pair<Value, Value>>::const_iterator Hashtable::Find(const Value& key) const {
  return std::find_if(items_.begin(), items_.end(), [&](const auto& e) { return SameKey(e.first, key); });
}

void Hashtable::Add(const Value& key, const Value& value) {
  CheckKey(key);
  if (Find(key) != items_.end()) throw std::invalid_argument("An item with the same key has already been added.");
  items_.emplace_back(key, value);
}

void Hashtable::Set(const Value& key, const Value& value) {
  CheckKey(key);
  auto it = Find(key);
  // Replacing keeps the entry's place and its first key: after Add(1, a), Set(1.0, b) leaves key 1
  // with value b. The index turns the const iterator into a writable entry.
  if (it == items_.end()) items_.emplace_back(key, value);
  else items_[static_cast<size_t>(it - items_.begin())].second = value;
}

// A stored nil looks the same as an absent key; ContainsKey tells them apart.
Value Hashtable::Get(const Value& key) const {
  CheckKey(key);
  auto it = Find(key);
  return it == items_.end() ? Value() : it->second;
}

bool Hashtable::ContainsKey(const Value& key) const {
  CheckKey(key);
  return Find(key) != items_.end();
}

bool Hashtable::ContainsValue(const Value& value) const {
  return std::any_of(items_.begin(), items_.end(), [&](const auto& e) { return SameKey(e.second, value); });
}

void Hashtable::Remove(const Value& key) {
  CheckKey(key);
  auto it = Find(key);
  if (it != items_.end()) items_.erase(it);
}

// Returns copies in insertion order, so position i here pairs with position i of Values while the
// table is unchanged.
std::vector<Value> Hashtable::Keys() const {
  std::vector<Value> out;
  for (auto& e : items_) out.push_back(e.first);
  return out;
}

std::vector<Value> Hashtable::Values() const {
  std::vector<Value> out;
  for (auto& e : items_) out.push_back(e.second);
  return out;
}

const std::string& StringList::At(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= items.size()) throw std::out_of_range("index out of range");
  return items[static_cast<size_t>(i)];
}

std::map<std::string, std::string> ReadTextMap(const lua::LuaTableRef& table) {
  std::map<std::string, std::string> out;
  if (!table.IsValid()) return out;
  auto* vm = static_cast<lua::LuaVm*>(table.cell()->vm->owner);
  lua_State* L = vm->L();
  lua::StackScope keep(L);
  if (!vm->PushRef(table.cell())) return out;
  // A nil key starts the walk; in the loop the key is at -2 and the value at -1.
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    const int kt = lua_type(L, -2), vt = lua_type(L, -1);
    const bool text_k = kt == LUA_TSTRING || kt == LUA_TNUMBER, text_v = vt == LUA_TSTRING || vt == LUA_TNUMBER;
    if (text_k && text_v) {
      // Copies, so that lua_tolstring does not turn a number key into a text under lua_next.
      lua_pushvalue(L, -2);
      // The same index now means the value, because the key's copy has been pushed on top.
      lua_pushvalue(L, -2);
      size_t kn = 0, vn = 0;
      const char* k = lua_tolstring(L, -2, &kn);
      const char* v = lua_tolstring(L, -1, &vn);
      // Number 1 and text "1" share one entry; the one visited later wins.
      out[std::string(k, kn)] = std::string(v, vn);
      lua_pop(L, 2);
    }
    // Drops the value but leaves the key, which lua_next needs to go on.
    lua_pop(L, 1);
  }
  return out;
}

void RegisterHashtableLua(lua::Registry& r) {
  r.Class<Hashtable>("Hashtable")
      .Ctor<>()
      .Property("Count", &Hashtable::Count)
      .Method("Add", &Hashtable::Add)
      .Method("get_Item", &Hashtable::Get)
      .Method("set_Item", &Hashtable::Set)
      .Method("ContainsKey", &Hashtable::ContainsKey)
      .Method("Contains", &Hashtable::ContainsKey)
      .Method("ContainsValue", &Hashtable::ContainsValue)
      .Method("Remove", &Hashtable::Remove)
      .Method("Clear", &Hashtable::Clear)
      .Property("Keys", &Hashtable::Keys)
      .Property("Values", &Hashtable::Values);
}

// At supplies the range check that the shared list members rely on.
void RegisterStringListLua(lua::Registry& r) {
  auto c = r.Class<StringList>("List_string");
  c.Ctor<>();
  BindListCore<StringList, std::string>(c);
}

}  // namespace engine::core_lua
