// First byte picks what to do with the rest: decode it as one of the test schema's messages (and
// re-encode what decodes, which must always succeed), or hand it to pb.load in a fresh state.

#include "engine/lua/pb/pb.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

const char* const kTypes[] = {"pbtest.changeWeapon", "pbtest.playerFire",  "pbtest.changeHeadUrl",
                              "pbtest.logAgain",     "pbtest.leaveRoom",   "pbtest.GetKilledFishIdsIM",
                              "pbtest.rewardInfo",   "pbtest.fishRoad",    "pbtest.roomInfo",
                              "pbtest.allTypes",     "pbtest.node",        "pbtest.heartbead"};
constexpr size_t kTypeCount = sizeof(kTypes) / sizeof(kTypes[0]);

const char* kRoundTrip = R"lua(
  local name, bytes = ...
  local ok, t = pcall(pb.decode, name, bytes)
  if not ok then return end
  local again = pb.encode(name, t)          -- must not raise
  local u = pb.decode(name, again)
  assert(pb.encode(name, u) == again, "re-encoding is not stable")
)lua";

lua_State* NewState() {
  lua_State* L = luaL_newstate();
  luaL_openlibs(L);
  luaopen_pb(L);
  lua_settop(L, 0);
  return L;
}

lua_State* SchemaState() {
  static lua_State* L = [] {
    lua_State* s = NewState();
    if (luaL_dostring(s, "assert(pb.loadfile('" PBTEST_DESC "'))") != 0) {
      std::fprintf(stderr, "%s\n", lua_tostring(s, -1));
      std::abort();
    }
    return s;
  }();
  return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t mode = data[0];
  const char* rest = reinterpret_cast<const char*>(data + 1);
  if (mode == 0xFF) {
    lua_State* L = NewState();
    lua_getglobal(L, "pb");
    lua_getfield(L, -1, "load");
    lua_pushlstring(L, rest, size - 1);
    if (lua_pcall(L, 1, 0, 0) != 0) std::abort();  // bad input is reported, never raised
    lua_close(L);
    return 0;
  }
  lua_State* L = SchemaState();
  if (luaL_loadstring(L, kRoundTrip) != 0) std::abort();
  lua_pushstring(L, kTypes[mode % kTypeCount]);
  lua_pushlstring(L, rest, size - 1);
  if (lua_pcall(L, 2, 0, 0) != 0) {
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_settop(L, 0);
  return 0;
}
