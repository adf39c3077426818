// The catalogue's own descriptor set through "pb": the wire examples of the message records.

#include "engine/lua/pb/pb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CatalogueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    luaopen_pb(L_);
    // Drops whatever luaopen_pb left on the stack; the scripts reach the module through the global
    // pb.
    lua_settop(L_, 0);
    // CATALOGUE_DESC has to be a string literal, since it is joined to its neighbours at compile
    // time. A fatal failure here keeps the test body from running, though TearDown still closes
    // the state.
    ASSERT_EQ(Run("assert(pb.loadfile('" CATALOGUE_DESC "'))"), "");
  }
  void TearDown() override { lua_close(L_); }

  std::string Run(const std::string& code) {
    std::string result;
    if (luaL_loadstring(L_, code.c_str()) != 0 || lua_pcall(L_, 0, 0, 0) != 0) {
      result = lua_tostring(L_, -1);
      lua_pop(L_, 1);
    }
    return result;
  }
  // Both outcomes leave exactly one value on the stack, the hex text or the error message, so a
  // single pop at the end serves both. The "error: " prefix keeps a failure from matching expected
  // hex.
  std::string Hex(const std::string& type, const std::string& table) {
    const std::string code = "return pb.tohex(pb.encode('protos.fishproto." + type + "', " + table + "))";
    std::string result;
    if (luaL_loadstring(L_, code.c_str()) != 0 || lua_pcall(L_, 0, 1, 0) != 0) {
      result = std::string("error: ") + lua_tostring(L_, -1);
    } else {
      result = lua_tostring(L_, -1);
    }
    lua_pop(L_, 1);
    return result;
  }

  lua_State* L_ = nullptr;
};

TEST_F(CatalogueTest, EncodesTheRecordExamples) {
  struct Case {
    const char* type;
    const char* table;
    const char* hex;  // the whole encoding, or with a leading '~' a run of bytes it contains
  };
  // In the first byte the tag sits above a three-bit wire type: roomId under tag 2 as a varint
  // gives 2 * 8 + 0 = 0x10. A negative fishId is sign-extended to 64 bits, hence ten bytes for -1.
  // The two zero cases differ on purpose: activity_id at 0 is left out, dayIndex at 0 is written.
  const Case cases[] = {
      {"changeWeapon", "{gunType = 3}", "08 03"},
      {"getPlayerInfo", "{userId = 300}", "08 AC 02"},
      {"getAliveFish", "{fishId = -1}", "08 FF FF FF FF FF FF FF FF FF 01"},
      {"playerFire", "{angle = 1.5}", "~25 00 00 C0 3F"},
      {"changeHeadUrl", "{headUrl = 'abc'}", "0A 03 61 62 63"},
      {"logAgain", "{inRoom = true}", "08 01"},
      {"leaveRoom", "{roomId = 7}", "10 07"},
      {"getMissionReward", "{mission_type = 5, mission_id = 9}", "08 09 10 05"},
      {"heartbead", "{}", ""},
      {"getFriends", "{}", ""},
      {"GetKilledFishIdsIM", "{fishIds = {1, 2}}", "08 01 08 02"},
      {"getActivityConfig", "{activity_id = 0}", ""},
      {"getNewPlayerSignRewordIM", "{dayIndex = 0}", "08 00"},
  };
  for (const Case& c : cases) {
    const std::string got = Hex(c.type, c.table);
    // Skips the '~' itself and searches for the rest, so members written before or after the run
    // do not matter.
    if (c.hex[0] == '~') {
      EXPECT_NE(got.find(c.hex + 1), std::string::npos) << c.type << ": " << got;
    } else {
      EXPECT_EQ(got, c.hex) << c.type;
    }
  }
}

TEST_F(CatalogueTest, DecodesAbsentMembersAsDefaults) {
  // In the Lua strings the escapes are decimal: \18 is tag 2 with a length-delimited body and \5
  // its length, while \8\7 is tag 1 holding the varint 7.
  EXPECT_EQ(Run(R"lua(
    local t, missing = pb.decode("protos.fishproto.getPlayerInfoResult", "")
    assert(next(t.skillDetail) == nil and next(t.guide_rooms) == nil)
    assert(t.lotteryFishCount == "" and t.lotteryGold == "")
    assert(t.realnameLimitLeftTime == 0 and t.newLandQuestionnaire == 0)
    assert(missing[1] == "userId" and #missing == 35, #missing)
    for _, name in ipairs({"heartbead", "getFriends"}) do
      local r, m = pb.decode("protos.fishproto." .. name, "")
      assert(next(r) == nil and m == nil)
    end
    -- a fish line without its road reads with the road missing
    local line, missing = pb.decode("protos.fishproto.onRoomFishOut", "\18\5shark")
    assert(line.road == nil and line.fishType == "shark")
    local found = false
    for _, m in ipairs(missing) do found = found or m == "road" end
    assert(found)
    -- leaveRoom's roomId under tag 1 does not set it
    assert(pb.decode("protos.fishproto.leaveRoom", "\8\7").roomId == 0)
  )lua"),
            "");
}

}  // namespace
