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
  lua_pushinteger(L, 2);
  lua_call(L, 2, 1);
  return 1;
}

std::string ModuleToFile(const std::string& name) {
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) return name;
  std::string f = name;
  for (auto& c : f)
    if (c == '.') c = '/';
  return f + ".lua";
}

// package.loaders[2]: Lua files through the file source.
int Loader(lua_State* L) {
  std::string file = ModuleToFile(luaL_checkstring(L, 1));
  LuaVm* vm = LuaVm::From(L);
  std::optional<LuaBytes> bytes;
  detail::Guarded(L, [&] {
    if (LuaFileSource* src = LuaFileSource::Instance()) {
      src->vm = vm;
      bytes = src->ReadFile(file);
    }
    return 0;
  });
  if (!bytes) {
    lua_pushfstring(L, "\n\tno file '%s' in the Lua file source", file.c_str());
    return 1;
  }
  const std::string chunk = "@" + file;
  if (luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes->data.data()), bytes->data.size(),
                      chunk.c_str()) != 0)
    return lua_error(L);
  return 1;
}

// Script routines: started with start(fn, ...); wait(s), step(n), endOfFrame(), waitRequest(r)
// yield inside them; stop(co) drops one. Waits work only inside routine bodies.
const char* kRoutines = R"lua(
local routines, log = {}, ...
local create, resume, yield, status = coroutine.create, coroutine.resume, coroutine.yield, coroutine.status
local function run(r, ...)
  local ok, kind, arg = resume(r.co, ...)
  if not ok then
    log(2, debug.traceback(r.co, tostring(kind)))
    routines[r.co] = nil
  elseif status(r.co) == "dead" then
    routines[r.co] = nil
  else
    r.kind, r.arg = kind or "step", arg or 1
  end
end
function start(fn, ...)
  local r = { co = create(fn) }
  routines[r.co] = r
  run(r, ...)
  return r.co
end
function stop(co) if co then routines[co] = nil end end
function wait(s) return yield("wait", s) end
function step(n) return yield("step", n or 1) end
function endOfFrame() return yield("end", 0) end
function waitRequest(req) return yield("request", req) end
local function due(kind, dt)
  local list = {}
  for co, r in pairs(routines) do
    if r.kind == kind then
      if kind == "wait" then r.arg = r.arg - dt; if r.arg <= 0 then list[#list + 1] = r end
      elseif kind == "step" then r.arg = r.arg - 1; if r.arg <= 0 then list[#list + 1] = r end
      elseif kind == "request" then
        local q = r.arg
        if q == nil or (type(q) ~= "number" and q.isDone) then list[#list + 1] = r end
      else list[#list + 1] = r end
    end
  end
  for _, r in ipairs(list) do if routines[r.co] then run(r) end end
end
local function count() local n = 0 for _ in pairs(routines) do n = n + 1 end return n end
return function(dt) due("wait", dt) due("step", dt) due("request", dt) end,
       function() due("end", 0) end, count
)lua";

}  // namespace

void SetExportHook(ExportHook hook) { Hook() = std::move(hook); }
const ExportHook& GetExportHook() { return Hook(); }

// Depth of host->Lua calls; a Close requested inside takes effect when the outermost returns.
class CallDepth {
 public:
  explicit CallDepth(LuaVm& vm) : vm_(vm) { ++vm_.depth_; }
  ~CallDepth() {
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
  lua_pushcfunction(L_, &Loader);
  lua_rawseti(L_, -2, 2);
  lua_pop(L_, 2);

  // Script routines.
  if (luaL_loadbuffer(L_, kRoutines, std::strlen(kRoutines), "=routines") != 0)
    throw std::runtime_error(lua_tostring(L_, -1));
  lua_pushcfunction(L_, &HostLog);
  lua_call(L_, 1, 3);
  lua_setfield(L_, LUA_REGISTRYINDEX, "fh.routines.count");
  lua_setfield(L_, LUA_REGISTRYINDEX, "fh.routines.end");
  lua_setfield(L_, LUA_REGISTRYINDEX, "fh.routines.update");
}

LuaVm::~LuaVm() { CloseNow(); }

LuaVm* LuaVm::From(lua_State* L) {
  void* ud = nullptr;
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
  if (depth_ > 0) {
    close_pending_ = true;
    return;
  }
  CloseNow();
}

void LuaVm::CloseNow() {
  if (!L_) return;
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

ValueList Collect(LuaVm& vm, int from) {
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
}  // namespace

ValueList LuaVm::DoString(std::string_view code, const std::string& chunk_name) {
  if (!L_) throw LuaError("Lua state is closed");
  CallDepth depth(*this);
  const int base = lua_gettop(L_);
  LoadChunk(L_, code.data(), code.size(), chunk_name);
  PCall(0, LUA_MULTRET);
  return Collect(*this, base + 1);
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
  return Collect(*this, base + 1);
}

ValueList LuaVm::Require(const std::string& module) {
  if (!L_) throw LuaError("Lua state is closed");
  CallDepth depth(*this);
  const int base = lua_gettop(L_);
  lua_getglobal(L_, "require");
  lua_pushlstring(L_, module.data(), module.size());
  PCall(1, 1);
  return Collect(*this, base + 1);
}

namespace {
// Pushes the value at a dotted name (raw steps), or nil.
void PushDotted(lua_State* L, const std::string& dotted) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  size_t start = 0;
  while (true) {
    const size_t dot = dotted.find('.', start);
    const std::string part = dotted.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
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
}  // namespace

LuaCallback LuaVm::GetFunction(const std::string& dotted) const {
  if (!L_) return {};
  auto* self = const_cast<LuaVm*>(this);
  PushDotted(L_, dotted);
  LuaCallback cb = lua_isfunction(L_, -1) ? self->MakeCallback(-1) : LuaCallback();
  lua_pop(L_, 1);
  return cb;
}

std::optional<ValueList> LuaVm::CallFunction(const std::string& dotted, const ValueList& args) {
  if (!L_) return std::nullopt;
  CallDepth depth(*this);
  const int base = lua_gettop(L_);
  PushDotted(L_, dotted);
  if (!lua_isfunction(L_, -1)) {
    lua_settop(L_, base);
    return std::nullopt;
  }
  for (auto& a : args) Push(a);
  PCall(static_cast<int>(args.size()), LUA_MULTRET);
  return Collect(*this, base + 1);
}

Value LuaVm::GetGlobal(const std::string& dotted) const {
  if (!L_) return {};
  PushDotted(L_, dotted);
  Value v = const_cast<LuaVm*>(this)->ToValue(-1);
  lua_pop(L_, 1);
  return v;
}

void LuaVm::SetGlobal(const std::string& name, const Value& v) {
  if (!L_) return;
  Push(v);
  lua_setglobal(L_, name.c_str());
}

void LuaVm::CollectGarbage() {
  if (!L_) return;
  SafePoint();
  lua_gc(L_, LUA_GCCOLLECT, 0);
}

void LuaVm::Update(float dt, float udt) {
  if (!L_) return;
  CallDepth depth(*this);
  CallFunction("Update", {Value(dt), Value(udt)});
  if (!L_ || close_pending_) return;
  lua_getfield(L_, LUA_REGISTRYINDEX, "fh.routines.update");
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
  lua_call(L_, 0, 1);
  const size_t n = static_cast<size_t>(lua_tonumber(L_, -1));
  lua_pop(L_, 1);
  return n;
}

void LuaVm::Push(const Value& v) {
  // Numbers first, without the visit: most arguments are numbers.
  if (auto* i = std::get_if<int64_t>(&v.v)) return lua_pushnumber(L_, static_cast<lua_Number>(*i));
  if (auto* d = std::get_if<double>(&v.v)) return lua_pushnumber(L_, *d);
  struct Pusher {
    LuaVm& vm;
    lua_State* L;
    void operator()(Nil) const { lua_pushnil(L); }
    void operator()(bool b) const { lua_pushboolean(L, b); }
    void operator()(int64_t i) const { lua_pushnumber(L, static_cast<lua_Number>(i)); }
    void operator()(double d) const { lua_pushnumber(L, d); }
    void operator()(const std::string& s) const { lua_pushlstring(L, s.data(), s.size()); }
    void operator()(const LuaBytes& b) const {
      lua_pushlstring(L, reinterpret_cast<const char*>(b.data.data()), b.data.size());
    }
    void operator()(const LuaTableRef& t) const {
      if (!vm.PushRef(t.cell())) lua_pushnil(L);
    }
    void operator()(const LuaCallback& c) const {
      if (!vm.PushRef(c.cell())) lua_pushnil(L);
    }
    void operator()(const HostObject& h) const {
      if (!h.ptr) return lua_pushnil(L);
      const meta::TypeInfo* t = h.type ? h.type : meta::Registry::Get().Find(h.cpp_type);
      if (!t) return lua_pushnil(L);
      detail::PushShared(L, h.ptr, h.ptr.get(), t);
    }
    void operator()(const Ref<Object>& r) const { detail::PushObject(L, r.get()); }
    void operator()(const std::shared_ptr<ValueList>& l) const {
      lua_createtable(L, l ? static_cast<int>(l->size()) : 0, 0);
      if (!l) return;
      for (size_t i = 0; i < l->size(); ++i) {
        vm.Push((*l)[i]);
        lua_rawseti(L, -2, static_cast<int>(i + 1));
      }
    }
  };
  std::visit(Pusher{*this, L_}, v.v);
}

Value LuaVm::ToValue(int idx) {
  switch (lua_type(L_, idx)) {
    case LUA_TBOOLEAN: return Value(lua_toboolean(L_, idx) != 0);
    case LUA_TNUMBER: return Value(static_cast<double>(lua_tonumber(L_, idx)));
    case LUA_TSTRING: {
      size_t n = 0;
      const char* s = lua_tolstring(L_, idx, &n);
      return Value(std::string(s, n));
    }
    case LUA_TTABLE: return Value(MakeTableRef(idx));
    case LUA_TFUNCTION: return Value(MakeCallback(idx));
    case LUA_TUSERDATA: {
      auto* b = detail::ToBox(L_, idx);
      if (!b) return Value();
      if (b->kind == detail::BoxKind::Object) return Value(Ref<Object>(b->LiveObject()));
      if (b->kind == detail::BoxKind::Enum) return Value(b->enum_value);
      return Value(HostObject{std::shared_ptr<void>(b->owner, b->ptr), b->type, b->type->cpp});
    }
    default: return Value();
  }
}

LuaCallback LuaVm::MakeCallback(int idx) {
  if (!lua_isfunction(L_, idx)) return {};
  const void* id = lua_topointer(L_, idx);
  lua_pushvalue(L_, idx);
  const int ref = luaL_ref(L_, LUA_REGISTRYINDEX);
  return LuaCallback(std::make_shared<detail::RefCell>(shared_, ref, id));
}

LuaTableRef LuaVm::MakeTableRef(int idx) {
  if (!lua_istable(L_, idx)) return {};
  const void* id = lua_topointer(L_, idx);
  lua_pushvalue(L_, idx);
  const int ref = luaL_ref(L_, LUA_REGISTRYINDEX);
  return LuaTableRef(std::make_shared<detail::RefCell>(shared_, ref, id));
}

bool LuaVm::PushRef(const std::shared_ptr<detail::RefCell>& cell) {
  if (!cell || cell->vm != shared_ || !L_ || !shared_->open.load()) return false;
  lua_rawgeti(L_, LUA_REGISTRYINDEX, cell->ref);
  return true;
}

// --- handles -----------------------------------------------------------------------------------

bool LuaCallback::SameFunction(const LuaCallback& other) const {
  if (!cell_ || !other.cell_) return !cell_ && !other.cell_;
  return cell_->vm == other.cell_->vm && cell_->identity == other.cell_->identity;
}

ValueList LuaCallback::CallArgs(const Value* args, size_t n) const {
  if (!IsValid()) return {};
  if (std::this_thread::get_id() != cell_->vm->main_thread)
    throw std::logic_error("Lua function called off the main thread");
  auto* vm = static_cast<LuaVm*>(cell_->vm->owner);
  if (!vm || !vm->IsOpen()) return {};
  lua_State* L = vm->L();
  const int base = lua_gettop(L);
  const int handler_ref = vm->HandlerRef();
  if (handler_ref) lua_rawgeti(L, LUA_REGISTRYINDEX, handler_ref);
  const int handler = handler_ref ? base + 1 : 0;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cell_->ref);  // valid and open: checked above
  for (size_t i = 0; i < n; ++i) vm->Push(args[i]);
  try {
    vm->PCall(static_cast<int>(n), LUA_MULTRET, handler);
  } catch (...) {
    if (vm->L()) lua_settop(L, base);
    throw;
  }
  if (!vm->L()) return {};
  ValueList out = Collect(*vm, base + 1 + (handler ? 1 : 0));
  lua_settop(L, base);
  return out;
}

Value LuaTableRef::Get(const std::string& key) const {
  if (!IsValid()) return {};
  auto* vm = static_cast<LuaVm*>(cell_->vm->owner);
  lua_State* L = vm->L();
  vm->PushRef(cell_);
  lua_pushlstring(L, key.data(), key.size());
  lua_rawget(L, -2);
  Value v = vm->ToValue(-1);
  lua_pop(L, 2);
  return v;
}

Value LuaTableRef::Get(int64_t index) const {
  if (!IsValid()) return {};
  auto* vm = static_cast<LuaVm*>(cell_->vm->owner);
  lua_State* L = vm->L();
  vm->PushRef(cell_);
  lua_pushnumber(L, static_cast<lua_Number>(index));
  lua_rawget(L, -2);
  Value v = vm->ToValue(-1);
  lua_pop(L, 2);
  return v;
}

void LuaTableRef::Set(const std::string& key, const Value& v) const {
  if (!IsValid()) return;
  auto* vm = static_cast<LuaVm*>(cell_->vm->owner);
  lua_State* L = vm->L();
  vm->PushRef(cell_);
  lua_pushlstring(L, key.data(), key.size());
  vm->Push(v);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

StackScope::StackScope(lua_State* L) : L_(L), top_(L ? lua_gettop(L) : 0) {}
StackScope::~StackScope() {
  if (L_) lua_settop(L_, top_);
}

// --- file source -------------------------------------------------------------------------------

namespace {
LuaFileSource*& InstanceSlot() {
  static LuaFileSource* s = nullptr;
  return s;
}
}  // namespace

LuaFileSource::LuaFileSource() { InstanceSlot() = this; }
LuaFileSource::~LuaFileSource() {
  if (InstanceSlot() == this) InstanceSlot() = nullptr;
}
LuaFileSource* LuaFileSource::Instance() { return InstanceSlot(); }
void LuaFileSource::SetInstance(LuaFileSource* s) { InstanceSlot() = s; }

void LuaFileSource::NotifyLoaded(const std::string& file_name) {
  if (vm && vm->IsOpen()) vm->CallFunction("_G._vLualoadedFinish", {Value(file_name)});
}

std::optional<std::string> LuaFileSource::FindFile(const std::string& file_name) const {
  std::string name = file_name;
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) name += ".lua";
  for (auto& dir : searchPaths) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    std::ifstream f(path, std::ios::binary);
    if (f) return path;
  }
  return std::nullopt;
}

std::optional<LuaBytes> LuaFileSource::ReadFile(const std::string& file_name) {
  NotifyLoaded(file_name);
  auto path = FindFile(file_name);
  if (!path) return std::nullopt;
  std::ifstream f(*path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return LuaBytes(std::move(data));
}

std::string LuaFileSource::FindFileError(const std::string& file_name) {
  return "cannot open " + file_name;
}

}  // namespace engine::lua
