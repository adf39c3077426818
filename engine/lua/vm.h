#pragma once
// The Lua 5.1 state of the host and the calls between host and scripts. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/io/log.h"
#include "engine/meta/value.h"

struct lua_State;

namespace engine::lua {

// A script error reaching host code: what() is the message as Lua gives it followed by the Lua
// traceback when the error came through the outermost host->Lua call; message() is the message alone.
class LuaError : public std::runtime_error {
 public:
  explicit LuaError(const std::string& text, size_t message_size = std::string::npos)
      : std::runtime_error(text), message_size_(message_size) {}
  std::string message() const { return std::string(what()).substr(0, message_size_); }

 private:
  size_t message_size_;
};

// The layer's lines (print, registration, routine errors) go to the engine log.
using engine::Log;
using engine::LogLevel;

class LuaFileSource;
class Registry;

// Base of the layer's owners of Lua state and registrations: never copied.
struct NoCopy {
  NoCopy() = default;
  NoCopy(const NoCopy&) = delete;
  NoCopy& operator=(const NoCopy&) = delete;
};

// Installs the export list into a new state; set by app and test fixtures (see exports/).
using ExportHook = std::function<void(LuaVm&)>;
void SetExportHook(ExportHook hook);
const ExportHook& GetExportHook();

class LuaVm : NoCopy {
 public:
  // Creates the state with the standard libraries, `print` on the layer's log, the file-loader
  // hook in package.loaders and the shared `__eq` closure.
  LuaVm();
  ~LuaVm();

  lua_State* L() const { return L_; }
  static LuaVm* From(lua_State* L);

  // "pb" (when that module is built) and "cjson" / "cjson.safe" into package.loaded.
  void OpenHostLibraries();

  // Disposes the state. Called during a host->Lua call it takes effect when the outermost call
  // returns. Every LuaCallback / LuaTableRef / delegate of this VM becomes inert.
  void Close();
  bool IsOpen() const { return L_ != nullptr && !close_pending_; }

  // Runs code; results as Values; a failure throws LuaError.
  ValueList DoString(std::string_view code, const std::string& chunk_name = "=(string)");
  // Runs a Lua file read through the file source (LuaFileSource::Instance()).
  ValueList DoFile(const std::string& file_name);
  ValueList Require(const std::string& module);

  // Function found by dotted name (each dot one raw table step); null when missing.
  LuaCallback GetFunction(const std::string& dotted) const;
  // Dotted name call: nullopt when no such function.
  std::optional<ValueList> CallFunction(const std::string& dotted, const ValueList& args = {});
  Value GetGlobal(const std::string& dotted) const;
  void SetGlobal(const std::string& name, const Value& v);

  // Releases handles dropped since the last safe point (also done before every host->Lua call).
  void SafePoint() {
    if (shared_->has_pending.load(std::memory_order_acquire)) ReleasePending();
  }
  void CollectGarbage();

  // Per-frame driver: calls the global Update / LateUpdate / FixedUpdate when defined and runs
  // the script routines that are due.
  void Update(float delta_time, float unscaled_delta_time);
  void LateUpdate();
  void FixedUpdate(float fixed_delta_time);
  void EndOfFrame();
  size_t RoutineCount() const;

  // Stack <-> Value. A binding called from a script routine runs on that routine's own stack,
  // so the forms with a lua_State work on the stack they are given (a thread of this state);
  // the others work on the main stack.
  void Push(lua_State* L, const Value& v);
  Value ToValue(lua_State* L, int idx);
  LuaCallback MakeCallback(lua_State* L, int idx);  // function or nil
  LuaTableRef MakeTableRef(lua_State* L, int idx);  // table or nil
  bool PushRef(lua_State* L, const std::shared_ptr<detail::RefCell>& cell);  // false when inert
  void Push(const Value& v) { Push(L_, v); }
  Value ToValue(int idx) { return ToValue(L_, idx); }
  LuaCallback MakeCallback(int idx) { return MakeCallback(L_, idx); }
  LuaTableRef MakeTableRef(int idx) { return MakeTableRef(L_, idx); }
  bool PushRef(const std::shared_ptr<detail::RefCell>& cell) { return PushRef(L_, cell); }

  const std::shared_ptr<detail::VmShared>& shared() const { return shared_; }
  struct Impl;
  Impl& impl() { return *impl_; }

  // Host->Lua call of the value at the top of the stack below its `nargs` arguments.
  // Drains released handles first; throws LuaError; leaves `nresults` (LUA_MULTRET allowed).
  // `handler`: -1 adds the traceback handler itself for an outermost call; otherwise the stack
  // index of a handler pushed by PushHandler (0 for none), left on the stack for the caller.
  void PCall(int nargs, int nresults, int handler = -1);
  // Pushes the traceback handler when no host->Lua call is running; returns its index or 0.
  int PushHandler();
  // What PushHandler pushes, for callers that inline it: the registry reference of the handler,
  // 0 while a protected call is running (nested calls leave the traceback to the outer one).
  int HandlerRef() const { return pcalls_ > 0 ? 0 : traceback_ref_; }

 private:
  friend class CallDepth;
  lua_State* L_ = nullptr;
  std::shared_ptr<detail::VmShared> shared_;
  std::unique_ptr<Impl> impl_;
  int depth_ = 0;
  int pcalls_ = 0;  // protected calls running; the outermost carries the traceback handler
  int traceback_ref_ = 0;
  bool close_pending_ = false;
  void CloseNow();
  void ReleasePending();
};

// Restores the stack top when it leaves its scope.
class StackScope : NoCopy {
 public:
  explicit StackScope(lua_State* L);
  ~StackScope();

 private:
  lua_State* L_;
  int top_;
};

// Where Lua files come from. The VM's loader (require and DoFile) calls ReadFile for every file.
class LuaFileSource {
 public:
  LuaFileSource();
  virtual ~LuaFileSource();
  static LuaFileSource* Instance();

  bool beZip = false;
  std::vector<std::string> searchPaths;

  virtual void Dispose() {}
  // Default: the dotted call _G._vLualoadedFinish(file name), then the search folders.
  virtual std::optional<LuaBytes> ReadFile(const std::string& file_name);
  virtual std::string FindFileError(const std::string& file_name);

  // The first search folder holding the file (file name with ".lua" added when missing).
  std::optional<std::string> FindFile(const std::string& file_name) const;
  // _G._vLualoadedFinish(file name) in the VM that is reading.
  void NotifyLoaded(const std::string& file_name);

  LuaVm* vm = nullptr;  // set by the VM while it reads through this source

 protected:
  static void SetInstance(LuaFileSource* s);
};

}  // namespace engine::lua
