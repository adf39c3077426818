/*
 * Implements the run-time type registry and the by-name operations that rest on it. Declare files
 * each record under its C++ type and, when it has one, its name; lookups return pointers to
 * records the registry owns. Creating, calling and member access find an entry by name, score the
 * supplied values, cast the object pointer where one is needed and run the stored function. JSON
 * input is converted to a Value first, then follows the same path.
 */
#include "engine/meta/type_info.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace engine::meta {

// A type counts as deriving from itself.
bool TypeInfo::DerivesFrom(const TypeInfo* other) const {
  for (const TypeInfo* t = this; t; t = t->base)
    if (t == other) return true;
  return false;
}

const Method* TypeInfo::FindMethod(std::string_view n) const {
  for (auto& m : methods)
    if (m.name == n) return &m;
  return nullptr;
}

// The search starts at the most derived type, so a member there hides a base member of the same
// name.
const Member* TypeInfo::FindMember(std::string_view n) const {
  for (const TypeInfo* t = this; t; t = t->base)
    for (auto& m : t->members)
      if (m.name == n) return &m;
  return nullptr;
}

void* CastTo(const TypeInfo* from, void* p, const TypeInfo* to) {
  if (!p || !to) return nullptr;
  for (const TypeInfo* t = from; t; t = t->base) {
    if (t == to) return p;
    // Without a converter the base address is unknown, so the cast fails instead of returning the
    // unadjusted pointer.
    if (!t->base || !t->to_base) return nullptr;
    // A base part can sit at a different address, so the pointer passes through each link in turn:
    // from C through B to A takes two conversions.
    p = t->to_base(p);
  }
  return nullptr;
}

Registry& Registry::Get() {
  static Registry r;
  return r;
}

TypeInfo& Registry::Declare(std::type_index cpp, std::string name, Group group) {
  std::lock_guard lock(mu_);
  auto it = by_cpp_.find(cpp);
  if (it != by_cpp_.end()) {
    TypeInfo& t = *it->second;
    // Completes a record that Reserve left nameless. It is filled in place, so base links already
    // pointing to it stay valid. A record that already has a name keeps its name and group.
    if (t.name.empty() && !name.empty()) {
      t.name = name;
      auto dot = name.rfind('.');
      t.bare_name = dot == std::string::npos ? name : name.substr(dot + 1);
      t.group = group;
      by_name_.emplace(name, &t);
    }
    return t;
  }
  auto t = std::make_unique<TypeInfo>();
  t->cpp = cpp;
  t->name = name;
  auto dot = name.rfind('.');
  // "A.B.Item" gives "Item"; a name without a dot is its own bare name.
  t->bare_name = dot == std::string::npos ? name : name.substr(dot + 1);
  t->group = group;
  TypeInfo* raw = t.get();
  types_.push_back(std::move(t));
  by_cpp_[cpp] = raw;
  // emplace leaves an existing entry alone, so the first record under a name stays the one found
  // by name.
  if (!name.empty()) by_name_.emplace(name, raw);
  // The new type may be a closer ancestor than a cached answer, so those answers are dropped.
  object_cache_.clear();
  return *raw;
}

TypeInfo& Registry::Reserve(std::type_index cpp) { return Declare(cpp, std::string()); }

const TypeInfo* Registry::Find(std::type_index cpp) const {
  std::lock_guard lock(mu_);
  auto it = by_cpp_.find(cpp);
  return it == by_cpp_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::FindByName(std::string_view full_name) const {
  std::lock_guard lock(mu_);
  auto it = by_name_.find(full_name);
  return it == by_name_.end() ? nullptr : it->second;
}

const TypeInfo* Registry::FindForObject(const Object* o) const {
  if (!o) return nullptr;
  // The object's own answer comes first and skips both the lock and the cache.
  if (const TypeInfo* t = o->GetTypeInfo()) return t;
  std::lock_guard lock(mu_);
  const std::type_index dyn = typeid(*o);
  auto c = object_cache_.find(dyn);
  if (c != object_cache_.end()) return c->second;
  const TypeInfo* best = nullptr;
  if (auto it = by_cpp_.find(dyn); it != by_cpp_.end()) {
    best = it->second;
  } else {
    // An unregistered subclass: the deepest registered ancestor.
    for (auto& t : types_) {
      if (!t->is_instance || !t->is_instance(o)) continue;
      // Only a type deriving from the current candidate replaces it. If A and its subclass B both
      // match, B wins whichever was registered first.
      if (!best || t->DerivesFrom(best)) best = t.get();
    }
  }
  object_cache_[dyn] = best;
  return best;
}

const TypeInfo* Registry::GetType(const std::string& name) {
  std::lock_guard lock(mu_);
  if (auto it = cache_.find(name); it != cache_.end()) return it->second;
  ++lookups_;
  const TypeInfo* found = nullptr;
  for (auto& t : types_)
    if (t->group == Group::app && t->name == name) { found = t.get(); break; }
  if (!found)
    for (auto& t : types_)
      if (t->group == Group::corelib && t->bare_name == name) { found = t.get(); break; }
  // The whole engine group is scanned before plugins, and the test on found keeps the first match
  // because neither loop breaks.
  if (!found)
    for (Group g : {Group::engine, Group::plugins})
      for (auto& t : types_)
        if (!found && t->group == g && t->name == name) found = t.get();
  // Last, a class of the host's own group by its bare name, when only one has it.
  if (!found && name.find('.') == std::string::npos) {
    for (auto& t : types_) {
      if (t->group != Group::app || t->kind != Kind::Class || t->bare_name != name) continue;
      // A second match makes the bare name ambiguous: with "X.Item" and "Y.Item" both registered,
      // "Item" gives null.
      if (found) {
        found = nullptr;
        break;
      }
      found = t.get();
    }
  }
  cache_[name] = found;
  return found;
}

std::vector<const TypeInfo*> Registry::All() const {
  std::lock_guard lock(mu_);
  std::vector<const TypeInfo*> out;
  for (auto& t : types_) out.push_back(t.get());
  return out;
}

const Overload* ChooseOverload(const std::vector<Overload>& forms, std::span<const Value> args, bool) {
  const Overload* best = nullptr;
  // Starting below zero lets an overload without parameters win, as its total is 0.
  int best_score = -1;
  for (auto& o : forms) {
    if (o.params.size() != args.size()) continue;
    int total = 0;
    bool ok = true;
    for (size_t i = 0; i < args.size() && ok; ++i) {
      // A parameter without a scorer counts as 0, which rules out the overload.
      const int s = o.params[i].score ? o.params[i].score(args[i]) : 0;
      if (s == 0) ok = false;
      total += s;
    }
    // Totals are compared strictly, so the earlier form wins a tie: scores of 2 + 1 and 1 + 2 both
    // make 3.
    if (ok && total > best_score) {
      best = &o;
      best_score = total;
    }
  }
  return best;
}

Value Create(const TypeInfo& type, std::span<const Value> args) {
  const Overload* o = ChooseOverload(type.ctors, args);
  if (!o) throw std::runtime_error("no constructor of " + type.name + " takes these arguments");
  return o->invoke(*o, nullptr, args);
}

Value Create(std::string_view full_name, std::span<const Value> args) {
  const TypeInfo* t = Registry::Get().FindByName(full_name);
  if (!t) throw std::runtime_error("unknown type " + std::string(full_name));
  return Create(*t, args);
}

Value Call(const TypeInfo& type, void* self, std::string_view method, std::span<const Value> args) {
  for (const TypeInfo* t = &type; t; t = t->base) {
    if (const Method* m = t->FindMethod(method)) {
      // The nearest type declaring the name decides alone. If none of its overloads fit, the call
      // throws without trying a base's method of that name.
      const Overload* o = ChooseOverload(m->overloads, args);
      if (!o) throw std::runtime_error("no form of " + t->name + "." + std::string(method) + " takes these arguments");
      void* s = o->is_static ? nullptr : CastTo(&type, self, t);
      return o->invoke(*o, s, args);
    }
    // self could not be converted for anything further up, so the search ends here, for static
    // methods too.
    if (t->base && !t->to_base) break;
  }
  throw std::runtime_error(type.name + " has no method " + std::string(method));
}

namespace {
// Also reports the declaring type, because the accessors expect a pointer to that type, not to the
// one the search began from.
const Member& FindOrThrow(const TypeInfo& type, std::string_view member, const TypeInfo** owner) {
  for (const TypeInfo* t = &type; t; t = t->base)
    for (auto& m : t->members)
      if (m.name == member) {
        *owner = t;
        return m;
      }
  throw std::runtime_error(type.name + " has no member " + std::string(member));
}
}  // namespace

void SetMember(const TypeInfo& type, void* self, std::string_view member, const Value& v) {
  const TypeInfo* owner = nullptr;
  const Member& m = FindOrThrow(type, member, &owner);
  if (!m.set) throw std::runtime_error(type.name + "." + std::string(member) + " is read-only");
  // Checked before the setter runs, so a value of the wrong type leaves the object untouched.
  if (!m.type.score || m.type.score(v) == 0)
    throw std::runtime_error(type.name + "." + std::string(member) + ": " + m.type.word + " expected");
  void* s = m.is_static ? nullptr : CastTo(&type, self, owner);
  // The cast gives null for a null self or a base that cannot be reached; static members need no
  // object.
  if (!m.is_static && !s) throw std::runtime_error(type.name + "." + std::string(member) + ": no object");
  try {
    m.set(m, s, v);
  } catch (const std::exception& e) {
    // Adds the type and member name to the setter's own message.
    throw std::runtime_error(type.name + "." + std::string(member) + ": " + e.what());
  }
}

Value GetMember(const TypeInfo& type, void* self, std::string_view member) {
  const TypeInfo* owner = nullptr;
  const Member& m = FindOrThrow(type, member, &owner);
  if (!m.get) throw std::runtime_error(type.name + "." + std::string(member) + " is write-only");
  void* s = m.is_static ? nullptr : CastTo(&type, self, owner);
  if (!m.is_static && !s) throw std::runtime_error(type.name + "." + std::string(member) + ": no object");
  return m.get(m, s);
}

Value FromJson(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null: return Value();
    case nlohmann::json::value_t::boolean: return Value(j.get<bool>());
    case nlohmann::json::value_t::number_integer: return Value(j.get<int64_t>());
    case nlohmann::json::value_t::number_unsigned: {
      const uint64_t u = j.get<uint64_t>();
      // Values above INT64_MAX do not fit the signed integer, so they become doubles and may lose
      // low digits.
      if (u > static_cast<uint64_t>(INT64_MAX)) return Value(static_cast<double>(u));
      return Value(static_cast<int64_t>(u));
    }
    case nlohmann::json::value_t::number_float: return Value(j.get<double>());
    case nlohmann::json::value_t::string: return Value(j.get<std::string>());
    case nlohmann::json::value_t::array: {
      ValueList l;
      for (auto& e : j) l.push_back(FromJson(e));
      return Value(std::move(l));
    }
    default: throw std::runtime_error("JSON objects cannot be member values");
  }
}

namespace {
// A registered value class (vectors, colours, records) built from a JSON object (members by
// name) or array (members in declaration order).
std::optional<Value> ValueFromJson(const TypeInfo& vt, const nlohmann::json& j, const std::string& where) {
  // An empty result means this path does not apply, and the caller falls back to FromJson.
  if (vt.kind != Kind::Class || vt.is_object || vt.members.empty() || (!j.is_object() && !j.is_array()))
    return std::nullopt;
  // Needs a constructor that takes no arguments, otherwise Create throws. Members the JSON leaves
  // out keep the values it set.
  Value inst = Create(vt, {});
  auto* h = inst.get_if<HostObject>();
  if (!h || !h->ptr) return std::nullopt;
  void* p = h->ptr.get();
  if (j.is_object()) {
    // Passing the raw JSON value selects the JSON overload, so nested value classes are built
    // recursively.
    for (auto it = j.begin(); it != j.end(); ++it) SetMember(vt, p, it.key(), it.value());
  } else {
    size_t i = 0;
    for (auto& m : vt.members) {
      // Skipped members use up no array element. For settable x, y and z, [1, 2] sets x and y and
      // leaves z as constructed.
      if (m.is_static || !m.set) continue;
      if (i >= j.size()) break;
      SetMember(vt, p, m.name, j[i++]);
    }
    if (i < j.size()) throw std::runtime_error(where + ": too many values for " + vt.name);
  }
  return inst;
}
}  // namespace

void SetMember(const TypeInfo& type, void* self, std::string_view member, const nlohmann::json& v) {
  const TypeInfo* owner = nullptr;
  const Member& m = FindOrThrow(type, member, &owner);
  // The lookup uses the member's C++ type; types without a record take the plain conversion below.
  if (const TypeInfo* vt = Registry::Get().Find(m.type.cpp)) {
    if (auto inst = ValueFromJson(*vt, v, type.name + "." + std::string(member)))
      return SetMember(type, self, member, *inst);
  }
  SetMember(type, self, member, FromJson(v));
}

namespace {
const TypeInfo& ObjectType(Object& o) {
  const TypeInfo* t = Registry::Get().FindForObject(&o);
  // from_object is required as well, since the callers use it to turn the Object pointer into one
  // of the record's type.
  if (!t || !t->from_object) throw std::runtime_error("object type is not registered");
  return *t;
}
}  // namespace

void SetMember(Object& o, std::string_view member, const nlohmann::json& v) {
  const TypeInfo& t = ObjectType(o);
  SetMember(t, t.from_object(&o), member, v);
}
void SetMember(Object& o, std::string_view member, const Value& v) {
  const TypeInfo& t = ObjectType(o);
  SetMember(t, t.from_object(&o), member, v);
}
Value GetMember(Object& o, std::string_view member) {
  const TypeInfo& t = ObjectType(o);
  return GetMember(t, t.from_object(&o), member);
}

Object* AddComponent(Object& scene_object, std::string_view type_name) {
  const TypeInfo* t = Registry::Get().FindByName(type_name);
  if (!t) {
    // Tried only when the full name is unknown. The first registered component with this bare name
    // is taken, even if others share it.
    for (auto* c : Registry::Get().All())
      if (c->bare_name == type_name && c->is_component) { t = c; break; }
  }
  if (!t || !t->is_component || !t->add_component) return nullptr;
  return t->add_component(&scene_object);
}

}  // namespace engine::meta
