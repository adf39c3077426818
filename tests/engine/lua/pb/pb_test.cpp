// The "pb" module seen from Lua: wire bytes, decoding rules, errors and the schema queries.

#include "engine/lua/pb/pb.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor_database.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/text_format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace gp = google::protobuf;

// Lua globals used by the tests below. The outer parentheses in unhex drop gsub's second result,
// the replacement count. exact prints a number with all its integer digits, where tostring may
// round a large one. err turns pcall round: it fails if the call succeeds and otherwise returns
// the error for inspection.
const char* kPrelude = R"lua(
  function hex(t, v) return pb.tohex(pb.encode(t, v)) end
  function unhex(s) return (s:gsub("%s", ""):gsub("..", function(h) return string.char(tonumber(h, 16)) end)) end
  function exact(v) return type(v) == "number" and string.format("%.0f", v) or v end
  function err(f, ...) local ok, e = pcall(f, ...) assert(not ok, "no error raised") return e end
)lua";

// Binary mode keeps the descriptor bytes unchanged. A file that cannot be opened yields an empty
// string, which still parses as an empty descriptor set, so a wrong path shows up later as a
// message type that is not found.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class PbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L_ = luaL_newstate();
    luaL_openlibs(L_);
    luaopen_pb(L_);
    // Clears what luaopen_pb returned, so that each helper below starts and ends with an empty
    // stack.
    lua_settop(L_, 0);
    lua_pushstring(L_, PBTEST_DESC);
    // Passing the path as a Lua value, not splicing it into source text, means that quotes and
    // backslashes in it need no escaping.
    lua_setglobal(L_, "DESC");
    ASSERT_EQ(Run(kPrelude), "");
    ASSERT_EQ(Run("assert(pb.loadfile(DESC))"), "");
  }
  void TearDown() override { lua_close(L_); }

  // Runs a chunk; "" on success, else the error text.
  std::string Run(const std::string& code) {
    std::string result;
    // The || skips the call when the chunk does not compile. Either failure leaves one message on
    // the stack, popped below, and success leaves nothing because no results are requested.
    if (luaL_loadstring(L_, code.c_str()) != 0 || lua_pcall(L_, 0, 0, 0) != 0) {
      result = lua_tostring(L_, -1);
      lua_pop(L_, 1);
    }
    return result;
  }
  // Evaluates one expression to a string; an error comes back as "error: <text>".
  std::string Eval(const std::string& expr) {
    std::string result;
    // tostring uses only its first argument, so an expression with several results is judged by
    // the first: a load that returns false and a message evaluates to "false". The result is then
    // read as a C string and would stop at a zero byte, so binary data has to go through pb.tohex
    // first.
    if (luaL_loadstring(L_, ("return tostring(" + expr + ")").c_str()) != 0 || lua_pcall(L_, 0, 1, 0) != 0) {
      result = std::string("error: ") + lua_tostring(L_, -1);
    } else {
      result = lua_tostring(L_, -1);
    }
    lua_pop(L_, 1);
    return result;
  }

  lua_State* L_ = nullptr;
};

// Must format exactly as pb.tohex does, upper-case pairs with single spaces, because the two
// outputs are compared as text. The loop variable is unsigned so that a byte such as 0xAB splits
// into the indexes 10 and 11; a negative char would index outside the digit table.
std::string Hex(const std::string& bytes) {
  static const char d[] = "0123456789ABCDEF";
  std::string s;
  for (unsigned char c : bytes) {
    if (!s.empty()) s += ' ';
    s += d[c >> 4];
    s += d[c & 15];
  }
  return s;
}

TEST_F(PbTest, EncodesTheCatalogueExamples) {
  struct Case {
    const char* type;
    const char* table;
    const char* hex;
  };
  // A key is tag * 8 + wire type in varint form, so tag 19 as a varint is 152, written 98 01.
  // Members go out in tag order, whatever order the table or the schema lists them in: mission_id
  // has tag 1 and comes first. In the last case the nested lengths add up from inside: position is
  // 15 bytes, the point 2 + 15 + 5 = 22 (16 hex), and road 2 + 2 + 22 = 26 (1A hex).
  const Case cases[] = {
      {"pbtest.changeWeapon", "{gunType = 3}", "08 03"},
      {"pbtest.getPlayerInfo", "{userId = 300}", "08 AC 02"},
      {"pbtest.getAliveFish", "{fishId = -1}", "08 FF FF FF FF FF FF FF FF FF 01"},
      {"pbtest.playerFire", "{angle = 1.5}", "08 00 10 00 18 00 25 00 00 C0 3F"},
      {"pbtest.changeHeadUrl", "{headUrl = 'abc'}", "0A 03 61 62 63"},
      {"pbtest.logAgain", "{inRoom = true}", "08 01"},
      {"pbtest.leaveRoom", "{roomId = 7}", "10 07"},
      {"pbtest.getMissionReward", "{mission_type = 5, mission_id = 9}", "08 09 10 05"},
      {"pbtest.heartbead", "{}", ""},
      {".pbtest.heartbead", "{unrelated = 1}", ""},
      {"pbtest.GetKilledFishIdsIM", "{fishIds = {1, 2}}", "08 01 08 02"},
      {"pbtest.GetKilledFishIdsIM", "{fishIds = {}}", ""},
      // Optional members at their default stay off the wire, declared defaults included.
      {"pbtest.allTypes", "{i32 = 0, s = '', b = false, fl = 0, seven = 7, hello = 'hi'}", ""},
      {"pbtest.allTypes", "{seven = 0, hello = ''}", "98 01 00 A2 01 00"},
      // A oneof member is written whenever set.
      {"pbtest.allTypes", "{pick_number = 0}", "A8 01 00"},
      // Required members the table lacks are zero-filled, records recursively.
      {"pbtest.roomInfo", "{}", "08 00 12 00 18 00 42 02 08 00"},
      {"pbtest.roomInfo", "{bonus = {}, message = 'ok', road = {points = {{}}}}",
       "08 00 12 02 6F 6B 18 00 32 04 08 00 12 00 42 1A 08 00 12 16 0A 0F 0D 00 00 00 00 15 00 00 00 00 1D 00 00 00 00"
       " 15 00 00 00 00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(std::string("hex('") + c.type + "', " + c.table + ")"), c.hex) << c.type << " " << c.table;
  }
}

// The test schema as libprotobuf sees it, for dynamic records.
struct LibprotobufSchema {
  // Declaration order matters here: the pool keeps a pointer to db and the factory one to the
  // pool, so each must be built after, and destroyed before, the one it refers to.
  gp::SimpleDescriptorDatabase db;
  gp::DescriptorPool pool{&db};
  gp::DynamicMessageFactory factory{&pool};

  LibprotobufSchema() {
    gp::FileDescriptorSet set;
    // EXPECT and not ASSERT, because the fatal form returns from the enclosing function in a way a
    // constructor does not allow.
    EXPECT_TRUE(set.ParseFromString(ReadFile(PBTEST_DESC)));
    // Add stores a copy, so the local set may go away. The pool looks files up in db on demand,
    // which is why filling it after the pool is constructed works and the order of the files does
    // not matter.
    for (const auto& f : set.file()) db.Add(f);
  }
};

// Where the rules agree with plain proto2 (every required member given, optional ones away from their
// default), the bytes must be libprotobuf's own.
TEST_F(PbTest, MatchesLibprotobufSerialization) {
  // Has to outlive every message made from its factory; the messages below live for one loop pass
  // only.
  LibprotobufSchema lib;
  gp::DescriptorPool& pool = lib.pool;
  gp::DynamicMessageFactory& factory = lib.factory;

  // Owning strings, since some texts are assembled at run time around long runs of one character.
  struct Case {
    std::string type;
    std::string table;
    std::string text;
  };
  // Each case states one record twice, as a Lua table and as protobuf text. Byte escapes differ
  // between the two: Lua reads \228 as decimal and text format reads \344 as octal, and both mean
  // the byte E4. Integers a double cannot hold, such as -9007199254740993, which is -(2^53 + 1),
  // have to be given as "#" strings or they would be rounded before pb sees them.
  const Case cases[] = {
      // Bodies of 128 bytes and more take a longer length prefix, nested ones too.
      {"pbtest.roomInfo",
       "{result = 1, message = '', roomId = 0, title = string.rep('x', 300), road = {roadId = 1},"
       " bonus = {item_type = 1, item_num = string.rep('y', 200)}}",
       "result: 1 message: \"\" roomId: 0 title: \"" + std::string(300, 'x') + "\" bonus { item_type: 1 item_num: \"" +
           std::string(200, 'y') + "\" } road { roadId: 1 }"},
      {"pbtest.allTypes",
       "{i32 = -5, i64 = '#-9007199254740993', u32 = 4294967295, u64 = '#18446744073709551615', s32 = -3,"
       " s64 = '#-9223372036854775808', f32 = 7, f64 = 2^53, sf32 = -7, sf64 = -9, fl = 0.25, db = -1e300,"
       " b = true, s = '\\228\\189\\160', by = '\\0\\255', colour = 'BLUE', colours = {1, 2, 3},"
       " s64s = {-1, '#9223372036854775807'}, seven = 8, hello = 'x', pick_text = 't', far = 1}",
       "i32: -5 i64: -9007199254740993 u32: 4294967295 u64: 18446744073709551615 s32: -3"
       " s64: -9223372036854775808 f32: 7 f64: 9007199254740992 sf32: -7 sf64: -9 fl: 0.25 db: -1e300"
       " b: true s: \"\\344\\275\\240\" by: \"\\000\\377\" colour: BLUE colours: [RED, GREEN, BLUE]"
       " s64s: [-1, 9223372036854775807] seven: 8 hello: \"x\" pick_text: \"t\" far: 1"},
      {"pbtest.roomInfo",
       "{result = 1, message = 'm', roomId = 2^40, level = 3, title = 't', bonus = {item_type = 1, item_num = '9'},"
       " rewards = {{item_type = 2, item_num = ''}, {item_type = -3, item_num = 'x'}}, tips = {'a', ''},"
       " road = {roadId = 4, points = {{position = {x = 1, y = -2, z = 0.5}, timeSpan = 0.125}}}, gold = -1}",
       "result: 1 message: \"m\" roomId: 1099511627776 level: 3 title: \"t\" bonus { item_type: 1 item_num: \"9\" }"
       " rewards { item_type: 2 item_num: \"\" } rewards { item_type: -3 item_num: \"x\" } tips: \"a\" tips: \"\""
       " road { roadId: 4 points { position { x: 1 y: -2 z: 0.5 } timeSpan: 0.125 } } gold: -1"},
      {"pbtest.node", "{child = {child = {value = 5}}}", "child { child { value: 5 } }"},
  };
  for (const Case& c : cases) {
    const gp::Descriptor* d = pool.FindMessageTypeByName(c.type);
    ASSERT_NE(d, nullptr) << c.type;
    // New hands over ownership, so the unique_ptr frees the message on every path, including an
    // early return from an ASSERT.
    std::unique_ptr<gp::Message> msg(factory.GetPrototype(d)->New());
    ASSERT_TRUE(gp::TextFormat::ParseFromString(c.text, msg.get())) << c.text;
    std::string bytes;
    // The partial form skips the check for required members, which loses nothing: TextFormat has
    // already refused a text that lacks one.
    ASSERT_TRUE(msg->SerializePartialToString(&bytes));
    EXPECT_EQ(Eval("hex('" + c.type + "', " + c.table + ")"), Hex(bytes)) << c.type;
    // And libprotobuf's bytes decode back to the same encoding.
    lua_pushlstring(L_, bytes.data(), bytes.size());
    // The bytes travel through a global, pushed with their length, because they may hold zeros
    // that would cut short any C string.
    lua_setglobal(L_, "BYTES");
    // Decoding fills absent optional members with their defaults, and encoding drops them again,
    // so the round trip can be byte-exact. An absent oneof member has to decode as nil for this to
    // hold, since encoding would write any value it found there.
    EXPECT_EQ(Eval("pb.tohex(pb.encode('" + c.type + "', pb.decode('" + c.type + "', BYTES)))"),
              Hex(bytes))
        << c.type;
  }
}

// Integer members read the way libprotobuf reads them: up to ten bytes per number, the bits beyond
// 64 dropped, and a number wider than its member cut to the member's width (a protobuf peer's
// message must not fail over one member). An eleventh byte stays malformed.
TEST_F(PbTest, ReadsOversizedNumbersAsLibprotobufDoes) {
  // No expected values are listed in the cases. libprotobuf parses the same bytes first, and its
  // reading of the named member is the answer pb must give.
  LibprotobufSchema lib;
  struct Case {
    const char* type;
    const char* member;
    const char* hex;
  };
  // The width cut comes before the zigzag step: 83 80 80 80 30 is 3 + 3 * 2^32, cut to 3, which
  // unfolds to -2, while unfolding first would give another number. The fishIds case mixes a
  // packed run of seven bytes, holding 5, 127 and 1, with a single entry of 33 one-bits that is
  // cut to -1, so it reads 5,127,1,-1.
  const Case cases[] = {
      {"pbtest.allTypes", "i32", "08 85 80 80 80 10"},                    // 2^32 + 5
      {"pbtest.allTypes", "i32", "08 80 80 80 80 08"},                    // 2^31
      {"pbtest.allTypes", "i32", "08 FF FF FF FF 7F"},                    // 2^35 - 1
      {"pbtest.allTypes", "i32", "08 FF FF FF FF FF FF FF FF FF 7F"},     // tenth byte above 1
      {"pbtest.allTypes", "i32", "08 85 80 80 80 80 80 80 80 80 02"},     // only bit 64 beyond 5
      {"pbtest.allTypes", "u32", "18 87 80 80 80 10"},
      {"pbtest.allTypes", "u32", "18 FF FF FF FF FF FF FF FF FF 01"},
      {"pbtest.allTypes", "s32", "28 FF FF FF FF 7F"},
      {"pbtest.allTypes", "s32", "28 83 80 80 80 30"},
      {"pbtest.allTypes", "i64", "10 FF FF FF FF FF FF FF FF FF 7F"},
      {"pbtest.allTypes", "i64", "10 80 80 80 80 80 80 80 80 80 03"},
      {"pbtest.allTypes", "u64", "20 FF FF FF FF FF FF FF FF FF 7E"},
      {"pbtest.allTypes", "s64", "30 FE FF FF FF FF FF FF FF FF 7F"},
      {"pbtest.allTypes", "b", "68 80 80 80 80 10"},
      {"pbtest.allTypes", "b", "68 80 80 80 80 80 80 80 80 80 02"},       // nothing left below bit 64
      {"pbtest.allTypes", "colour", "80 01 82 80 80 80 10"},              // GREEN + 2^32
      {"pbtest.changeWeapon", "gunType", "08 80 80 80 80 80 01"},
      {"pbtest.GetKilledFishIdsIM", "fishIds", "0A 07 85 80 80 80 10 7F 01 08 FF FF FF FF 1F"},
      {"pbtest.allTypes", "i32", "08 FF FF FF FF FF FF FF FF FF FF 01"},  // eleven bytes
      {"pbtest.allTypes", "u64", "20 80 80 80 80 80 80 80 80 80 80 00"},
      {"pbtest.allTypes", "colours", "8A 01 0B FF FF FF FF FF FF FF FF FF FF 01"},
  };
  for (const Case& c : cases) {
    std::string bytes;
    // Steps over two digits and a space, but over the digits alone at the last pair, so that h
    // lands on the terminator and not beyond it. The strings must therefore hold two-digit bytes
    // with single spaces between them.
    for (const char* h = c.hex; *h; h += h[2] ? 3 : 2)
      bytes.push_back(static_cast<char>(std::stoi(std::string(h, 2), nullptr, 16)));
    const gp::Descriptor* d = lib.pool.FindMessageTypeByName(c.type);
    ASSERT_NE(d, nullptr) << c.type;
    std::unique_ptr<gp::Message> msg(lib.factory.GetPrototype(d)->New());
    // Stays as it is when libprotobuf rejects the bytes; the Lua side below returns the same word
    // when pb.decode raises, so agreement on failure is tested too.
    std::string expected = "error";
    // Partial parsing is needed because a case carries just one member, and a missing required one
    // would otherwise count as a failed parse.
    if (msg->ParsePartialFromString(bytes)) {
      const gp::FieldDescriptor* f = d->FindFieldByName(c.member);
      const gp::Reflection* r = msg->GetReflection();
      expected.clear();
      // A singular member is always read once, even when it is not on the wire; reflection then
      // returns its default.
      const int n = f->is_repeated() ? r->FieldSize(*msg, f) : 1;
      for (int i = 0; i < n; ++i) {
        const bool rep = f->is_repeated();
        if (i) expected += ",";
        switch (f->cpp_type()) {
          // Reflection has separate getters for repeated members, and using the wrong kind is a
          // fatal error. The lists in the cases are int32 and enum, so only those two branches
          // choose between the kinds; a list of another type needs the same choice added to its
          // branch.
          case gp::FieldDescriptor::CPPTYPE_INT32:
            expected += std::to_string(rep ? r->GetRepeatedInt32(*msg, f, i) : r->GetInt32(*msg, f));
            break;
          case gp::FieldDescriptor::CPPTYPE_UINT32: expected += std::to_string(r->GetUInt32(*msg, f)); break;
          case gp::FieldDescriptor::CPPTYPE_INT64: expected += std::to_string(r->GetInt64(*msg, f)); break;
          case gp::FieldDescriptor::CPPTYPE_UINT64: expected += std::to_string(r->GetUInt64(*msg, f)); break;
          case gp::FieldDescriptor::CPPTYPE_BOOL: expected += r->GetBool(*msg, f) ? "true" : "false"; break;
          case gp::FieldDescriptor::CPPTYPE_ENUM:
            expected += std::to_string(rep ? r->GetRepeatedEnumValue(*msg, f, i) : r->GetEnumValue(*msg, f));
            break;
          default: FAIL() << c.member;
        }
      }
    }
    lua_pushlstring(L_, bytes.data(), bytes.size());
    lua_setglobal(L_, "BYTES");
    // The helper s brings both number forms to plain digits: a "#" string loses its mark and a Lua
    // number is printed by exact. That matches std::to_string on the C++ side, and booleans pass
    // through to become true or false. Lists are joined with commas, as in expected.
    const std::string got = Eval(std::string("(function() local ok, t = pcall(pb.decode, '") + c.type +
                                 "', BYTES) if not ok then return 'error' end"
                                 " local function s(v) return type(v) == 'string' and (v:gsub('^#', '')) or exact(v) end"
                                 " local v = t['" + c.member + "'] if type(v) ~= 'table' then return s(v) end"
                                 " local out = {} for i, e in ipairs(v) do out[i] = s(e) end return table.concat(out, ',')"
                                 " end)()");
    EXPECT_EQ(got, expected) << c.type << "." << c.member << " " << c.hex;
  }
  // The loop compares only the word "error", so the message and the member path for an eleven-byte
  // number are checked here.
  EXPECT_NE(Eval("err(pb.decode, 'pbtest.allTypes', unhex('08 FF FF FF FF FF FF FF FF FF FF 01'))")
                .find("pbtest.allTypes.i32: truncated or malformed input"),
            std::string::npos);
}

TEST_F(PbTest, DecodesValuesAndDefaults) {
  // When nothing is missing, the second result is nil and not an empty table. Both sides of the
  // precision limit appear: 2^53 comes back as a number and 2^53 + 1 as a "#" string. Absent
  // records and oneof members read as nil, absent lists as empty tables, and other absent members
  // as their declared or natural default. An absent optional record such as bonus is not reported,
  // whereas the required road is.
  EXPECT_EQ(Run(R"lua(
    local t, missing = pb.decode("pbtest.allTypes", pb.encode("pbtest.allTypes",
        {i32 = -1, i64 = 2^53, u64 = '#9007199254740993', s64 = '#-9007199254740993', fl = 1.5, b = true,
         colours = {3, 1}, s64s = {-2}}))
    assert(missing == nil)
    assert(t.i32 == -1 and t.i64 == 2^53 and t.u64 == "#9007199254740993" and t.s64 == "#-9007199254740993")
    assert(t.fl == 1.5 and t.b == true and t.colours[1] == 3 and t.colours[2] == 1 and #t.colours == 2)
    assert(t.s64s[1] == -2)
    -- absent members read as their defaults
    assert(t.u32 == 0 and t.s == "" and t.by == "" and t.db == 0 and t.seven == 7 and t.hello == "hi")
    assert(t.colour == 1 and t.pick_number == nil and t.pick_text == nil and t.far == 0)

    local r, missing = pb.decode("pbtest.roomInfo", "")
    assert(r.result == 0 and r.message == "" and r.roomId == 0 and r.level == 0 and r.title == "" and r.gold == 0)
    assert(r.bonus == nil and r.road == nil and next(r.rewards) == nil and next(r.tips) == nil)
    assert(table.concat(missing, ",") == "result,message,roomId,road", table.concat(missing, ","))
    local d = pb.defaults("pbtest.roomInfo")
    assert(d.result == 0 and d.road == nil and next(d.rewards) == nil)
    assert(pb.decode("pbtest.heartbead") ~= nil)
  )lua"),
            "");
}

TEST_F(PbTest, ReportsMissingRequiredMembersByPath) {
  // In the bytes, 3A opens a reward of two bytes and 42 opens road with 0D, that is 13: roadId
  // takes 2, the first point 9 and the empty second point 2. The first point has an empty
  // position, so x, y and z are each reported, while the second has no position at all and only
  // that name is given, with no descent into it. Indexes in the paths start at 1. The second
  // record sends road twice, first empty and then with roadId 5, so required members must be
  // checked after the merge and not per part.
  EXPECT_EQ(Run(R"lua(
    -- road.points[2] lacks both members; rewards[1] lacks item_num.
    local bytes = unhex("08 01 12 00 18 00 3A 02 08 01 42 0D 08 00 12 07 0A 00 15 00 00 00 00 12 00")
    local r, missing = pb.decode("pbtest.roomInfo", bytes)
    local m = table.concat(missing, ",")
    assert(m == "rewards[1].item_num,road.points[1].position.x,road.points[1].position.y,road.points[1].position.z,road.points[2].position,road.points[2].timeSpan", m)
    assert(r.rewards[1].item_type == 1 and r.rewards[1].item_num == "")
    assert(r.road.points[2].position == nil and r.road.points[2].timeSpan == 0)
    -- a record sent twice is merged, and what the second part brings is no longer missing
    local t, missing = pb.decode("pbtest.roomInfo", unhex("08 00 12 00 18 00 42 00 42 02 08 05"))
    assert(t.road.roadId == 5 and missing == nil, tostring(missing and table.concat(missing, ",")))
  )lua"),
            "");
}

TEST_F(PbTest, SkipsUnknownTagsAndMismatchedWireTypesAndReadsPackedLists) {
  // The wire type is the low three bits of a key: 92 03 is 402 = 50 * 8 + 2, so length-delimited.
  // A group has no length and must be skipped up to the end key with its own tag, here AB 03 to AC
  // 03. 0A 01 07 is i32 sent as bytes, and 70 03 is s sent as a varint; both are passed over and
  // the members keep their defaults. In the list, 0A 03 packs three ids and 08 04 adds a fourth on
  // its own.
  EXPECT_EQ(Run(R"lua(
    -- tag 99 varint, tag 50 bytes, tag 51 fixed64, tag 52 fixed32, tag 53 group, then i32 as bytes,
    -- then s (a string) as a varint, then the real b
    local bytes = unhex("98 06 05 92 03 02 AA BB 99 03 01 02 03 04 05 06 07 08 A5 03 01 02 03 04"
                     .. " AB 03 08 01 AC 03 0A 01 07 70 03 68 01")
    local t = pb.decode("pbtest.allTypes", bytes)
    assert(t.i32 == 0 and t.s == "" and t.b == true)
    local ids = pb.decode("pbtest.GetKilledFishIdsIM", unhex("0A 03 01 02 03 08 04")).fishIds
    assert(#ids == 4 and ids[1] == 1 and ids[3] == 3 and ids[4] == 4)
    -- a later scalar wins; roomId under tag 1 is not roomId
    assert(pb.decode("pbtest.changeWeapon", unhex("08 01 08 02")).gunType == 2)
    local l, missing = pb.decode("pbtest.leaveRoom", unhex("08 07"))
    assert(l.roomId == 0 and missing[1] == "roomId")
  )lua"),
            "");
}

TEST_F(PbTest, SixtyFourBitValuesBeyondDoublePrecisionTravelAsHashStrings) {
  struct Case {
    const char* value;    // Lua expression given to i64
    const char* decoded;  // tostring of what decodes
  };
  // The decoded form depends on the value, not on how it was given: '#42' returns as a plain 42,
  // and 2^62 returns as a "#" string although a double holds it exactly. Magnitudes up to and
  // including 2^53 are numbers.
  const Case cases[] = {
      {"2^31", "2147483648"},
      {"2^53 - 1", "9007199254740991"},
      {"2^53", "9007199254740992"},
      {"-2^53", "-9007199254740992"},
      {"'#9007199254740993'", "#9007199254740993"},
      {"'#-9007199254740993'", "#-9007199254740993"},
      {"'#9223372036854775807'", "#9223372036854775807"},
      {"'#-9223372036854775808'", "#-9223372036854775808"},
      {"'#42'", "42"},
      {"2^62", "#4611686018427387904"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Eval(std::string("exact(pb.decode('pbtest.allTypes', pb.encode('pbtest.allTypes', {i64 = ") + c.value +
                   "})).i64)"),
              c.decoded)
        << c.value;
  }
}

TEST_F(PbTest, BadValuesRaiseErrorsNamingTheMemberButNotTheValue) {
  struct Case {
    const char* call;
    const char* message;
  };
  // 31337 stands for bad input in these calls, so that the loop can look for it in the messages.
  // Errors inside a nested record name the inner type, pbtest.rewardInfo, and not the path from
  // the root. A body running past the end is charged to the outer member, as for 32 05 08, while a
  // complete body with a cut number inside, 32 01 08, is charged to item_type. Among the malformed
  // keys, 0F is tag 1 with wire type 7, 00 is tag 0, and 0C ends a group that was never opened.
  const Case cases[] = {
      {"pb.encode('pbtest.changeWeapon', {gunType = '31337'})", "pb.encode: pbtest.changeWeapon.gunType: number expected"},
      {"pb.encode('pbtest.changeWeapon', {gunType = 31337.5})", "pbtest.changeWeapon.gunType: integer expected"},
      {"pb.encode('pbtest.changeWeapon', {gunType = 0/0})", "pbtest.changeWeapon.gunType: integer expected"},
      {"pb.encode('pbtest.changeWeapon', {gunType = 2^31})", "pbtest.changeWeapon.gunType: value out of range"},
      {"pb.encode('pbtest.changeWeapon', {gunType = -2^31 - 1})", "pbtest.changeWeapon.gunType: value out of range"},
      {"pb.encode('pbtest.changeHeadUrl', {headUrl = 31337})", "pbtest.changeHeadUrl.headUrl: string expected"},
      {"pb.encode('pbtest.logAgain', {inRoom = 1})", "pbtest.logAgain.inRoom: boolean expected"},
      {"pb.encode('pbtest.allTypes', {u32 = -1})", "pbtest.allTypes.u32: value out of range"},
      {"pb.encode('pbtest.allTypes', {u64 = '#-1'})", "pbtest.allTypes.u64: \"#\" and a decimal integer expected"},
      {"pb.encode('pbtest.allTypes', {i64 = 2^63})", "pbtest.allTypes.i64: value out of range"},
      {"pb.encode('pbtest.allTypes', {i64 = '#9223372036854775808'})", "pbtest.allTypes.i64: value out of range"},
      {"pb.encode('pbtest.allTypes', {i64 = '31337'})", "pbtest.allTypes.i64: \"#\" and a decimal integer expected"},
      {"pb.encode('pbtest.allTypes', {i64 = {}})", "pbtest.allTypes.i64: number or \"#\" string expected"},
      {"pb.encode('pbtest.allTypes', {fl = 1e39})", "pbtest.allTypes.fl: value out of range"},
      {"pb.encode('pbtest.allTypes', {colour = 'PURPLE'})", "pbtest.allTypes.colour: unknown enum name"},
      {"pb.encode('pbtest.allTypes', {colours = {1, 31337.5}})", "pbtest.allTypes.colours[2]: integer expected"},
      {"pb.encode('pbtest.roomInfo', {rewards = {{item_type = 1, item_num = 31337}}})",
       "pbtest.rewardInfo.item_num: string expected"},
      {"pb.encode('pbtest.roomInfo', {rewards = 31337})", "pbtest.roomInfo.rewards: table expected for a list"},
      {"pb.encode('pbtest.roomInfo', {bonus = 31337})", "pbtest.roomInfo.bonus: table expected"},
      {"pb.encode('pbtest.nothing', {})", "pb.encode: unknown message type \"pbtest.nothing\""},
      {"pb.decode('pbtest.nothing', '')", "pb.decode: unknown message type \"pbtest.nothing\""},
      {"pb.decode('pbtest.changeWeapon', unhex('08'))", "pb.decode: pbtest.changeWeapon.gunType: truncated"},
      {"pb.decode('pbtest.changeWeapon', unhex('08 80 80 80 80 80 80 80 80 80 80 01'))",
       "pbtest.changeWeapon.gunType: truncated or malformed input"},
      {"pb.decode('pbtest.changeHeadUrl', unhex('0A 05 61'))", "pbtest.changeHeadUrl.headUrl: truncated input"},
      {"pb.decode('pbtest.roomInfo', unhex('32 05 08'))", "pb.decode: pbtest.roomInfo.bonus: truncated input"},
      {"pb.decode('pbtest.roomInfo', unhex('32 01 08'))", "pb.decode: pbtest.rewardInfo.item_type: truncated"},
      {"pb.decode('pbtest.changeWeapon', unhex('0F 00'))", "pbtest.changeWeapon: malformed input: invalid wire type"},
      {"pb.decode('pbtest.changeWeapon', unhex('00 00'))", "pbtest.changeWeapon: malformed input: invalid tag"},
      {"pb.decode('pbtest.changeWeapon', unhex('0C'))", "pbtest.changeWeapon: malformed input: invalid wire type"},
      {"pb.decode('pbtest.changeWeapon', unhex('1B 08 01'))", "pbtest.changeWeapon: truncated input: unterminated group"},
      {"pb.decode('pbtest.changeWeapon', unhex('99 01 00'))", "pbtest.changeWeapon: truncated input"},
  };
  for (const Case& c : cases) {
    // The call is wrapped in a function so that it runs under err's pcall. If it raises nothing,
    // err fails with its own text, which holds none of the expected messages.
    const std::string e = Eval(std::string("err(function() return ") + c.call + " end)");
    EXPECT_NE(e.find(c.message), std::string::npos) << c.call << " -> " << e;
    EXPECT_EQ(e.find("31337"), std::string::npos) << c.call << " -> " << e;
  }
}

TEST_F(PbTest, NestingIsBoundedBothWays) {
  // In wrap, \10 is the key for tag 1 with a length-delimited body, and the length takes two bytes
  // from 128 up, low seven bits first. Ninety-nine wraps around an empty node make 100 records,
  // the deepest accepted input, and one more is refused. Encoding the decoded table gives the same
  // length, since the default value stays off the wire. The limit on encoding is also what ends
  // the walk through a table that contains itself, which would otherwise never finish.
  EXPECT_EQ(Run(R"lua(
    local function wrap(s)  -- s as the child of one more node
      local n = #s
      return "\10" .. (n < 128 and string.char(n) or string.char(n % 128 + 128, math.floor(n / 128))) .. s
    end
    local s = ""
    for _ = 1, 99 do s = wrap(s) end  -- 100 records deep: still read
    local d = pb.decode("pbtest.node", s)
    assert(d.child.child.value == 0)
    local e = err(pb.decode, "pbtest.node", wrap(s))
    assert(e:find("pbtest.node: nesting too deep"), e)
    assert(#pb.encode("pbtest.node", d) == #s)
    local deep = {}
    for _ = 1, 150 do deep = {child = deep} end
    e = err(pb.encode, "pbtest.node", deep)
    assert(e:find("nesting too deep"), e)
    -- a record of itself is caught as well
    local loop = {} loop.child = loop
    assert(err(pb.encode, "pbtest.node", loop):find("nesting too deep"))
  )lua"),
            "");
}

TEST_F(PbTest, SchemaLoadingAndQueries) {
  // The steps share one schema, so their order counts: the type count of 18 is taken while only
  // DESC is loaded and has to follow the test schema, and clearing comes last. A failed load
  // returns false and a message, whereas encode and option raise. pb.fields follows declaration
  // order, so mission_type with tag 2 comes before mission_id with tag 1. With enum_as_name, a
  // number without a name, here 9, stays a number; the option lasts until it is set back.
  EXPECT_EQ(Run(R"lua(
    -- bad input leaves the schema as it was
    local ok, e = pb.load("\255\255garbage")
    assert(ok == false and e:find("^pb.load: "), e)
    ok, e = pb.loadfile("/nonexistent/file.desc")
    assert(ok == false and e:find("cannot open"), e)
    assert(hex("pbtest.changeWeapon", {gunType = 3}) == "08 03")
    -- loading the same set again is fine
    assert(pb.loadfile(DESC) == true)

    local name, short, kind = pb.type(".pbtest.roomInfo")
    assert(name == "pbtest.roomInfo" and short == "roomInfo" and kind == "message")
    assert(select(3, pb.type("pbtest.Colour")) == "enum" and pb.type("pbtest.none") == nil)
    local n = 0
    for name, _, kind in pb.types() do n = n + 1 end
    assert(n == 18, n)

    local f = {pb.field("pbtest.roomInfo", "bonus")}
    assert(f[1] == "bonus" and f[2] == 6 and f[3] == "pbtest.rewardInfo" and f[4] == nil and f[5] == "optional")
    f = {pb.field("pbtest.allTypes", 19)}
    assert(f[1] == "seven" and f[3] == "int32" and f[4] == 7 and f[5] == "optional")
    assert(select(5, pb.field("pbtest.roomInfo", "tips")) == "repeated")
    assert(select(5, pb.field("pbtest.roomInfo", "result")) == "required")
    assert(pb.field("pbtest.roomInfo", "none") == nil and pb.field("pbtest.none", 1) == nil)
    local names = {}
    for name, tag in pb.fields("pbtest.getMissionReward") do names[#names + 1] = name .. "=" .. tag end
    assert(table.concat(names, " ") == "mission_type=2 mission_id=1")

    assert(pb.enum("pbtest.Colour", "GREEN") == 2 and pb.enum("pbtest.Colour", 3) == "BLUE")
    assert(pb.enum("pbtest.Colour", 9) == nil and pb.enum("pbtest.none", 1) == nil)
    pb.option("enum_as_name")
    local t = pb.decode("pbtest.allTypes", unhex("80 01 02 88 01 09"))
    assert(t.colour == "GREEN" and t.colours[1] == 9)
    pb.option("enum_as_value")
    assert(pb.decode("pbtest.allTypes", unhex("80 01 02")).colour == 2)
    assert(err(pb.option, "bogus"):find("unknown option"))

    assert(pb.tohex("") == "" and pb.tohex("\0\171\255") == "00 AB FF")

    pb.clear("pbtest.node")   -- the one file holds them all
    assert(pb.type("pbtest.roomInfo") == nil)
    assert(err(pb.encode, "pbtest.changeWeapon", {}):find("unknown message type"))
    assert(pb.loadfile(DESC))
    pb.clear()
    assert(pb.type("pbtest.roomInfo") == nil)
  )lua"),
            "");
}

TEST_F(PbTest, LoadResolvesImportsInAnyOrderAndRejectsMissingOnes) {
  // The two files are built in code so that the test controls which of them is loaded and in what
  // order; top.proto imports base.proto and uses its message as a member.
  gp::FileDescriptorProto base;
  base.set_name("base.proto");
  base.set_package("p");
  auto* m = base.add_message_type();
  m->set_name("Base");
  auto* f = m->add_field();
  f->set_name("v");
  f->set_number(1);
  f->set_label(gp::FieldDescriptorProto::LABEL_OPTIONAL);
  f->set_type(gp::FieldDescriptorProto::TYPE_INT32);

  gp::FileDescriptorProto top;
  top.set_name("top.proto");
  top.set_package("p");
  // The import is matched by file name, so this must equal the name given to base above.
  top.add_dependency("base.proto");
  m = top.add_message_type();
  m->set_name("Top");
  f = m->add_field();
  f->set_name("base");
  f->set_number(1);
  f->set_label(gp::FieldDescriptorProto::LABEL_OPTIONAL);
  f->set_type(gp::FieldDescriptorProto::TYPE_MESSAGE);
  // The leading dot marks a full name from the root, so it is not searched for relative to the
  // enclosing scopes.
  f->set_type_name(".p.Base");

  gp::FileDescriptorSet only_top, both;
  *only_top.add_file() = top;
  *both.add_file() = top;  // importer first
  *both.add_file() = base;
  // The set that must fail goes first, while base.proto is still unknown to the state; after the
  // complete set has loaded, the import would no longer be missing in the same way. SET keeps the
  // bytes of the last pass, the complete set, for the check after the loop.
  for (auto [set, ok] : {std::pair{&only_top, false}, std::pair{&both, true}}) {
    std::string bytes = set->SerializeAsString();
    lua_pushlstring(L_, bytes.data(), bytes.size());
    lua_setglobal(L_, "SET");
    EXPECT_EQ(Eval("pb.load(SET)"), ok ? "true" : "false");
  }
  // The outer key 0A holds a body of two bytes, 08 01, so the member type was resolved to the
  // imported message even though its file came second in the set.
  EXPECT_EQ(Eval("hex('p.Top', {base = {v = 1}})"), "0A 02 08 01");
  EXPECT_EQ(Eval("hex('pbtest.changeWeapon', {gunType = 1})"), "08 01");  // earlier files stay
  // select('#') counts the results: a successful load, here a repeated one, returns true alone,
  // with no second value.
  EXPECT_EQ(Eval("select('#', pb.load(SET))"), "1");
  // Dropping the imported file drops its importer too, and nothing else.
  EXPECT_EQ(Run("pb.clear('base.proto') assert(pb.type('p.Top') == nil and pb.type('pbtest.node'))"), "");
}

}  // namespace
