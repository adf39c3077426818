#pragma once
// Values that cross between host code and Lua without a Lua state at hand: argument lists of the
// message queue, results of host-to-Lua calls, typed arguments of the reflection table.
// Pushing a Value follows one rule set: numbers as numbers, texts and LuaBytes as (binary-safe)
// strings, a LuaTableRef as its table, a LuaCallback as its function, host objects as userdata.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <variant>
#include <vector>

#include "engine/core/object.h"

namespace engine::meta {
struct TypeInfo;
}

#include "engine/meta/ref_cell.h"

namespace engine::lua {

class LuaVm;
struct Value;
using ValueList = std::vector<Value>;

// A binary-safe Lua string.
struct LuaBytes {
  std::vector<uint8_t> data;
  LuaBytes() = default;
  explicit LuaBytes(std::vector<uint8_t> d) : data(std::move(d)) {}
  LuaBytes(const void* p, size_t n)
      : data(static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n) {}
  std::string_view view() const {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
  }
  friend bool operator==(const LuaBytes&, const LuaBytes&) = default;
};

// Handle to a Lua function that host code holds and calls. A null handle is "missing" and is
// skipped by callers. May be destroyed on any thread: the reference is released on the main
// thread at the VM's next safe point. Inert once its VM is closed.
class LuaCallback {
 public:
  LuaCallback() = default;
  explicit LuaCallback(std::shared_ptr<detail::RefCell> cell) : cell_(std::move(cell)) {}
  bool IsValid() const;
  explicit operator bool() const { return IsValid(); }
  const std::shared_ptr<detail::RefCell>& cell() const { return cell_; }
  void Release() { cell_.reset(); }
  // Same Lua function (raw equality of the referenced values).
  bool SameFunction(const LuaCallback& other) const;

  // Calls the function on the main thread (protected). Returns its results; throws LuaError with
  // the Lua message when it fails. A handle that is null or whose VM is closed does nothing.
  ValueList CallList(const ValueList& args) const;  // defined below, where Value is complete
  ValueList CallArgs(const Value* args, size_t n) const;
  template <class... A>
  ValueList Call(A&&... args) const;

 private:
  std::shared_ptr<detail::RefCell> cell_;
};

// Handle to a Lua table that host code holds, reads and pushes back as the same table.
class LuaTableRef {
 public:
  LuaTableRef() = default;
  explicit LuaTableRef(std::shared_ptr<detail::RefCell> cell) : cell_(std::move(cell)) {}
  bool IsValid() const;
  explicit operator bool() const { return IsValid(); }
  const std::shared_ptr<detail::RefCell>& cell() const { return cell_; }
  void Release() { cell_.reset(); }
  // Field access on the main thread (raw, no metamethods); nil reads as a nil Value.
  Value Get(const std::string& key) const;
  Value Get(int64_t index) const;
  void Set(const std::string& key, const Value& v) const;

 private:
  std::shared_ptr<detail::RefCell> cell_;
};

// A host object that is not an engine object (a byte stream, a socket client, a record):
// shared ownership, with the registered type that the Lua layer uses for its class.
struct HostObject {
  std::shared_ptr<void> ptr;
  const meta::TypeInfo* type = nullptr;
  std::type_index cpp_type = typeid(void);

  template <class T>
  static HostObject Of(std::shared_ptr<T> p, const meta::TypeInfo* t = nullptr) {
    return HostObject{std::static_pointer_cast<void>(std::move(p)), t, typeid(T)};
  }
  template <class T>
  T* As() const {
    return cpp_type == typeid(T) ? static_cast<T*>(ptr.get()) : nullptr;
  }
  friend bool operator==(const HostObject& a, const HostObject& b) { return a.ptr == b.ptr; }
};

struct Nil {
  friend bool operator==(Nil, Nil) { return true; }
};

struct Value {
  // Integers keep their width only for overload choice on the host side; Lua sees numbers.
  std::variant<Nil, bool, int64_t, double, std::string, LuaBytes, LuaTableRef, LuaCallback,
               HostObject, Ref<Object>, std::shared_ptr<ValueList>>
      v;

  Value() = default;
  Value(Nil) {}
  Value(std::nullptr_t) {}
  Value(bool b) : v(b) {}
  Value(int i) : v(int64_t{i}) {}
  Value(unsigned i) : v(int64_t{i}) {}
  Value(int64_t i) : v(i) {}
  Value(uint16_t i) : v(int64_t{i}) {}
  Value(float d) : v(double{d}) {}
  Value(double d) : v(d) {}
  Value(const char* s) : v(std::string(s)) {}
  Value(std::string s) : v(std::move(s)) {}
  Value(LuaBytes b) : v(std::move(b)) {}
  Value(LuaTableRef t) : v(std::move(t)) {}
  Value(LuaCallback c) : v(std::move(c)) {}
  Value(HostObject o) : v(std::move(o)) {}
  Value(Object* o) : v(Ref<Object>(o)) {}
  Value(Ref<Object> o) : v(std::move(o)) {}
  Value(ValueList list) : v(std::make_shared<ValueList>(std::move(list))) {}

  bool is_nil() const { return std::holds_alternative<Nil>(v); }
  template <class T>
  bool is() const { return std::holds_alternative<T>(v); }
  template <class T>
  const T* get_if() const { return std::get_if<T>(&v); }
};

template <class... A>
ValueList LuaCallback::Call(A&&... args) const {
  // Arguments on the stack, not in a list of their own.
  if constexpr (sizeof...(A) == 0) {
    return CallArgs(nullptr, 0);
  } else {
    const Value list[] = {Value(std::forward<A>(args))...};
    return CallArgs(list, sizeof...(A));
  }
}

// Out of the class: clang rejects sizing a vector of the still incomplete Value.
inline ValueList LuaCallback::CallList(const ValueList& args) const { return CallArgs(args.data(), args.size()); }

inline bool LuaCallback::IsValid() const { return cell_ && cell_->vm && cell_->vm->open.load(); }
inline bool LuaTableRef::IsValid() const { return cell_ && cell_->vm && cell_->vm->open.load(); }

}  // namespace engine::lua
