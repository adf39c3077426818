#pragma once
// Run-time type registry: classes, constructors, methods (overloads kept together, in declaration
// order), fields, properties and enumerations, with invokers over engine::lua::Value. It serves the
// reflection table of the scripts and the loading of values set in scenes and templates. The Lua
// class builders (engine/lua/bind.h) fill it from the same declarations.

#include <functional>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/meta/value.h"

namespace engine::meta {

using lua::Value;
using lua::ValueList;
using lua::HostObject;

// Lookup groups, searched in this order after the full-name lookup of `app` (see GetType).
enum class Group { app, corelib, engine, plugins };

enum class Kind { Class, Enum, Delegate };

// How well a Value fits a parameter: 0 not at all, 1 after a conversion, 2 exactly.
using ScoreFn = int (*)(const Value&);

struct ParamType {
  std::type_index cpp = typeid(void);
  const char* word = "";  // expected-type word in error texts ("number", "string", a class name)
  ScoreFn score = nullptr;
};

struct Overload {
  std::vector<ParamType> params;
  bool is_static = false;
  std::shared_ptr<void> fn;  // the bound callable
  // self: the host object (already cast to the declaring type) or null for statics.
  Value (*invoke)(const Overload&, void* self, std::span<const Value> args) = nullptr;
};

struct Method {
  std::string name;
  bool is_static = false;
  std::vector<Overload> overloads;
};

struct Member {
  std::string name;
  bool is_static = false;
  bool is_field = false;
  ParamType type;
  std::shared_ptr<void> acc;
  Value (*get)(const Member&, void* self) = nullptr;               // null: write-only
  void (*set)(const Member&, void* self, const Value&) = nullptr;  // null: read-only
};

struct EnumValue {
  std::string name;
  int64_t value;
};

struct TypeInfo {
  std::string name;        // full dotted name as scripts see it ("Skelvarn.AppConst", "ZipHelper")
  std::string bare_name;   // last part of the name
  std::type_index cpp = typeid(void);
  Group group = Group::app;
  Kind kind = Kind::Class;
  const TypeInfo* base = nullptr;
  void* (*to_base)(void*) = nullptr;  // pointer of this type -> pointer of `base`

  bool is_object = false;     // derives engine::Object: identity, liveness, __eq
  bool is_component = false;  // can be added to a scene object
  void* (*from_object)(Object*) = nullptr;
  bool (*is_instance)(const Object*) = nullptr;
  HostObject (*copy_value)(const void*) = nullptr;  // value types: a shared copy
  bool (*equals)(const void*, const void*) = nullptr;  // value types with ==: compared by value

  std::vector<Overload> ctors;
  // Deques: states hold pointers to these while a later declaration may still add to them.
  std::deque<Method> methods;
  std::deque<Member> members;  // fields and properties in declaration order
  std::vector<EnumValue> values;

  // Set by component bindings: add a component of this type to a scene object.
  std::function<Object*(Object* scene_object)> add_component;

  // Declared once: a later declaration of the same type adds only what the record still lacks
  // (a base, or members by name), so an early partial declaration cannot hide the full one.
  bool sealed = false;

  bool DerivesFrom(const TypeInfo* other) const;
  const Method* FindMethod(std::string_view name) const;  // declared by this type itself
  const Member* FindMember(std::string_view name) const;  // this type, then its bases
};

// Casts a pointer of `from` to a pointer of its ancestor `to`; null when `to` is not an ancestor.
void* CastTo(const TypeInfo* from, void* p, const TypeInfo* to);

class Registry {
 public:
  static Registry& Get();

  // Declares (or returns) the record of C++ type `cpp`.
  TypeInfo& Declare(std::type_index cpp, std::string name, Group group = Group::app);
  // The record of `cpp`, made nameless when not declared yet (a base named before its class);
  // Declare fills it in later.
  TypeInfo& Reserve(std::type_index cpp);

  const TypeInfo* Find(std::type_index cpp) const;
  const TypeInfo* FindByName(std::string_view full_name) const;
  // The most derived registered type of a live engine object.
  const TypeInfo* FindForObject(const Object* o) const;

  // Reflection lookup with its cache (null results cached too): the `app` group by full name,
  // then `corelib` by bare name, then the remaining groups in registration order, and last an
  // `app` class by its bare name when exactly one has it ("NotiData" for "Skelvarn.NotiData").
  const TypeInfo* GetType(const std::string& name);
  size_t lookups() const { return lookups_; }  // uncached lookups made (for tests)

  std::vector<const TypeInfo*> All() const;

 private:
  mutable std::recursive_mutex mu_;
  std::vector<std::unique_ptr<TypeInfo>> types_;
  std::unordered_map<std::type_index, TypeInfo*> by_cpp_;
  std::map<std::string, TypeInfo*, std::less<>> by_name_;
  std::map<std::string, const TypeInfo*, std::less<>> cache_;
  mutable std::unordered_map<std::type_index, const TypeInfo*> object_cache_;
  size_t lookups_ = 0;
};

template <class T>
const TypeInfo* TypeOf() {
  static const TypeInfo* cached = nullptr;
  if (!cached) cached = Registry::Get().Find(typeid(T));
  return cached;
}

// --- Run-time access used by the scene/template loader and the reflection table -------------

// Creates an instance through the constructor chosen by the argument values.
// Throws std::runtime_error with a clear message when no constructor fits.
Value Create(const TypeInfo& type, std::span<const Value> args);
Value Create(std::string_view full_name, std::span<const Value> args = {});

// Calls a method by name, choosing the overload by the argument values.
Value Call(const TypeInfo& type, void* self, std::string_view method, std::span<const Value> args);

// Sets or reads a field or property by name (searching bases). `self` points to an object of
// `type` (null for statics). Throws std::runtime_error naming the member on a missing member,
// a read-only member or a value of the wrong type. From JSON, a member of a registered value
// class takes an array (its members in declaration order) or an object (members by name).
void SetMember(const TypeInfo& type, void* self, std::string_view member, const Value& v);
void SetMember(const TypeInfo& type, void* self, std::string_view member, const nlohmann::json& v);
Value GetMember(const TypeInfo& type, void* self, std::string_view member);

// For engine objects: the object's own most derived type is used.
void SetMember(Object& o, std::string_view member, const nlohmann::json& v);
void SetMember(Object& o, std::string_view member, const Value& v);
Value GetMember(Object& o, std::string_view member);

// Adds a component by its registered type name to a scene object; null when the name is unknown
// or not a component type.
Object* AddComponent(Object& scene_object, std::string_view type_name);

// A JSON value as a Value (numbers keep integer-ness, arrays become lists, objects are rejected).
Value FromJson(const nlohmann::json& j);

// Chooses the overload whose parameters fit the values best (first declared on a tie);
// null when none fits.
const Overload* ChooseOverload(const std::vector<Overload>& forms, std::span<const Value> args,
                               bool with_self_excluded = true);

}  // namespace engine::meta
