/*
 * Converts values both ways between a Lua stack, C++ types and Value, with the code for each C++
 * type picked at compile time. Host objects and enumerations cross the stack inside a Box
 * userdata, which BoxOf and CastBox check and cast on the way back. Arrays, optionals and smart
 * pointers hand their contents to the Traits of the type inside them. Stack reads and Value reads
 * both report a mismatch by throwing, while Is and Score only answer. Invoke joins the pieces: it
 * pushes the arguments, runs the function and reads the result through the same Traits.
 */
#pragma once
// Conversions between C++ types and Lua / Value, one Traits<T> per type:
//   Is(L, i)   exact type check used by overload choice
//   Get(L, i)  checked read (throws ArgError)
//   Push(L, v) push one value
//   Score(v) / From(v) / To(x)  the same over engine::lua::Value (reflection, scene values)
// Host classes: engine objects travel as weak handles (one userdata per live object, a destroyed
// one reads as nil); other classes as shared host objects; value classes as boxed copies.

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include <lua.hpp>

#include "engine/meta/value.h"
#include "engine/lua/vm.h"
#include "engine/meta/type_info.h"

namespace engine::lua {

// A bad argument; the binding boundary adds the function name.
class ArgError : public std::runtime_error {
 public:
  // The base class is built first and copies the text, so moving the text into detail_ afterwards
  // leaves what() intact.
  ArgError(int index, std::string detail)
      : std::runtime_error(detail), index_(index), detail_(std::move(detail)) {}
  int index() const { return index_; }
  const std::string& detail() const { return detail_; }

 private:
  int index_;
  std::string detail_;
};

// A failure whose text the script sees unchanged (no argument prefix).
class ScriptError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Raised when a destroyed object is used as self or indexed.
class DeadObjectError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace detail {

// ToBox compares this after the size test, so a userdata of equal size from other code is turned
// down unless it holds the same number at the same place.
constexpr uint32_t kBoxMagic = 0xF15B0C51u;
enum class BoxKind : uint8_t { Object, Shared, Enum };

// The kind decides which fields count: Object uses ptr guarded by life, Shared uses ptr with
// owner, Enum uses enum_value. Lua frees userdata as raw memory, so the two shared_ptr members let
// go only when the destructor is run explicitly.
struct Box {
  uint32_t magic = kBoxMagic;
  BoxKind kind = BoxKind::Shared;
  const meta::TypeInfo* type = nullptr;
  void* ptr = nullptr;                // pointer of `type`
  std::shared_ptr<ObjectLife> life;   // engine objects
  // Empty for a handle that does not own its object; whoever pushed it must then keep the object
  // alive.
  std::shared_ptr<void> owner;        // shared host objects and values
  int64_t enum_value = 0;

  // For an engine object ptr keeps its old address after destruction, so life->object is what
  // tells whether it may still be used. Other kinds have no such test and give ptr as it is.
  void* Live() const {
    if (kind == BoxKind::Object) return (life && life->object) ? ptr : nullptr;
    return ptr;
  }
  // Takes the pointer from life, which is already an Object, because ptr is untyped and may only
  // be read as the class named by type.
  Object* LiveObject() const {
    return (kind == BoxKind::Object && life) ? life->object : nullptr;
  }
};

// The type and size tests must come before the cast, as reading magic from a smaller userdata
// would run past its end. The result points into memory owned by Lua, so it is good only while the
// userdata is reachable.
inline Box* ToBox(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(Box)) return nullptr;
  auto* b = static_cast<Box*>(lua_touserdata(L, idx));
  return b->magic == kBoxMagic ? b : nullptr;
}

void PushObject(lua_State* L, Object* o);  // nil when null or destroyed
// The callers pass ptr beside p because p has lost its type and may be empty, which makes a
// non-owning handle.
void PushShared(lua_State* L, std::shared_ptr<void> p, void* ptr, const meta::TypeInfo* t);
void PushEnum(lua_State* L, const meta::TypeInfo* t, int64_t v);
std::string TypeNameAt(lua_State* L, int idx);
[[noreturn]] void ThrowType(lua_State* L, int idx, const char* expected);
// Callers read the name from the result without a null check, so it must not return null.
const meta::TypeInfo* RequireType(const meta::TypeInfo* t, const char* cpp_name);

// Box at idx whose type is `want` or derives from it (dead boxes included).
inline Box* BoxOf(lua_State* L, int idx, const meta::TypeInfo* want) {
  Box* b = ToBox(L, idx);
  // An enum box holds no object pointer, and a null want means the C++ type is not registered;
  // both count as no match, not as an error.
  if (!b || b->kind == BoxKind::Enum || !want) return nullptr;
  return b->type == want || b->type->DerivesFrom(want) ? b : nullptr;
}

// Types of 4 and 8 bytes are told apart by sign and size, so long and long long need no cases of
// their own whatever their width on the platform.
template <class I>
const char* IntName() {
  if constexpr (std::is_same_v<I, int8_t>) return "sbyte";
  else if constexpr (std::is_same_v<I, uint8_t>) return "byte";
  else if constexpr (std::is_same_v<I, int16_t>) return "short";
  else if constexpr (std::is_same_v<I, uint16_t>) return "ushort";
  else if constexpr (std::is_signed_v<I> && sizeof(I) == 4) return "int";
  else if constexpr (sizeof(I) == 4) return "uint";
  else if constexpr (std::is_signed_v<I>) return "long";
  else return "ulong";
}

// The one range check of every conversion to an integer: truncates toward zero; NaN, infinities
// and values outside I are errors. Comparisons stand in for trunc and isfinite (NaN fails them).
template <class I>
bool ToInt(double d, I& out) {
  // 2^digits, exactly: the largest value plus one, rounded to a double.
  constexpr double hi = static_cast<double>(std::numeric_limits<I>::max()) + 1.0;
  // The open bounds let fractions through that truncate into range. For int8_t hi is 128, so
  // -128.9 gives -128 and 127.9 gives 127, while 128 and -129 fail; for uint8_t -0.5 gives 0 and
  // 256 fails.
  bool in;
  if constexpr (!std::is_signed_v<I>) in = d > -1.0 && d < hi;
  else if constexpr (sizeof(I) < 8) in = d > -hi - 1.0 && d < hi;
  else in = d >= -hi && d < hi;  // no double lies strictly between -2^63 - 1 and -2^63
  if (!in) return false;
  // Casting a double that does not fit is undefined behaviour, so this must stay after the test;
  // on failure out is left untouched.
  out = static_cast<I>(d);
  return true;
}
template <class I>
bool ToInt(int64_t v, I& out) {
  // The upper bound is compared unsigned because the maximum of uint64_t does not fit in int64_t.
  // The v > 0 guard keeps negatives out of that comparison: -5 would turn into a huge number and
  // be refused even for int8_t.
  if (v < static_cast<int64_t>(std::numeric_limits<I>::min()) ||
      (v > 0 && static_cast<uint64_t>(v) > static_cast<uint64_t>(std::numeric_limits<I>::max())))
    return false;
  out = static_cast<I>(v);
  return true;
}

// Goes through Live, so a destroyed object enters the cast as null. The box may hold a derived
// class whose T part sits at another address, hence CastTo with both types and no direct cast from
// void*.
template <class T>
T* CastBox(const Box& b) {
  return static_cast<T*>(meta::CastTo(b.type, b.Live(), meta::TypeOf<T>()));
}

// The downcast has to happen before the type is lost, since T and its Object base may have
// different addresses. It is unchecked: o must really be a T.
template <class T>
void* FromObjectPtr(Object* o) {
  return static_cast<T*>(o);
}

}  // namespace detail

// Left undefined, so using a type that has no conversion fails to compile. Enable is the slot
// where the specializations below put their enable_if conditions.
template <class T, class Enable = void>
struct Traits;

// Types with Traits of their own that are not treated as host classes.
template <class T>
struct IsBuiltin : std::false_type {};
// Without these entries a vector, Ref, shared_ptr or optional would match both its own partial
// specialization and the one for host classes, and the compiler would find the choice ambiguous.
template <class E>
struct IsBuiltin<std::vector<E>> : std::true_type {};
template <class T>
struct IsBuiltin<Ref<T>> : std::true_type {};
template <class T>
struct IsBuiltin<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsBuiltin<std::optional<T>> : std::true_type {};

// Drops references and top-level const, so const std::string& finds Traits<std::string>. The const
// in const T* stays and is handled by the pointer specialization.
template <class T>
using TraitsOf = Traits<std::remove_cvref_t<T>>;

// --- numbers ---------------------------------------------------------------------------------
template <class T>
struct Traits<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static constexpr const char* word = "number";
  // lua_isnumber would also accept a string such as "12"; testing the type keeps strings and
  // numbers apart when overloads are chosen.
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TNUMBER; }
  static T Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TNUMBER) detail::ThrowType(L, i, "number");
    const double d = lua_tonumber(L, i);
    if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(d);
    } else {
      T out{};
      // Read as int, 3.7 gives 3; read as uint8_t, 300 throws with "byte" in the message.
      if (!detail::ToInt(d, out))
        throw ArgError(i, std::string("number out of range for ") + detail::IntName<T>());
      return out;
    }
  }
  static void Push(lua_State* L, T v) { lua_pushnumber(L, static_cast<lua_Number>(v)); }
  // Ranks the match: 2 for the kind the type is stored as, 1 for a kind that converts, 0 for none.
  static int Score(const Value& v) {
    if constexpr (std::is_floating_point_v<T>) {
      return v.is<double>() ? 2 : v.is<int64_t>() ? 1 : 0;
    } else {
      if (v.is<int64_t>()) return 2;
      // Only finiteness is tested here, not the range, so From can still throw for a value that
      // scored 1.
      if (auto* d = v.get_if<double>()) return std::isfinite(*d) ? 1 : 0;
      return 0;
    }
  }
  static T From(const Value& v) {
    const int64_t* i = v.get_if<int64_t>();
    const double* d = v.get_if<double>();
    if (!i && !d) throw std::runtime_error("number expected");
    if constexpr (std::is_floating_point_v<T>) {
      return static_cast<T>(i ? static_cast<double>(*i) : *d);
    } else {
      T out{};
      if (!(i ? detail::ToInt(*i, out) : detail::ToInt(*d, out)))
        throw std::runtime_error(std::string("number out of range for ") + detail::IntName<T>());
      return out;
    }
  }
  static Value To(T v) {
    if constexpr (std::is_floating_point_v<T>) return Value(static_cast<double>(v));
    else return Value(static_cast<int64_t>(v));
  }
};

template <>
struct Traits<bool> {
  static constexpr const char* word = "boolean";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TBOOLEAN; }
  static bool Get(lua_State* L, int i) {
    // Lua's truth rule is not applied: nil and 0 are errors here, not false and true.
    if (lua_type(L, i) != LUA_TBOOLEAN) detail::ThrowType(L, i, "boolean");
    return lua_toboolean(L, i) != 0;
  }
  static void Push(lua_State* L, bool v) { lua_pushboolean(L, v); }
  static int Score(const Value& v) { return v.is<bool>() ? 2 : 0; }
  static bool From(const Value& v) {
    if (auto* b = v.get_if<bool>()) return *b;
    throw std::runtime_error("boolean expected");
  }
  static Value To(bool v) { return Value(v); }
};

// Texts: a string, or nil as the empty text. Numbers are not texts here.
template <>
struct Traits<std::string> {
  static constexpr const char* word = "string";
  static bool Is(lua_State* L, int i) {
    const int t = lua_type(L, i);
    // LUA_TNONE is an index past the last argument, so a call that leaves the text out matches
    // too.
    return t == LUA_TSTRING || t == LUA_TNIL || t == LUA_TNONE;
  }
  static std::string Get(lua_State* L, int i) {
    const int t = lua_type(L, i);
    if (t == LUA_TNIL || t == LUA_TNONE) return {};
    if (t != LUA_TSTRING) detail::ThrowType(L, i, "string");
    size_t n = 0;
    // The slot is known to hold a string, so this call cannot convert a number in place on the
    // stack. The length is taken along so that zero bytes inside the string survive.
    const char* s = lua_tolstring(L, i, &n);
    return std::string(s, n);
  }
  static void Push(lua_State* L, const std::string& v) { lua_pushlstring(L, v.data(), v.size()); }
  static int Score(const Value& v) { return v.is<std::string>() ? 2 : (v.is_nil() || v.is<LuaBytes>()) ? 1 : 0; }
  static std::string From(const Value& v) {
    if (auto* s = v.get_if<std::string>()) return *s;
    if (auto* b = v.get_if<LuaBytes>()) return std::string(b->view());
    if (v.is_nil()) return {};
    throw std::runtime_error("string expected");
  }
  static Value To(const std::string& v) { return Value(v); }
};

// Unlike std::string, nil is an error here. On the Lua side both are plain strings, so a string
// argument passes Is for either of them.
template <>
struct Traits<LuaBytes> {
  static constexpr const char* word = "string";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TSTRING; }
  static LuaBytes Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TSTRING) detail::ThrowType(L, i, "string");
    size_t n = 0;
    const char* s = lua_tolstring(L, i, &n);
    return LuaBytes(s, n);
  }
  static void Push(lua_State* L, const LuaBytes& v) {
    lua_pushlstring(L, reinterpret_cast<const char*>(v.data.data()), v.data.size());
  }
  // The mirror image of the std::string scores, so with both overloads present each kind of Value
  // ranks its own type at 2 and the other at 1.
  static int Score(const Value& v) { return v.is<LuaBytes>() ? 2 : v.is<std::string>() ? 1 : 0; }
  static LuaBytes From(const Value& v) {
    if (auto* b = v.get_if<LuaBytes>()) return *b;
    if (auto* s = v.get_if<std::string>()) return LuaBytes(s->data(), s->size());
    throw std::runtime_error("string or byte[] expected");
  }
  static Value To(const LuaBytes& v) { return Value(v); }
};

namespace detail {
// Lua functions and tables the host holds: the value itself, or nil as the null handle.
template <class H, int kLuaType>
struct HandleTraits {
  static constexpr const char* word = kLuaType == LUA_TFUNCTION ? "function" : "table";
  static bool Is(lua_State* L, int i) {
    const int t = lua_type(L, i);
    return t == kLuaType || t == LUA_TNIL || t == LUA_TNONE;
  }
  static H Get(lua_State* L, int i) {
    if (!Is(L, i)) ThrowType(L, i, word);
    if constexpr (kLuaType == LUA_TFUNCTION) return LuaVm::From(L)->MakeCallback(L, i);
    else return LuaVm::From(L)->MakeTableRef(L, i);
  }
  static void Push(lua_State* L, const H& v) {
    // Push has to leave exactly one value, because callers count on it for argument positions and
    // table fields; when PushRef reports failure, nil fills the place.
    if (!LuaVm::From(L)->PushRef(L, v.cell())) lua_pushnil(L);
  }
  static int Score(const Value& v) { return v.is<H>() ? 2 : v.is_nil() ? 1 : 0; }
  static H From(const Value& v) {
    if (auto* c = v.get_if<H>()) return *c;
    if (v.is_nil()) return {};
    throw std::runtime_error(std::string(word) + " expected");
  }
  static Value To(const H& v) { return Value(v); }
};
}  // namespace detail

template <>
struct Traits<LuaCallback> : detail::HandleTraits<LuaCallback, LUA_TFUNCTION> {};
template <>
struct Traits<LuaTableRef> : detail::HandleTraits<LuaTableRef, LUA_TTABLE> {};

// Any value.
template <>
struct Traits<Value> {
  static constexpr const char* word = "any";
  static bool Is(lua_State*, int) { return true; }
  static Value Get(lua_State* L, int i) { return LuaVm::From(L)->ToValue(L, i); }
  static void Push(lua_State* L, const Value& v) { LuaVm::From(L)->Push(L, v); }
  // Accepts everything at the lowest matching score, so a parameter whose type matches exactly, at
  // 2, ranks above it.
  static int Score(const Value&) { return 1; }
  static Value From(const Value& v) { return v; }
  static Value To(const Value& v) { return v; }
};

// Enumerations registered with Registry::Enum.
template <class E>
struct Traits<E, std::enable_if_t<std::is_enum_v<E>>> {
  static const meta::TypeInfo* Type() { return detail::RequireType(meta::TypeOf<E>(), typeid(E).name()); }
  static constexpr const char* word = "enum";
  static bool Is(lua_State* L, int i) {
    auto* b = detail::ToBox(L, i);
    // The type must be equal as well as the kind: a member of another enumeration with the same
    // number is refused, and so is a plain Lua number.
    return b && b->kind == detail::BoxKind::Enum && b->type == meta::TypeOf<E>();
  }
  static E Get(lua_State* L, int i) {
    auto* b = detail::ToBox(L, i);
    if (b && b->kind == detail::BoxKind::Enum && b->type == meta::TypeOf<E>())
      return static_cast<E>(b->enum_value);
    // ThrowType does not return, which is why no return statement follows.
    detail::ThrowType(L, i, Type()->name.c_str());
  }
  static void Push(lua_State* L, E v) { detail::PushEnum(L, Type(), static_cast<int64_t>(v)); }
  // A Value keeps an enumeration as a bare int64_t without its type, so any integer scores 2 here.
  static int Score(const Value& v) { return v.is<int64_t>() ? 2 : v.is<double>() ? 1 : 0; }
  // Goes through the integer conversion, so a double is truncated and range checked, but whether
  // the number names a member of E is not tested.
  static E From(const Value& v) { return static_cast<E>(Traits<int64_t>::From(v)); }
  static Value To(E v) { return Value(static_cast<int64_t>(v)); }
};

// Arrays as Lua tables 1..n.
template <class E>
struct Traits<std::vector<E>> {
  static constexpr const char* word = "table";
  static bool Is(lua_State* L, int i) { return lua_type(L, i) == LUA_TTABLE; }
  static std::vector<E> Get(lua_State* L, int i) {
    if (lua_type(L, i) != LUA_TTABLE) detail::ThrowType(L, i, "table");
    std::vector<E> out;
    // With holes in the table lua_objlen may give any border. A hole that falls inside the length
    // is read as nil, which E decides on: an error for numbers, an empty text for strings.
    const int n = static_cast<int>(lua_objlen(L, i));
    out.reserve(n);
    // A relative index must be fixed before anything is pushed. With five slots in use, -1 becomes
    // 5; left as -1 it would name the element just pushed and not the table.
    const int abs = i > 0 ? i : lua_gettop(L) + i + 1;
    for (int k = 1; k <= n; ++k) {
      lua_rawgeti(L, abs, k);
      out.push_back(Traits<E>::Get(L, -1));
      // Popping each element keeps the loop to one extra stack slot, whatever the length.
      lua_pop(L, 1);
    }
    return out;
  }
  static void Push(lua_State* L, const std::vector<E>& v) {
    lua_createtable(L, static_cast<int>(v.size()), 0);
    for (size_t k = 0; k < v.size(); ++k) {
      Traits<E>::Push(L, v[k]);
      // The element is on top, so the table is at -2; the call pops the element again. Index 0 of
      // the vector goes to key 1.
      lua_rawseti(L, -2, static_cast<int>(k + 1));
    }
  }
  // Looks only at the outer kind, so a list with elements of the wrong type scores 2 and then
  // throws in From.
  static int Score(const Value& v) { return v.is<std::shared_ptr<ValueList>>() ? 2 : 0; }
  static std::vector<E> From(const Value& v) {
    auto* l = v.get_if<std::shared_ptr<ValueList>>();
    if (!l || !*l) throw std::runtime_error("list expected");
    std::vector<E> out;
    for (auto& e : **l) out.push_back(Traits<E>::From(e));
    return out;
  }
  static Value To(const std::vector<E>& v) {
    ValueList l;
    for (auto& e : v) l.push_back(Traits<E>::To(e));
    return Value(std::move(l));
  }
};

// Optional values: nil (or an absent argument) is empty.
template <class E>
struct Traits<std::optional<E>> {
  static constexpr const char* word = Traits<E>::word;
  static bool Is(lua_State* L, int i) { return lua_isnoneornil(L, i) || Traits<E>::Is(L, i); }
  static std::optional<E> Get(lua_State* L, int i) {
    if (lua_isnoneornil(L, i)) return std::nullopt;
    return Traits<E>::Get(L, i);
  }
  static void Push(lua_State* L, const std::optional<E>& v) {
    if (v) Traits<E>::Push(L, *v);
    else lua_pushnil(L);
  }
  // nil is tested first because E alone may give it 0, as the numbers do.
  static int Score(const Value& v) { return v.is_nil() ? 1 : Traits<E>::Score(v); }
  static std::optional<E> From(const Value& v) {
    if (v.is_nil()) return std::nullopt;
    return Traits<E>::From(v);
  }
  static Value To(const std::optional<E>& v) { return v ? Traits<E>::To(*v) : Value(); }
};

// --- host classes ----------------------------------------------------------------------------
// T*: a box of T (or derived), or nil. A destroyed engine object reads as null.
template <class T>
struct Traits<T*, std::enable_if_t<std::is_class_v<T>>> {
  using U = std::remove_const_t<T>;
  static const meta::TypeInfo* Type() { return detail::RequireType(meta::TypeOf<U>(), typeid(U).name()); }
  static constexpr const char* word = "object";
  static bool Is(lua_State* L, int i) {
    const int t = lua_type(L, i);
    // Uses TypeOf and not Type(), so for an unregistered class this simply matches nil alone. Life
    // is not looked at, so a destroyed object still passes and Get then decides.
    return t == LUA_TNIL || t == LUA_TNONE || detail::BoxOf(L, i, meta::TypeOf<U>()) != nullptr;
  }
  static T* Get(lua_State* L, int i) {
    const int t = lua_type(L, i);
    if (t == LUA_TNIL || t == LUA_TNONE) return nullptr;
    auto* b = detail::BoxOf(L, i, meta::TypeOf<U>());
    if (!b) detail::ThrowType(L, i, Type()->name.c_str());
    // Called code has to expect null here, also when the script did pass an object.
    return detail::CastBox<U>(*b);
  }
  static void Push(lua_State* L, T* v) {
    if (!v) return lua_pushnil(L);
    if constexpr (std::is_base_of_v<Object, U>) {
      detail::PushObject(L, const_cast<U*>(v));
    } else {
      // Not owned: pushed as a non-owning shared handle.
      detail::PushShared(L, std::shared_ptr<void>(), const_cast<U*>(v), Type());
    }
  }
  static int Score(const Value& v) {
    if (v.is_nil()) return 1;
    return FromValue(v) ? 2 : 0;
  }
  // The lookup shared by Score and From of the pointer, Ref, shared_ptr and class Traits; null
  // means no match. Engine objects are tested by their run-time C++ type, other host objects by
  // their registered type, or through As when they carry none.
  static U* FromValue(const Value& v) {
    if constexpr (std::is_base_of_v<Object, U>) {
      if (auto* r = v.get_if<Ref<Object>>()) return dynamic_cast<U*>(r->get());
    }
    if (auto* h = v.get_if<HostObject>()) {
      if (h->type) return static_cast<U*>(meta::CastTo(h->type, h->ptr.get(), meta::TypeOf<U>()));
      return h->As<U>();
    }
    return nullptr;
  }
  static T* From(const Value& v) {
    if (v.is_nil()) return nullptr;
    if (auto* p = FromValue(v)) return p;
    throw std::runtime_error(Type()->name + " expected");
  }
  // A class outside the Object family is wrapped with an empty owner, so the Value does not keep
  // it alive; the object must outlive each use of that Value.
  static Value To(T* v) {
    if (!v) return Value();
    if constexpr (std::is_base_of_v<Object, U>) return Value(Ref<Object>(const_cast<U*>(v)));
    else return Value(HostObject{std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<U*>(v)), Type(), typeid(U)});
  }
};

// Adds only the wrapping: each operation goes through Traits<T*>, so nil and a destroyed object
// both end up as a null pointer inside the Ref.
template <class T>
struct Traits<Ref<T>> {
  static constexpr const char* word = "object";
  static bool Is(lua_State* L, int i) { return Traits<T*>::Is(L, i); }
  static Ref<T> Get(lua_State* L, int i) { return Ref<T>(Traits<T*>::Get(L, i)); }
  static void Push(lua_State* L, const Ref<T>& v) { Traits<T*>::Push(L, v.get()); }
  static int Score(const Value& v) { return Traits<T*>::Score(v); }
  static Ref<T> From(const Value& v) { return Ref<T>(Traits<T*>::From(v)); }
  static Value To(const Ref<T>& v) { return Traits<T*>::To(v.get()); }
};

template <class T>
struct Traits<std::shared_ptr<T>> {
  static constexpr const char* word = "object";
  static bool Is(lua_State* L, int i) { return Traits<T*>::Is(L, i); }
  static std::shared_ptr<T> Get(lua_State* L, int i) {
    const int t = lua_type(L, i);
    if (t == LUA_TNIL || t == LUA_TNONE) return nullptr;
    auto* b = detail::BoxOf(L, i, meta::TypeOf<T>());
    if (!b) detail::ThrowType(L, i, Traits<T*>::Type()->name.c_str());
    // Shares the count of the box's owner while pointing at the T part, so the object stays alive
    // after the userdata is collected. If the box has no owner, the result owns nothing either.
    return std::shared_ptr<T>(b->owner, detail::CastBox<T>(*b));
  }
  static void Push(lua_State* L, const std::shared_ptr<T>& v) {
    if (!v) return lua_pushnil(L);
    detail::PushShared(L, v, v.get(), Traits<T*>::Type());
  }
  static int Score(const Value& v) { return Traits<T*>::Score(v); }
  static std::shared_ptr<T> From(const Value& v) {
    if (v.is_nil()) return nullptr;
    // Only a HostObject brings a shared owner that the result can join, so no other kind of Value
    // is accepted.
    if (auto* h = v.get_if<HostObject>()) {
      if (auto* p = Traits<T*>::FromValue(v)) return std::shared_ptr<T>(h->ptr, p);
    }
    throw std::runtime_error(Traits<T*>::Type()->name + " expected");
  }
  static Value To(const std::shared_ptr<T>& v) {
    if (!v) return Value();
    return Value(HostObject::Of(v, Traits<T*>::Type()));
  }
};

// A class by reference or by value: the boxed object itself (references) or a copy (values).
// Pushing a value class boxes a copy; pushing an engine object pushes its handle.
template <class T>
struct Traits<T, std::enable_if_t<std::is_class_v<T> && !IsBuiltin<T>::value>> {
  static const meta::TypeInfo* Type() { return detail::RequireType(meta::TypeOf<T>(), typeid(T).name()); }
  static constexpr const char* word = "object";
  // Unlike the pointer form, nil does not match, as there would be no object to refer to.
  static bool Is(lua_State* L, int i) { return detail::BoxOf(L, i, meta::TypeOf<T>()) != nullptr; }
  // The reference leads to the boxed object itself, so changes show in the script. It holds only
  // while that object lives, so the userdata should stay reachable during the call.
  static T& Get(lua_State* L, int i) {
    auto* b = detail::BoxOf(L, i, meta::TypeOf<T>());
    if (!b) detail::ThrowType(L, i, Type()->name.c_str());
    T* p = detail::CastBox<T>(*b);
    if (!p) throw DeadObjectError("object is destroyed");
    return *p;
  }
  static void Push(lua_State* L, const T& v) {
    if constexpr (std::is_base_of_v<Object, T>) {
      detail::PushObject(L, const_cast<T*>(&v));
    } else if constexpr (std::is_copy_constructible_v<T>) {
      auto p = std::make_shared<T>(v);
      // Fetched on its own line because the order in which arguments are evaluated is not fixed:
      // p.get() next to std::move(p) could run after the move and give null.
      T* raw = p.get();
      detail::PushShared(L, std::move(p), raw, Type());
    } else {
      // A class that cannot be copied is boxed by address, so v must outlive every use of the
      // handle in Lua.
      detail::PushShared(L, std::shared_ptr<void>(), const_cast<T*>(&v), Type());
    }
  }
  static int Score(const Value& v) { return Traits<T*>::FromValue(v) ? 2 : 0; }
  // No copy is made, so the reference is good only as long as the object held by the Value.
  static T& From(const Value& v) {
    if (auto* p = Traits<T*>::FromValue(v)) return *p;
    throw std::runtime_error(Type()->name + " expected");
  }
  static Value To(const T& v) {
    if constexpr (std::is_base_of_v<Object, T>) {
      return Value(Ref<Object>(const_cast<T*>(&v)));
    } else if constexpr (std::is_copy_constructible_v<T>) {
      return Value(HostObject::Of(std::make_shared<T>(v), Type()));
    } else {
      return Value(HostObject{std::shared_ptr<void>(std::shared_ptr<void>(), const_cast<T*>(&v)), Type(), typeid(T)});
    }
  }
};

template <class T>
void Push(lua_State* L, const T& v) {
  TraitsOf<T>::Push(L, v);
}

// Host->Lua call without Value lists: arguments pushed and the first result read through Traits.
// A null or inert handle gives R{}; a Lua error or a result of the wrong type throws LuaError.
template <class R = void, class... A>
R Invoke(const LuaCallback& cb, A&&... args) {
  if (!cb.IsValid()) {
    if constexpr (std::is_void_v<R>) return;
    else return R{};
  }
  // Checked before the Lua state is touched, because a state must not be used by two threads at
  // once.
  if (std::this_thread::get_id() != cb.cell()->vm->main_thread)
    throw std::logic_error("Lua function called off the main thread");
  auto* vm = static_cast<LuaVm*>(cb.cell()->vm->owner);
  lua_State* L = vm->L();
  // Everything pushed from here on is dropped by returning to this height. With base 3 and a
  // handler, the handler is at 4, the function at 5 and the arguments from 6, and PCall is given 4
  // as handler index.
  const int base = lua_gettop(L);
  // The traceback handler below the function (outermost calls only), as PushHandler would.
  const int handler_ref = vm->HandlerRef();
  if (handler_ref) lua_rawgeti(L, LUA_REGISTRYINDEX, handler_ref);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cb.cell()->ref);  // valid, so its VM is open
  (TraitsOf<A>::Push(L, args), ...);
  try {
    vm->PCall(static_cast<int>(sizeof...(A)), std::is_void_v<R> ? 0 : 1, handler_ref ? base + 1 : 0);
  } catch (...) {
    // The called code may have closed the VM, and then L no longer exists; the current state is
    // asked for before the stack is touched.
    if (vm->L()) lua_settop(L, base);
    throw;
  }
  if constexpr (std::is_void_v<R>) {
    if (vm->L()) lua_settop(L, base);
  } else {
    if (!vm->L()) return R{};
    try {
      // The result is read while its slot is still on the stack; only then is the stack cut back,
      // as that may leave the value open to collection.
      R r = TraitsOf<R>::Get(L, -1);
      lua_settop(L, base);
      return r;
    } catch (const std::exception& e) {
      // A failed read restores the stack as well, before the error is passed on as a LuaError.
      lua_settop(L, base);
      throw LuaError(std::string("bad result (") + e.what() + ")");
    }
  }
}

}  // namespace engine::lua
