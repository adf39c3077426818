/*
 * Tests the Lua VM from the host's side: running text and files, calling globals by name,
 * advancing routines frame by frame, and reporting script errors. Most tests build their own
 * LuaVm, run a script and read its results back as values. Tests that load files write them to a
 * temporary directory and set up a LuaFileSource on it before the first load. Routines move only
 * when the host calls Update or EndOfFrame. The last tests cover handles to Lua objects that are
 * dropped on another thread or outlive their VM.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <lua.hpp>

#include "engine/lua/vm.h"
#include "tests/temp_dir.h"

namespace engine::lua {
namespace {

using testing::HasSubstr;

TEST(LuaVm, JsonModulesAreRequirableButNotGlobal) {
  LuaVm vm;
  vm.OpenHostLibraries();
  auto res = vm.DoString(
      "local j = require('cjson'); local s = require('cjson.safe');"
      "return j.encode({1, 2}), select(2, s.decode('{')) ~= nil, rawget(_G, 'cjson') == nil,"
      "  package.loaded.pb ~= nil");
  EXPECT_EQ(*res[0].get_if<std::string>(), "[1,2]");
  EXPECT_EQ(*res[1].get_if<bool>(), true);  // the safe module returns an error instead of raising
  EXPECT_EQ(*res[2].get_if<bool>(), true);
  EXPECT_EQ(*res[3].get_if<bool>(), true);
}

TEST(LuaVm, PrintGoesToTheLogAndDottedCallsAreRaw) {
  LuaVm vm;
  std::vector<engine::LogRecord> lines;
  {
    engine::ScopedLogCapture capture;
    vm.DoString("print('a', 1, nil); M = {sub = {f = function(a, b) return a + b, 'x' end}}");
    // The records are copied out because the capture ends with this block.
    lines = capture->records();
  }
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].message, "a\t1\tnil");
  EXPECT_EQ(lines[0].level, LogLevel::Info);
  // The dotted name is followed table by table from the globals. The result tests false when the
  // path leads nowhere, while an error raised inside the function is thrown as LuaError.
  auto res = vm.CallFunction("M.sub.f", {Value(2), Value(3)});
  ASSERT_TRUE(res);
  EXPECT_EQ(*(*res)[0].get_if<double>(), 5);
  EXPECT_FALSE(vm.CallFunction("M.nope.f"));
  // M.sub exists but is a table, so no function handle comes back.
  EXPECT_FALSE(vm.GetFunction("M.sub"));
  try {
    vm.CallFunction("error", {Value("bad")});
    FAIL();
  } catch (const LuaError& e) {
    EXPECT_THAT(e.what(), HasSubstr("bad"));
  }
  // Successful, missing and failing calls alike must leave the Lua stack as they found it, or
  // repeated host calls would slowly fill it.
  EXPECT_EQ(lua_gettop(vm.L()), 0);
}

class TempDir {
 public:
  TempDir() { std::filesystem::create_directories(path / "net"); }
  // The temporary stream is closed at the end of the statement, so the text is on disk before a
  // script loads it.
  void Write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
  // Must stay above path, which is initialised from it; members are initialised in order of
  // declaration.
  fhtest::TempDir own{"fh_lua"};
  std::filesystem::path path = own.path();
};

TEST(LuaVm, FilesComeThroughTheFileSourceAfterTheLoadedHook) {
  TempDir dir;
  dir.Write("Main.lua", "loaded = loaded or {}; function lua_load() started = true end; return 7");
  dir.Write("net/socket.lua", "return {name = 'socket'}");
  // The VM is never handed this source, yet its loads go through it, so it is declared first and
  // outlives the VM.
  LuaFileSource src;
  src.searchPaths = {dir.path.string()};
  LuaVm vm;
  // Defined before the first load so that it sees Main.lua too. The names it receives are relative
  // paths with slashes, even when require was given dots.
  vm.DoString("seen = {}; function _vLualoadedFinish(name) seen[#seen + 1] = name end");
  auto res = vm.DoFile("Main.lua");
  EXPECT_EQ(*res.at(0).get_if<double>(), 7);
  res = vm.DoString("local m = require('net.socket'); return m.name, require('net.socket') == m, seen[1], seen[2], #seen");
  EXPECT_EQ(*res[0].get_if<std::string>(), "socket");
  EXPECT_EQ(*res[1].get_if<bool>(), true);
  EXPECT_EQ(*res[2].get_if<std::string>(), "Main.lua");
  EXPECT_EQ(*res[3].get_if<std::string>(), "net/socket.lua");
  EXPECT_EQ(*res[4].get_if<double>(), 2);  // the second require is served from package.loaded
  EXPECT_THROW(vm.DoFile("Missing.lua"), LuaError);
  // pcall returns false and then the message, so select(2, ...) picks the message, which must
  // contain the path that was tried.
  res = vm.DoString("return select(2, pcall(require, 'nope.mod'))");
  EXPECT_THAT(*res[0].get_if<std::string>(), HasSubstr("nope/mod.lua"));
}

TEST(LuaVm, RoutinesWaitForTimeFramesAndTheEndOfTheFrame) {
  LuaVm vm;
  // A routine runs at once up to its first wait, so only 'a0' is in the log when this returns. Of
  // the five started, one is stopped, which leaves four.
  vm.DoString(R"(
    log = {}
    start(function(tag) log[#log+1] = tag .. '0'; wait(0.25); log[#log+1] = 'w' end, 'a')
    start(function() step(2); log[#log+1] = 's' end)
    start(function() endOfFrame(); log[#log+1] = 'e' end)
    start(function() wait(0.1); error('in routine') end)
    co = start(function() wait(1); log[#log+1] = 'never' end)
    stop(co)
  )");
  EXPECT_EQ(vm.RoutineCount(), 4u);
  auto trail = [&] { return *vm.DoString("return table.concat(log, ',')")[0].get_if<std::string>(); };
  std::vector<std::string> errors;
  int sink = engine::Log::AddSink(std::make_shared<engine::CallbackSink>(
      [&](LogLevel l, std::string_view s) { if (l == LogLevel::Error) errors.emplace_back(s); }));
  // After 0.2 the 0.25 wait is still pending and step(2) has used one frame, but the 0.1 wait is
  // over and its routine fails. That error is logged and does not disturb the others.
  vm.Update(0.2f, 0.2f);
  EXPECT_EQ(trail(), "a0");
  vm.EndOfFrame();
  EXPECT_EQ(trail(), "a0,e");
  // The total is now 0.4, past 0.25, and this is the second frame, so 'w' and 's' both resume.
  vm.Update(0.2f, 0.2f);
  EXPECT_EQ(trail(), "a0,e,w,s");
  engine::Log::RemoveSink(sink);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_THAT(errors[0], HasSubstr("in routine"));
  EXPECT_EQ(vm.RoutineCount(), 0u);
}

// An error two calls deep, reached through each host entry point, carries the Lua stack.
TEST(LuaVm, ScriptErrorsReachTheHostWithTheirTraceback) {
  TempDir dir;
  // The error is raised on the first line of the script, hence "Main.lua:1:" in every case below.
  const std::string script =
      "local function inner() error('boom-inner') end\n"
      "local function outer() inner() end\n"
      "function lua_load() outer() end\n"
      "function Update() outer() end\n";
  dir.Write("Main.lua", script + "if fail_on_load then outer() end\n");
  LuaFileSource src;
  src.searchPaths = {dir.path.string()};
  // The DoString case names its chunk "@Main.lua" so that its message matches the one from the
  // real file. DoFile fails only when fail_on_load is set, which lets the other cases load the
  // same file without an error.
  const struct {
    const char* path;
    std::function<void(LuaVm&)> run;
  } cases[] = {
      {"DoString", [&](LuaVm& vm) { vm.DoString(script + "outer()", "@Main.lua"); }},
      {"DoFile", [](LuaVm& vm) { vm.DoString("fail_on_load = true"); vm.DoFile("Main.lua"); }},
      {"CallFunction", [](LuaVm& vm) { vm.DoFile("Main.lua"); vm.CallFunction("lua_load"); }},
      {"Update", [](LuaVm& vm) { vm.DoFile("Main.lua"); vm.Update(0.1f, 0.1f); }},
      {"callback", [](LuaVm& vm) { vm.DoFile("Main.lua"); vm.GetFunction("lua_load").Call(); }},
  };
  for (auto& c : cases) {
    LuaVm vm;
    try {
      c.run(vm);
      ADD_FAILURE() << c.path << ": no error";
    } catch (const LuaError& e) {
      // message() is the bare Lua error; what() adds the traceback, which has to be taken before
      // the stack unwinds for 'outer' to appear in it.
      EXPECT_EQ(e.message(), "Main.lua:1: boom-inner") << c.path;
      EXPECT_THAT(e.what(), HasSubstr("boom-inner\nstack traceback:\n")) << c.path;
      EXPECT_THAT(e.what(), HasSubstr("in function 'outer'")) << c.path;
    }
  }
  // Inside a script, pcall still sees the bare message.
  LuaVm vm;
  vm.DoFile("Main.lua");
  auto res = vm.DoString("return select(2, pcall(lua_load))");
  EXPECT_EQ(*res.at(0).get_if<std::string>(), "Main.lua:1: boom-inner");
}

TEST(LuaVm, FrameDriverCallsDefinedGlobalsOnly) {
  LuaVm vm;
  vm.Update(0.1f, 0.1f);  // nothing defined: nothing happens
  vm.DoString("n = 0; function Update(dt, udt) n = n + dt + udt end; function FixedUpdate(f) n = n + 10 * f end");
  vm.Update(0.5f, 0.25f);
  vm.FixedUpdate(0.5f);
  vm.LateUpdate();
  // Update adds 0.5 + 0.25 and FixedUpdate adds 10 * 0.5, which makes 5.75. LateUpdate is
  // undefined and is skipped.
  EXPECT_DOUBLE_EQ(*vm.GetGlobal("n").get_if<double>(), 5.75);
}

TEST(LuaVm, HandlesDroppedOnAnotherThreadAreReleasedAtTheNextSafePoint) {
  LuaVm vm;
  vm.DoString("t = {}");
  // LUA_GCCOUNT reports kilobytes, so the last check allows 64 KB of growth.
  const int before = lua_gc(vm.L(), LUA_GCCOUNT, 0);
  std::vector<LuaTableRef> refs;
  for (int i = 0; i < 2000; ++i) {
    vm.DoString("x = {string.rep('a', 100)}");
    refs.push_back(vm.GetGlobal("x").get_if<LuaTableRef>() ? *vm.GetGlobal("x").get_if<LuaTableRef>() : LuaTableRef());
  }
  // Otherwise the global would keep the last table alive.
  vm.DoString("x = nil");
  // A Lua state may not be touched from a second thread, so handles destroyed there only queue
  // their release. The queue is emptied by SafePoint on this thread, and only then can the
  // collector free the tables.
  std::thread([moved = std::move(refs)]() mutable { moved.clear(); }).join();
  EXPECT_FALSE(vm.shared()->pending.empty());
  vm.SafePoint();
  EXPECT_TRUE(vm.shared()->pending.empty());
  vm.CollectGarbage();
  EXPECT_LT(lua_gc(vm.L(), LUA_GCCOUNT, 0), before + 64);
}

TEST(LuaVm, HandlesOutliveTheVmInertly) {
  // Both handles are declared outside the block so that they survive the VM. Afterwards they must
  // answer with empty or nil results without reaching into the closed state.
  LuaCallback cb;
  LuaTableRef tr;
  {
    LuaVm vm;
    vm.DoString("function f() return 1 end; t = {a = 1}");
    cb = vm.GetFunction("f");
    tr = *vm.GetGlobal("t").get_if<LuaTableRef>();
    EXPECT_TRUE(cb.IsValid());
    EXPECT_EQ(*tr.Get("a").get_if<double>(), 1);
  }
  EXPECT_FALSE(cb.IsValid());
  EXPECT_FALSE(tr.IsValid());
  EXPECT_TRUE(cb.Call().empty());
  EXPECT_TRUE(tr.Get("a").is_nil());
}

}  // namespace
}  // namespace engine::lua
