// ns per call through the binding layer beside a hand-written lua_CFunction doing the same work,
// in one run; each pair's ratio is printed at the end (target: <= 1.5x plain calls, <= 2x with
// overload resolution).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <lua.hpp>

#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "exports/lua_binder.h"

namespace {

using engine::lua::LuaVm;
using engine::lua::Registry;
using engine::lua::Value;

// Every chunk runs its loop this many times, and the item counts are multiplied by the same
// number, so entering a chunk through lua_pcall is spread over 1000 calls and barely shows in the
// time per call.
constexpr int kCalls = 1000;

// Both sides of a pair drive the same object. The three Pick overloads differ in argument count
// and type, so Pick(5) gives 5, Pick("abc") gives 3 and Pick(2, 3) gives 5.
class Counter : public engine::Behaviour {
 public:
  int value = 0;
  int Add(int d) { return value += d; }
  int get() const { return value; }
  void set(int v) { value = v; }
  int Pick(int a) { return a; }
  int Pick(const std::string& s) { return static_cast<int>(s.size()); }
  int Pick(int a, int b) { return a + b; }
  Counter* Self() { return this; }
};

int Sum(int a, int b) { return a + b; }

// Classes are declared from the root down, so each Base names a class already registered. The
// casts on Pick are required because the bare name of an overloaded member is ambiguous as an
// argument.
void Declare(Registry& r) {
  r.Class<engine::Object>("Object");
  r.Class<engine::Component>("Component").Base<engine::Object>();
  r.Class<engine::Behaviour>("Behaviour").Base<engine::Component>();
  r.Class<Counter>("Counter")
      .Base<engine::Behaviour>()
      .Method("Sum", &Sum)
      .Method("Add", &Counter::Add)
      .Property("value", &Counter::get, &Counter::set)
      .Overloads("Pick", static_cast<int (Counter::*)(int)>(&Counter::Pick),
                 static_cast<int (Counter::*)(const std::string&)>(&Counter::Pick),
                 static_cast<int (Counter::*)(int, int)>(&Counter::Pick))
      .Method("Self", &Counter::Self);
}

// --- the plain C API baseline: a userdata holding the pointer, a metatable per class ---------
Counter* CheckCounter(lua_State* L, int i) { return *static_cast<Counter**>(luaL_checkudata(L, i, "Counter")); }
int CSum(lua_State* L) {
  lua_pushinteger(L, luaL_checkinteger(L, 1) + luaL_checkinteger(L, 2));
  return 1;
}
int CAdd(lua_State* L) {
  lua_pushinteger(L, CheckCounter(L, 1)->Add(static_cast<int>(luaL_checkinteger(L, 2))));
  return 1;
}
// Overload choice by hand, first on the argument count and then on the Lua type. lua_type is used
// because lua_isnumber would also accept a string such as "12" and send it to the int overload.
int CPick(lua_State* L) {
  Counter* c = CheckCounter(L, 1);
  // The object itself is argument 1, so o:Pick(i, 2) arrives with n equal to 3 and is served by
  // the two-int branch after both n == 2 tests fail.
  const int n = lua_gettop(L);
  if (n == 2 && lua_type(L, 2) == LUA_TNUMBER) lua_pushinteger(L, c->Pick(static_cast<int>(lua_tointeger(L, 2))));
  else if (n == 2 && lua_type(L, 2) == LUA_TSTRING) lua_pushinteger(L, c->Pick(std::string(lua_tostring(L, 2))));
  else if (n == 3 && lua_type(L, 2) == LUA_TNUMBER && lua_type(L, 3) == LUA_TNUMBER)
    lua_pushinteger(L, c->Pick(static_cast<int>(lua_tointeger(L, 2)), static_cast<int>(lua_tointeger(L, 3))));
  else return luaL_error(L, "invalid arguments");
  return 1;
}
// Returns the userdata held in upvalue 1, so no new one is allocated per call. CheckCounter is
// called only for its type check, which raises a Lua error on a wrong argument.
int CSelf(lua_State* L) {
  CheckCounter(L, 1);
  lua_pushvalue(L, lua_upvalueindex(1));  // the cached userdata
  return 1;
}
int CIndex(lua_State* L) {
  const char* k = lua_tostring(L, 2);
  if (k && std::strcmp(k, "value") == 0) {
    lua_pushinteger(L, CheckCounter(L, 1)->get());
    return 1;
  }
  // Any key but "value" is looked up in the metatable's "methods" table. The raw get finds the key
  // on top and the table just below it, and an unknown name yields nil.
  lua_getmetatable(L, 1);
  lua_getfield(L, -1, "methods");
  lua_pushvalue(L, 2);
  lua_rawget(L, -2);
  return 1;
}
int CNewIndex(lua_State* L) {
  const char* k = lua_tostring(L, 2);
  if (k && std::strcmp(k, "value") == 0) {
    CheckCounter(L, 1)->set(static_cast<int>(luaL_checkinteger(L, 3)));
    return 0;
  }
  return luaL_error(L, "no member");
}

void PushPlainCounter(lua_State* L, Counter* c) {
  *static_cast<Counter**>(lua_newuserdata(L, sizeof(Counter*))) = c;
  // The registered name must be the one CheckCounter passes to luaL_checkudata, which compares
  // metatables by it.
  luaL_newmetatable(L, "Counter");
  lua_newtable(L);
  lua_pushcfunction(L, &CSum);
  lua_setfield(L, -2, "Sum");
  lua_pushcfunction(L, &CAdd);
  lua_setfield(L, -2, "Add");
  lua_pushcfunction(L, &CPick);
  lua_setfield(L, -2, "Pick");
  // At this point the stack holds userdata, metatable and methods table, so -3 is the userdata.
  // The closure takes that copy as its upvalue.
  lua_pushvalue(L, -3);
  lua_pushcclosure(L, &CSelf, 1);
  lua_setfield(L, -2, "Self");
  lua_setfield(L, -2, "methods");
  lua_pushcfunction(L, &CIndex);
  lua_setfield(L, -2, "__index");
  lua_pushcfunction(L, &CNewIndex);
  lua_setfield(L, -2, "__newindex");
  lua_setmetatable(L, -2);
}

// Members are built in declaration order, so the runtime exists before the scene object and its
// Counter are created.
struct World {
  engine::TestRuntime rt;
  Counter* counter = engine::SceneObject::Create("c")->AddComponent<Counter>();
};
// Built on the first call and shared by all the cases, so the counter's value carries over from
// one run to the next.
World& TheWorld() {
  static World w;
  return w;
}

// One Lua chunk per case, run `kCalls` times per iteration; `o` is the object, `Sum` the static.
struct Case {
  const char* name;
  const char* body;
};
// The name follows "Plain/" or "Binding/" and pairs the two results. In property_get_set one read
// and one write together count as a single call.
const Case kCases[] = {
    {"static_int_int", "local f = o.Sum for i = 1, n do f(i, 2) end"},
    {"member_method", "for i = 1, n do o:Add(1) end"},
    {"property_get_set", "for i = 1, n do o.value = o.value + 1 end"},
    {"three_overloads", "for i = 1, n do o:Pick(i, 2) end"},
    {"cached_object", "for i = 1, n do o:Self() end"},
};

// The prefix unpacks the two arguments that RunChunk pushes, the object and the loop count. The
// chunk is compiled once and kept in the registry, so compiling is not timed.
int Prepare(lua_State* L, const char* body) {
  std::string code = std::string("local o, n = ... ") + body;
  if (luaL_loadstring(L, code.c_str()) != 0) std::abort();
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

void RunChunk(benchmark::State& state, lua_State* L, int fn) {
  for (auto _ : state) {
    // lua_pcall consumes the function and its arguments, so all three are pushed again in each
    // iteration. With no results asked for, the stack is level afterwards.
    lua_rawgeti(L, LUA_REGISTRYINDEX, fn);
    lua_getglobal(L, "o");
    lua_pushinteger(L, kCalls);
    if (lua_pcall(L, 2, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_Plain(benchmark::State& state, const Case* c) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  PushPlainCounter(L, TheWorld().counter);
  lua_setglobal(L, "o");
  RunChunk(state, L, Prepare(L, c->body));
  lua_close(L);
}

// The registry's scope closes before the global is set and the chunk runs, so its destructor has
// finished by the time calls are measured.
void BM_Binding(benchmark::State& state, const Case* c) {
  LuaVm vm;
  {
    Registry r(&vm);
    Declare(r);
  }
  vm.SetGlobal("o", Value(TheWorld().counter));
  RunChunk(state, vm.L(), Prepare(vm.L(), c->body));
}

// Host -> Lua call with two arguments.
void BM_PlainCallback(benchmark::State& state) {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaL_dostring(L, "function f(a, b) return a + b end");
  lua_getglobal(L, "f");
  const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
      lua_pushinteger(L, i);
      lua_pushinteger(L, 2);
      if (lua_pcall(L, 2, 1, 0) != 0) std::abort();
      benchmark::DoNotOptimize(lua_tointeger(L, -1));
      // Each call leaves one result. Without this pop the stack would grow by 1000 slots per
      // iteration.
      lua_pop(L, 1);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
  lua_close(L);
}

void BM_BindingCallback(benchmark::State& state) {
  LuaVm vm;
  vm.DoString("function f(a, b) return a + b end");
  // Declared after the vm, so the callback is destroyed before the state it came from.
  engine::lua::LuaCallback cb = vm.GetFunction("f");
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(engine::lua::Invoke<int>(cb, i, 2));
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// The same through the Value-list form (LuaCallback::Call).
void BM_BindingCallbackValues(benchmark::State& state) {
  LuaVm vm;
  vm.DoString("function f(a, b) return a + b end");
  engine::lua::LuaCallback cb = vm.GetFunction("f");
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) benchmark::DoNotOptimize(cb.Call(i, 2));
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}

// A state with its libraries; beside it, a state with the whole export list.
void BM_PlainState(benchmark::State& state) {
  // The whole life of a state is timed, closing included. No items are set, so the reporter falls
  // back on the time per iteration.
  for (auto _ : state) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    lua_close(L);
  }
}

// Installing happens once, outside the timing; each iteration builds a fresh vm, runs the export
// hook on it and destroys it. Logging to stderr is off for the duration of the loop.
void BM_BindingState(benchmark::State& state) {
  engine::Log::SetStderrEnabled(false);
  exports::Install();
  for (auto _ : state) {
    LuaVm vm;
    engine::lua::GetExportHook()(vm);
  }
  engine::Log::SetStderrEnabled(true);
}

// Collects ns per item of each pair and prints the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (auto& r : runs) {
      const std::string name = r.benchmark_name();
      auto items = r.counters.find("items_per_second");
      // Items per second become ns per call, so 50,000,000 items/s gives 20 ns.
      const double ns = items != r.counters.end() && items->second.value > 0
                            ? 1e9 / items->second.value
                            : r.GetAdjustedRealTime();
      // Means and medians over repetitions must not compete for the minimum kept below.
      if (r.run_type == Run::RT_Aggregate) continue;
      const bool ours = name.rfind("Binding", 0) == 0;
      // "Binding/member_method/repeats:3" is cut after its first slash and then at the next one,
      // leaving "member_method", the same key its Plain partner gets.
      std::string key = name.substr(name.find('/') == std::string::npos ? (ours ? 7 : 5) : name.find('/') + 1);
      key = key.substr(0, key.find('/'));  // without "/repeats:N"
      // The fastest repetition: on a shared machine the others measure the neighbours too.
      auto& slot = (ours ? ours_ : plain_)[key];
      // A new map entry starts at 0, which marks a slot with no measurement yet; taking the
      // minimum with it would keep 0 for good.
      slot = slot > 0 ? std::min(slot, ns) : ns;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Ratios with a target: host->Lua calls, typed and through Value lists.
    const std::map<std::string, double> targets = {{"callback_two_args", 1.5}, {"callback_two_args_values", 1.5}};
    std::printf("\nbinding layer / plain C API (ns per call):\n");
    for (auto& [k, ns] : ours_) {
      // A binding result without its plain partner, for instance when a filter left that one out,
      // gets no line.
      auto p = plain_.find(k);
      if (p == plain_.end()) continue;
      const double ratio = ns / p->second;
      std::printf("  %-30s %9.1f / %9.1f = %.2fx", k.c_str(), ns, p->second, ratio);
      if (auto t = targets.find(k); t != targets.end())
        std::printf("   (target %.2fx: %s)", t->second, ratio <= t->second ? "met" : "MISSED");
      std::printf("\n");
    }
  }

 private:
  std::map<std::string, double> ours_, plain_;
};

}  // namespace

int main(int argc, char** argv) {
  // The loop variable is a reference into the static kCases array, so the stored pointer remains
  // valid when the benchmarks run later.
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("Plain/") + c.name).c_str(), BM_Plain, &c);
    benchmark::RegisterBenchmark((std::string("Binding/") + c.name).c_str(), BM_Binding, &c);
  }
  // The calls with a target alternate with their anchor, several times over.
  for (int round = 0; round < 5; ++round) {
    benchmark::RegisterBenchmark("Plain/callback_two_args", BM_PlainCallback);
    benchmark::RegisterBenchmark("Binding/callback_two_args", BM_BindingCallback);
    // The same plain function is registered under a second name, so the Value-list form has an
    // anchor of its own. The five rounds share their names and fold into one minimum per key.
    benchmark::RegisterBenchmark("Plain/callback_two_args_values", BM_PlainCallback);
    benchmark::RegisterBenchmark("Binding/callback_two_args_values", BM_BindingCallbackValues);
  }
  benchmark::RegisterBenchmark("Plain/create_state_and_register", BM_PlainState);
  benchmark::RegisterBenchmark("Binding/create_state_and_register", BM_BindingState);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
