// The scripts' "pb" module on the shipped catalogue descriptor set: the same bytes as the C++ wire
// policy for every example and every message, and lossless round trips from Lua.

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

#include <google/protobuf/util/message_differencer.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/lua/pb/pb.h"
#include "net/proto/wire_policy.h"
#include "tests/net/proto/catalogue_fill.h"
#include "tests/net/proto/catalogue_table.h"

namespace pb = google::protobuf;
using nlohmann::json;

namespace {

// A file that cannot be opened gives an empty string rather than an error, which is why SetUp
// asserts that the descriptor bytes are not empty.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Splits on whitespace and parses each token as base 16, so "0D 00" becomes two bytes, the second
// a real zero byte. A token that is not hex makes std::stoi throw.
std::string Bytes(std::string_view hex) {
  std::string out;
  std::istringstream in{std::string(hex)};
  std::string b;
  while (in >> b) out += char(std::stoi(b, nullptr, 16));
  return out;
}

// Deep equality of two Lua values, as the round trips need it.
constexpr const char* kHelpers = R"lua(
local function same(a, b, path)
  if type(a) ~= type(b) then return false, path .. ': ' .. type(a) .. ' vs ' .. type(b) end
  if type(a) ~= 'table' then
    if a == b then return true end
    return false, path .. ': values differ'
  end
  for k, v in pairs(a) do
    local ok, where = same(v, b[k], path .. '.' .. tostring(k))
    if not ok then return false, where end
  end
  for k in pairs(b) do
    if a[k] == nil then return false, path .. '.' .. tostring(k) .. ': extra' end
  end
  return true
end
fishtest = { same = same }
)lua";

// Each test gets its own Lua state, and the helpers pass tables to one another on its stack. Their
// order of calls therefore matters: each helper expects its input at the top, and the tests clear
// leftovers with lua_settop between rounds.
class PbCatalogue : public ::testing::Test {
 protected:
  void SetUp() override {
    L = luaL_newstate();
    luaL_openlibs(L);
    lua_pushcfunction(L, luaopen_pb);
    lua_call(L, 0, 1);
    lua_setglobal(L, "pb");
    // Runs before any comparison because ExpectSameTables looks up the global fishtest table that
    // this chunk creates.
    ASSERT_EQ(luaL_dostring(L, kHelpers), 0) << lua_tostring(L, -1);
    const std::string desc = ReadFile(FISHPROTO_DESCRIPTOR_SET);
    ASSERT_FALSE(desc.empty());
    lua_getglobal(L, "pb");
    lua_getfield(L, -1, "load");
    lua_pushlstring(L, desc.data(), desc.size());
    // Asking for exactly two results makes Lua pad with nil, so index -2 is the success flag and
    // -1 an optional message, even if load returns one value.
    ASSERT_EQ(lua_pcall(L, 1, 2, 0), 0) << lua_tostring(L, -1);
    ASSERT_TRUE(lua_toboolean(L, -2)) << (lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
    lua_settop(L, 0);
  }
  void TearDown() override { lua_close(L); }

  // pb.encode(name, <table at the top of the stack>) -> bytes, or the Lua error text in `error`.
  bool Encode(const std::string& name, std::string& out, std::string& error) {
    // After the module table is removed and the name pushed, the stack reads table, function,
    // name, so index -3 is the caller's table. A copy of it is passed; the original stays on the
    // stack after the call, for the caller to compare or pop.
    lua_getglobal(L, "pb");
    lua_getfield(L, -1, "encode");
    lua_remove(L, -2);
    lua_pushstring(L, ("protos.fishproto." + name).c_str());
    lua_pushvalue(L, -3);
    const bool ok = lua_pcall(L, 2, 1, 0) == 0;
    size_t n = 0;
    // The length is taken explicitly because encoded bytes may contain zeros, which would cut a
    // plain C string short. A result that is not a string or number becomes an empty string.
    const char* s = lua_tolstring(L, -1, &n);
    (ok ? out : error) = std::string(s ? s : "", n);
    lua_pop(L, 1);
    return ok;
  }

  // pb.decode(name, bytes): pushes the table and the missing list, or returns false with the error.
  bool Decode(const std::string& name, const std::string& bytes, std::string& error) {
    lua_getglobal(L, "pb");
    lua_getfield(L, -1, "decode");
    lua_remove(L, -2);
    lua_pushstring(L, ("protos.fishproto." + name).c_str());
    lua_pushlstring(L, bytes.data(), bytes.size());
    // On success two values stay on the stack: the decoded table at -2 and the missing list, or
    // nil, at -1. Callers pop the second before using the table. On failure the error is popped,
    // leaving the stack as it was.
    if (lua_pcall(L, 2, 2, 0) == 0) return true;
    error = lua_tostring(L, -1);
    lua_pop(L, 1);
    return false;
  }

  // Compares the two tables at the top of the stack and pops them.
  void ExpectSameTables() {
    lua_getglobal(L, "fishtest");
    lua_getfield(L, -1, "same");
    lua_remove(L, -2);
    // Turns the order a, b, same into same, a, b, the layout lua_pcall needs with the function
    // below its arguments. The empty string pushed next is the starting path for mismatch
    // messages.
    lua_insert(L, -3);
    lua_pushstring(L, "");
    ASSERT_EQ(lua_pcall(L, 3, 2, 0), 0) << lua_tostring(L, -1);
    EXPECT_TRUE(lua_toboolean(L, -2)) << (lua_isstring(L, -1) ? lua_tostring(L, -1) : "");
    lua_pop(L, 2);
  }

  void PushJson(const json& j) {
    switch (j.type()) {
      case json::value_t::object:
      case json::value_t::array: {
        lua_newtable(L);
        int i = 1;
        // For an array, items() yields the indexes as text keys, so arrays ignore k and count with
        // i from 1, as Lua lists do.
        for (const auto& [k, v] : j.items()) {
          PushJson(v);
          if (j.is_array())
            lua_rawseti(L, -2, i++);
          else
            lua_setfield(L, -2, k.c_str());
        }
        break;
      }
      case json::value_t::boolean: lua_pushboolean(L, j.get<bool>()); break;
      case json::value_t::string: lua_pushstring(L, j.get<std::string>().c_str()); break;
      default: lua_pushnumber(L, j.get<double>()); break;
    }
  }

  // The table a script would write for this record: every member it holds.
  void PushRecord(const pb::Message& m) {
    const pb::Reflection* r = m.GetReflection();
    const pb::Descriptor* d = m.GetDescriptor();
    lua_newtable(L);
    for (int i = 0; i < d->field_count(); ++i) {
      const pb::FieldDescriptor* f = d->field(i);
      if (f->is_repeated()) {
        // A repeated field gets a table even when it has no elements, while an unset singular
        // field leaves no key at all.
        lua_newtable(L);
        for (int j = 0; j < r->FieldSize(m, f); ++j) {
          PushValue(m, f, j);
          lua_rawseti(L, -2, j + 1);
        }
      } else if (r->HasField(m, f)) {
        PushValue(m, f, -1);
      } else {
        // Nothing was pushed for an unset field, so lua_setfield must be skipped; it would
        // otherwise take the record table itself as the value.
        continue;
      }
      lua_setfield(L, -2, f->name().c_str());
    }
  }

  // Pushes exactly one value whatever the type, nil included, because the callers store the top of
  // the stack straight away. An index of -1 selects the singular getters; submessages go back
  // through PushRecord.
  void PushValue(const pb::Message& m, const pb::FieldDescriptor* f, int j) {
    const pb::Reflection* r = m.GetReflection();
    const bool rep = j >= 0;
    using CT = pb::FieldDescriptor::CppType;
    switch (f->cpp_type()) {
      case CT::CPPTYPE_INT32: lua_pushnumber(L, rep ? r->GetRepeatedInt32(m, f, j) : r->GetInt32(m, f)); break;
      // A double holds integers exactly up to 2^53. FillNonDefault uses 2^40 plus a small number,
      // so its int64 values survive this conversion.
      case CT::CPPTYPE_INT64: lua_pushnumber(L, double(rep ? r->GetRepeatedInt64(m, f, j) : r->GetInt64(m, f))); break;
      case CT::CPPTYPE_FLOAT: lua_pushnumber(L, rep ? r->GetRepeatedFloat(m, f, j) : r->GetFloat(m, f)); break;
      case CT::CPPTYPE_BOOL: lua_pushboolean(L, rep ? r->GetRepeatedBool(m, f, j) : r->GetBool(m, f)); break;
      case CT::CPPTYPE_STRING: {
        const std::string s = rep ? r->GetRepeatedString(m, f, j) : r->GetString(m, f);
        lua_pushlstring(L, s.data(), s.size());
        break;
      }
      case CT::CPPTYPE_MESSAGE: PushRecord(rep ? r->GetRepeatedMessage(m, f, j) : r->GetMessage(m, f)); break;
      default: lua_pushnil(L); break;
    }
  }

  lua_State* L = nullptr;
};

TEST_F(PbCatalogue, ExamplesEncodeToTheSameBytesAsCpp) {
  std::ifstream in(fishproto::testing::SourcePath("tests/net/proto/wire_examples.json"));
  for (const auto& ex : json::parse(in)) {
    const std::string name = ex["message"];
    SCOPED_TRACE(name + " " + ex["value"].dump());
    const std::string want = Bytes(ex["hex"].get<std::string>());
    PushJson(ex["value"]);
    std::string got, error;
    ASSERT_TRUE(Encode(name, got, error)) << error;
    // Both writers put members in tag order, so even the out-of-declared-order example matches.
    EXPECT_EQ(got, want);
    // Encode left the JSON table on the stack; it is dropped so that the next checks see only what
    // Decode pushes.
    lua_pop(L, 1);

    ASSERT_TRUE(Decode(name, want, error)) << error;
    EXPECT_TRUE(lua_isnil(L, -1)) << "reported missing members";
    // Removing the nil missing list brings the decoded table to the top, where the second Encode
    // looks for its input.
    lua_pop(L, 1);
    std::string again;
    ASSERT_TRUE(Encode(name, again, error)) << error;
    EXPECT_EQ(again, want);
    lua_settop(L, 0);
  }
}

TEST_F(PbCatalogue, EveryMessageMatchesCppAndRoundTripsFromLua) {
  int checked = 0;
  for (const pb::Descriptor* d : fishproto::AllMessages()) {
    SCOPED_TRACE(d->name());
    auto rec = fishproto::NewRecord(d->full_name());
    fishproto::testing::FillNonDefault(*rec);
    const std::string cpp = fishproto::Encode(*rec);

    // This table stays at the bottom through Encode and Decode. Once the missing list is popped,
    // it and the decoded table are the top two values, just what ExpectSameTables consumes.
    PushRecord(*rec);  // what went in
    std::string lua, error;
    ASSERT_TRUE(Encode(d->name(), lua, error)) << error;
    EXPECT_EQ(lua, cpp);

    ASSERT_TRUE(Decode(d->name(), cpp, error)) << error;
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
    ExpectSameTables();  // decoded table equals the table encoded

    auto back = fishproto::NewRecord(d->full_name());
    // Crosses the two implementations: bytes written from Lua are read by the C++ decoder and must
    // rebuild the original record.
    ASSERT_TRUE(fishproto::Decode(lua, *back).ok);
    EXPECT_TRUE(pb::util::MessageDifferencer::Equals(*back, *rec));
    lua_settop(L, 0);
    ++checked;
  }
  // Without a fixed count, an empty or shortened message list would let the loop pass while
  // checking little or nothing.
  EXPECT_EQ(checked, 499);
}

TEST_F(PbCatalogue, MissingRequiredMembersMatchCpp) {
  // 0D is tag 1 with a fixed32 value, and 00 00 80 3F is 1.0 in little-endian order. 32 is tag 6,
  // length-delimited, with length 0, so road is present but holds nothing.
  const std::string payload = Bytes("0D 00 00 80 3F 32 00");  // onRoomFishOut: fishTime, empty road
  {
    auto rec = fishproto::NewRecord("onRoomFishOut");
    auto res = fishproto::Decode(payload, *rec);
    ASSERT_TRUE(res.ok);
    std::string error;
    ASSERT_TRUE(Decode("onRoomFishOut", payload, error)) << error;
    ASSERT_TRUE(lua_istable(L, -1));
    std::set<std::string> lua;
    for (int i = 1; i <= int(lua_objlen(L, -1)); ++i) {
      lua_rawgeti(L, -1, i);
      // The text is copied into the set before the pop, since Lua may free a string once it is off
      // the stack. Using sets on both sides makes the order of the reports irrelevant.
      lua.insert(lua_tostring(L, -1));
      lua_pop(L, 1);
    }
    EXPECT_EQ(lua, std::set<std::string>(res.missingRequired.begin(), res.missingRequired.end()));
  }
  lua_settop(L, 0);
}

TEST_F(PbCatalogue, LargeInt64AndNegativeInt32MatchCpp) {
  // The values sit at the edges of number formats: 2^31 is one past int32, 2^53 - 1 is still exact
  // in a double, and 2^60 + 1 is not, as a double would round it to 2^60 and change the bytes. The
  // negative value takes a ten-byte varint.
  struct Case {
    int64_t v;
  } cases[] = {{int64_t(1) << 31}, {(int64_t(1) << 53) - 1}, {(int64_t(1) << 60) + 1}, {-(int64_t(1) << 62)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.v);
    {
      auto rec = fishproto::NewRecord("leaveRoom");
      rec->GetReflection()->SetInt64(rec.get(), rec->GetDescriptor()->field(0), c.v);
      const std::string cpp = fishproto::Encode(*rec);
      std::string error, lua;
      // The number enters Lua through Decode and not through lua_pushnumber, so the test exercises
      // the module's own int64 representation and not the fixture's conversion to double.
      ASSERT_TRUE(Decode("leaveRoom", cpp, error)) << error;
      lua_pop(L, 1);
      ASSERT_TRUE(Encode("leaveRoom", lua, error)) << error;
      EXPECT_EQ(lua, cpp);
    }
    lua_settop(L, 0);
  }
}

TEST_F(PbCatalogue, ErrorsNameTheMemberNeverTheValue) {
  std::string error;
  // 12 is tag 2, length-delimited, and 10 hex announces 16 bytes where only six follow. Those six
  // spell the word that must not turn up in the error text.
  EXPECT_FALSE(Decode("login", Bytes("12 10 73 65 63 72 65 74"), error));  // password cut short
  EXPECT_NE(error.find("login"), std::string::npos) << error;
  EXPECT_EQ(error.find("secret"), std::string::npos) << error;

  // The pcall inside the chunk catches the encode error, so the chunk itself succeeds and leaves
  // two results: the false flag at -2 and the message at -1.
  ASSERT_EQ(luaL_dostring(L, R"lua(
    return pcall(pb.encode, 'protos.fishproto.BindMobileIM', { mobile = 13800138000, code = 'x' })
  )lua"), 0);
  EXPECT_FALSE(lua_toboolean(L, -2));
  const std::string enc = lua_tostring(L, -1);
  EXPECT_NE(enc.find("mobile"), std::string::npos) << enc;
  EXPECT_EQ(enc.find("13800138000"), std::string::npos) << enc;
}

}  // namespace
