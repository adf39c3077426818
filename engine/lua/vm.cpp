/*
 * Creates and closes the Lua state and carries host calls into scripts. DoString, DoFile, Require
 * and CallFunction put a function on the main stack, run it through PCall and turn the results
 * into Values with Collect. Each holds a CallDepth for that time, so a Close requested by the
 * script waits until the results have been read. Only the outermost protected call installs the
 * traceback handler; nested errors keep their plain message. Handles dropped by the host wait in a
 * shared list, which PCall empties through SafePoint before it enters Lua.
 */
#include "engine/lua/vm.h"

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "engine/lua/boundary.h"
#include "engine/lua/vm_impl.h"

extern "C" int luaopen_cjson(lua_State* L);
extern "C" int luaopen_cjson_safe(lua_State* L);
#if FH_HAVE_PB
#include "engine/lua/pb/pb.h"
#endif

namespace engine::lua {

namespace {

ExportHook& Hook() {
  static ExportHook hook;
  return hook;
}

// ud is the owning LuaVm, which From reads back; it plays no part in the allocation. A null ptr
// makes realloc act as malloc, and a null result tells Lua that memory ran out.
void* Alloc(void* ud, void* ptr, size_t, size_t nsize) {
  (void)ud;
  if (nsize == 0) {
    std::free(ptr);
    return nullptr;
  }
  return std::realloc(ptr, nsize);
}

int Panic(lua_State* L) {
  const char* msg = lua_tostring(L, -1);
  Log::Write(LogLevel::Error, std::string("Lua panic: ") + (msg ? msg : "?"));
  std::abort();
}

int Print(lua_State* L) {
  std::string line;
  const int n = lua_gettop(L);
  lua_getglobal(L, "tostring");
  for (int i = 1; i <= n; ++i) {
    lua_pushvalue(L, -1);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    size_t len = 0;
    const char* s = lua_tolstring(L, -1, &len);
    if (i > 1) line += '\t';
    if (s) line.append(s, len);
    lua_pop(L, 1);
  }
  Log::Write(LogLevel::Info, line);
  return 0;
}

int HostLog(lua_State* L) {
  const int level = static_cast<int>(lua_tonumber(L, 1));
  const char* s = lua_tostring(L, 2);
  Log::Write(level == 2 ? LogLevel::Error : level == 1 ? LogLevel::Warning : LogLevel::Info, s ? s : "");
  return 0;
}

// What the traceback handler puts between the message and the stack.
constexpr const char* kTracebackMark = "\nstack traceback:\n";

int Traceback(lua_State* L) {
  const char* msg = lua_tostring(L, 1);
  if (!msg) return 1;  // non-string error objects travel unchanged
  lua_getglobal(L, "debug");
  if (!lua_istable(L, -1)) return 1;
  lua_getfield(L, -1, "traceback");
  if (!lua_isfunction(L, -1)) return 1;
  lua_pushvalue(L, 1);
  // Level 2 skips this handler and starts the trace at the function that raised the error.
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
  return 1;
}


}  // namespace

void SetExportHook(ExportHook hook) { Hook() = std::move(hook); }
const ExportHook& GetExportHook() { return Hook(); }

// Depth of host->Lua calls; a Close requested inside takes effect when the outermost returns.
class CallDepth {
 public:
  explicit CallDepth(LuaVm& vm) : vm_(vm) { ++vm_.depth_; }
  ~CallDepth() {
    // This may destroy the state: after the outermost CallDepth ends, L_ has to be checked before
    // use.
    if (--vm_.depth_ == 0 && vm_.close_pending_) vm_.CloseNow();
  }

 private:
  LuaVm& vm_;
};

LuaVm::LuaVm() : shared_(std::make_shared<detail::VmShared>()), impl_(std::make_unique<Impl>()) {
  L_ = lua_newstate(&Alloc, this);
  if (!L_) throw std::runtime_error("cannot create the Lua state");
  shared_->owner = this;
  lua_atpanic(L_, &Panic);
  luaL_openlibs(L_);
  lua_register(L_, "print", &Print);

  lua_newtable(L_);
  lua_newtable(L_);
  // Weak values: an entry in this cache does not keep its value alive.
  lua_pushliteral(L_, "v");
  lua_setfield(L_, -2, "__mode");
  lua_setmetatable(L_, -2);
  impl_->cache_ref = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_newtable(L_);
  impl_->enum_ref = luaL_ref(L_, LUA_REGISTRYINDEX);
  lua_pushcfunction(L_, &Traceback);
  traceback_ref_ = luaL_ref(L_, LUA_REGISTRYINDEX);
  detail::InitSharedEq(L_);

  // The loader hook replaces the file searcher.
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "loaders");
  lua_pushcfunction(L_, &detail::FileLoader);
  // Slot 1, the package.preload searcher, stays first, so classes added with AddPreload are found
  // before a file of the same name.
  lua_rawseti(L_, -2, 2);
  lua_pop(L_, 2);

  // Script routines.
  if (luaL_loadbuffer(L_, detail::kRoutines, std::strlen(detail::kRoutines), "=routines") != 0)
    throw std::runtime_error(lua_tostring(L_, -1));
  lua_pushcfunction(L_, &HostLog);
  // HostLog reaches the chunk as its "..." argument. The three results are update, end and count,
  // so they are stored from the top down, count first.
  lua_call(L_, 1, 3);
  lua_setfield(L_, LUA_REGISTRYINDEX, "fh.routines.count");
  lua_setfield(L_, LUA_REGISTRYINDEX, "fh.routines.end");
  lua_setfield(L_, LUA_REGISTRYINDEX, "fh.routines.update");
}

LuaVm::~LuaVm() { CloseNow(); }

LuaVm* LuaVm::From(lua_State* L) {
  void* ud = nullptr;
  // The allocator data belongs to the whole state, so a coroutine's lua_State leads to the same VM
  // as the main one.
  lua_getallocf(L, &ud);
  return static_cast<LuaVm*>(ud);
}

void LuaVm::OpenHostLibraries() {
  StackScope scope(L_);
  lua_getglobal(L_, "package");
  lua_getfield(L_, -1, "loaded");
  const int loaded = lua_gettop(L_);
#if FH_HAVE_PB
  lua_pushcfunction(L_, &luaopen_pb);
  lua_pushliteral(L_, "pb");
  PCall(1, 1);
  if (lua_isnil(L_, -1)) lua_getfield(L_, loaded, "pb");
  lua_setfield(L_, loaded, "pb");
#endif
  lua_pushcfunction(L_, &luaopen_cjson);
  PCall(0, 1);
  lua_setfield(L_, loaded, "cjson");
  lua_pushcfunction(L_, &luaopen_cjson_safe);
  PCall(0, 1);
  lua_setfield(L_, loaded, "cjson.safe");
  // Opening registers globals too; the scripts reach the modules through require only.
  lua_pushnil(L_);
  lua_setglobal(L_, "cjson");
}

void LuaVm::Close() {
  // Lua frames are still running below this call and need the state, so CallDepth closes it later.
  if (depth_ > 0) {
    close_pending_ = true;
    return;
  }
  CloseNow();
}

void LuaVm::CloseNow() {
  if (!L_) return;
  // Handles are made inert first, then L_ is cleared, so finalizers run by lua_close already find
  // the VM closed. The class records go after lua_close, so they still exist while finalizers run.
  shared_->open.store(false);
  {
    std::lock_guard<std::mutex> lock(shared_->mu);
    shared_->pending.clear();
  }
  lua_State* L = L_;
  L_ = nullptr;
  lua_close(L);
  impl_->classes.clear();
  impl_->delegate_cache.clear();
  shared_->owner = nullptr;
  close_pending_ = false;
}

void LuaVm::ReleasePending() {
  if (!L_) return;
  std::vector<int> refs;
  {
    std::lock_guard<std::mutex> lock(shared_->mu);
    refs.swap(shared_->pending);
    shared_->has_pending.store(false, std::memory_order_relaxed);
  }
  for (int r : refs) luaL_unref(L_, LUA_REGISTRYINDEX, r);
}

int LuaVm::PushHandler() {
  if (!L_ || pcalls_ > 0) return 0;
  lua_rawgeti(L_, LUA_REGISTRYINDEX, traceback_ref_);
  return lua_gettop(L_);
}

void LuaVm::PCall(int nargs, int nresults, int given_handler) {
  assert(std::this_thread::get_id() == shared_->main_thread);
  if (!L_) throw LuaError("Lua state is closed");
  SafePoint();
  CallDepth depth(*this);
  int handler = given_handler > 0 ? given_handler : 0;
  // The outermost protected call adds the traceback, whatever host calls (DoString, Update...)
  // opened a call depth around it; nested ones leave the message for the outer handler.
  const bool own = given_handler < 0 && pcalls_ == 0;
  if (own) {
    // The handler goes below the function. With top 5 and two arguments the function is at 3; the
    // handler takes 3 and the function moves to 4. Removing the handler afterwards shifts the
    // results back to start at 3, where the callers look for them.
    const int fn = lua_gettop(L_) - nargs;
    lua_rawgeti(L_, LUA_REGISTRYINDEX, traceback_ref_);
    lua_insert(L_, fn);
    handler = fn;
  }
  const bool traced = handler != 0 && pcalls_ == 0;
  ++pcalls_;
  const int rc = lua_pcall(L_, nargs, nresults, handler);
  --pcalls_;
  if (own) lua_remove(L_, handler);
  if (rc != 0) {
    std::string msg = lua_tostring(L_, -1) ? lua_tostring(L_, -1) : "(error object is not a string)";
    lua_pop(L_, 1);
    // Finds where the message ends, for LuaError::message(). In "x.lua:1: bad" followed by the
    // mark it gives 12. The last mark counts, so an earlier one remains part of the message.
    const size_t stack = traced ? msg.rfind(kTracebackMark) : std::string::npos;
    throw LuaError(msg, stack);
  }
}

namespace {
// Pushes the compiled chunk; a syntax error throws with the stack as it was.
void LoadChunk(lua_State* L, const char* data, size_t size, const std::string& chunk_name) {
  if (luaL_loadbuffer(L, data, size, chunk_name.c_str()) == 0) return;
  std::string msg = lua_tostring(L, -1);
  lua_pop(L, 1);
  throw LuaError(msg);
}

}  // namespace

ValueList detail::Collect(LuaVm& vm, int from) {
  ValueList out;
  lua_State* L = vm.L();
  const int top = lua_gettop(L);
  if (top >= from) out.reserve(static_cast<size_t>(top - from + 1));
  for (int i = from; i <= top; ++i) {
    // Numbers, the common result, are made in place.
    if (lua_type(L, i) == LUA_TNUMBER) out.emplace_back(static_cast<double>(lua_tonumber(L, i)));
    else out.push_back(vm.ToValue(i));
  }
  lua_settop(L, from - 1);
  return out;
}

ValueList LuaVm::DoString(std::string_view code, const std::string& chunk_name) {
  if (!L_) throw LuaError("Lua state is closed");
  // With this, PCall's own CallDepth is not the outermost, so a pending close waits until Collect
  // has read the results.
  CallDepth depth(*this);
  const int base = lua_gettop(L_);
  LoadChunk(L_, code.data(), code.size(), chunk_name);
  PCall(0, LUA_MULTRET);
  return detail::Collect(*this, base + 1);
}

ValueList LuaVm::DoFile(const std::string& file_name) {
  if (!L_) throw LuaError("Lua state is closed");
  CallDepth depth(*this);
  LuaFileSource* src = LuaFileSource::Instance();
  if (!src) throw LuaError("no Lua file source for " + file_name);
  src->vm = this;
  auto bytes = src->ReadFile(file_name);
  if (!bytes) throw LuaError(src->FindFileError(file_name));
  const int base = lua_gettop(L_);
  LoadChunk(L_, reinterpret_cast<const char*>(bytes->data.data()), bytes->data.size(), "@" + file_name);
  PCall(0, LUA_MULTRET);
  return detail::Collect(*this, base + 1);
}

ValueList LuaVm::Require(const std::string& module) {
  if (!L_) throw LuaError("Lua state is closed");
  CallDepth depth(*this);
  const int base = lua_gettop(L_);
  lua_getglobal(L_, "require");
  lua_pushlstring(L_, module.data(), module.size());
  // One result is asked for, so the list has exactly one value.
  PCall(1, 1);
  return detail::Collect(*this, base + 1);
}

void detail::PushDotted(lua_State* L, const std::string& dotted) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (true) {
    const size_t dot = dotted.find('.', start);
    const std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
    // Each way out leaves exactly one new value. For "A.B" the globals, then A, take the top slot
    // in turn; if A is not a table the result is nil.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    lua_pushlstring(L, part.data(), part.size());
    lua_rawget(L, -2);
    lua_remove(L, -2);
    if (dot == std::string::npos) return;
    start = dot + 1;
  }
}

LuaCallback LuaVm::GetFunction(const std::string& dotted) const {
  if (!L_) return {};
  auto* self = const_cast<LuaVm*>(this);
  detail::PushDotted(L_, dotted);
  LuaCallback cb = lua_isfunction(L_, -1) ? self->MakeCallback(-1) : LuaCallback();
  lua_pop(L_, 1);
  return cb;
}

std::optional<ValueList> LuaVm::CallFunction(const std::string& dotted, const ValueList& args) {
  if (!L_) return std::nullopt;
  CallDepth depth(*this);
  const int base = lua_gettop(L_);
  detail::PushDotted(L_, dotted);
  if (!lua_isfunction(L_, -1)) {
    lua_settop(L_, base);
    // No result list means that there was no function; a function that returns nothing gives an
    // empty list.
    return std::nullopt;
  }
  for (auto& a : args) Push(a);
  PCall(static_cast<int>(args.size()), LUA_MULTRET);
  return detail::Collect(*this, base + 1);
}

Value LuaVm::GetGlobal(const std::string& dotted) const {
  if (!L_) return {};
  detail::PushDotted(L_, dotted);
  Value v = const_cast<LuaVm*>(this)->ToValue(-1);
  lua_pop(L_, 1);
  return v;
}

void LuaVm::SetGlobal(const std::string& name, const Value& v) {
  if (!L_) return;
  Push(v);
  // The name is one key: "a.b" is not split here, unlike in GetGlobal.
  lua_setglobal(L_, name.c_str());
}

void LuaVm::CollectGarbage() {
  if (!L_) return;
  // Dropped handles still pin their values in the registry, so they are released before the
  // collection.
  SafePoint();
  lua_gc(L_, LUA_GCCOLLECT, 0);
}

void LuaVm::Update(float dt, float udt) {
  if (!L_) return;
  CallDepth depth(*this);
  CallFunction("Update", {Value(dt), Value(udt)});
  // A script may have asked to close during Update; the routines are then left out.
  if (!L_ || close_pending_) return;
  lua_getfield(L_, LUA_REGISTRYINDEX, "fh.routines.update");
  // Routine waits use dt, not udt. With dt = 0.25, a wait(1) started in the global Update goes on
  // in the fourth update, counting this one.
  lua_pushnumber(L_, dt);
  PCall(1, 0);
}

void LuaVm::LateUpdate() {
  if (!L_) return;
  CallFunction("LateUpdate");
}

void LuaVm::FixedUpdate(float fdt) {
  if (!L_) return;
  CallFunction("FixedUpdate", {Value(fdt)});
}

void LuaVm::EndOfFrame() {
  if (!L_) return;
  CallDepth depth(*this);
  lua_getfield(L_, LUA_REGISTRYINDEX, "fh.routines.end");
  PCall(0, 0);
  SafePoint();
}

size_t LuaVm::RoutineCount() const {
  if (!L_) return 0;
  lua_getfield(L_, LUA_REGISTRYINDEX, "fh.routines.count");
  // The count function walks the whole routine table, so the cost grows with the number of live
  // routines.
  lua_call(L_, 0, 1);
  const size_t n = static_cast<size_t>(lua_tonumber(L_, -1));
  lua_pop(L_, 1);
  return n;
}

}  // namespace engine::lua
