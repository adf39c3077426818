// The cipher, conversion and byte helpers as scripts see them.
#include <gtest/gtest.h>

#include "engine/lua/bind.h"
#include "engine/lua/reflection.h"
#include "engine/lua/vm.h"
#include "framework/helpers/helpers_lua.h"
#include "framework/util/util_device.h"
#include "framework/util/util_lua.h"
#include "framework/util/util_services_lua.h"
#include "tests/framework/util/cipher_fixture.h"

using namespace framework;

namespace {

// The VM is a member of this struct, so it is destroyed before the base fixture's members, and
// script-held objects go first.
struct ServicesLua : framework::testing::CipherFixture {
  engine::lua::LuaVm vm;
  void SetUp() override {
    // gtest calls only the most derived SetUp, so without this call the base fixture's preparation
    // would be skipped.
    CipherFixture::SetUp();
    engine::lua::Registry r(&vm);
    // An empty module name makes the names global: scripts write Encryption.AESDecryption with no
    // prefix, while the functions registered below are reached through Skelvarn.
    r.Module("", [](engine::lua::Registry& m) { RegisterEncryptionLua(m); });
    r.Module("Skelvarn", [](engine::lua::Registry& m) {
      RegisterUtilFilesLua(m);
      RegisterUtilServicesLua(m);
      RegisterCryptoPrefsLua(m);
      RegisterByteBufferLua(m);
      DeclarePropertiesTypes(m);
    });
    engine::lua::RegisterReflection(r);
  }
  // The tostring wrapper makes every result a string, so the unchecked dereference holds and nil
  // or true compare as "nil" and "true".
  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return res.empty() ? "" : *res[0].get_if<std::string>();
  }
};

// Each row runs one script expression and compares its text. In the ByteBuffer row, integers and
// length prefixes come out low byte first (WriteInt(1) gives 01000000, 'ab' gives 0200 6162),
// while floats and doubles come out high byte first (1 gives 3f800000). The Lua escape \170 is
// decimal, hence the final aa.
TEST_F(ServicesLua, VectorsFromScripts) {
  struct Case {
    std::string expr, want;
  } cases[] = {
      {"Skelvarn.Util.GetMd5('abc')", "900150983cd24fb0d6963f7d28e17f72"},
      {"Skelvarn.Util.Base64Encode('foo')", "Zm9v"},
      {"Skelvarn.Util.Base64Decode('utf-8', 'Zm9v')", "foo"},
      {"Skelvarn.Util.AesEncrypt('hello', 'secret')", "m1wkIxZJuwBtmMf++qoyem=="},
      {"Skelvarn.Util.AesDecrypt('hXL6GvNwISfnhABPr3FofA==', nil)", "hello"},
      {"Skelvarn.Util.AesEncrypt(nil, 'k')", "nil"},
      {"Skelvarn.Util.ToHexStrFromByte('hello', 'secret')", "9B96A59326A60EEB24E76BAB27273ADA"},
      {"Skelvarn.Util.toUnicode('A')", "0041"},
      {"Skelvarn.Util.Uid('a_b_c')", "c"},
      {"Skelvarn.Util.Int(2.5)", "2"},
      {"Skelvarn.Util.IsNullOrEmpty(nil)", "true"},
      {"Cs.AES.AESEncrypt('hello', 'password')", "D87LZDHRIo2GaI5FUH17Bh=="},
      {"Cs.AES.AESDecrypt('D87LZDHRIo2GaI5FUH17Bh==', 'password')", "hello"},
      {"Skelvarn.Util.GetMacAddress()", "a59fcb5e88260ad43a8ab4ceca2a6d4b"},
      {"Skelvarn.Util.GetMacAddress('0123456789abcdeZZ')", "a59fcb5e88260ad43a8ab4ceca2a6d4b"},
      // Bytes that are no UTF-8 text: the input comes back.
      {"Skelvarn.Util.Base64Decode('gqYu/d2OGU3xFObBSpHZzw==')", "gqYu/d2OGU3xFObBSpHZzw=="},
      {"hex((function() local b = Skelvarn.ByteBuffer.New() b:WriteInt(1) b:WriteFloat(1) b:WriteString('ab')"
       " b:WriteShort(0x1234) b:WriteDouble(1) b:WriteBytes('\\170') return b:ToBytes() end)())",
       "010000003f80000002006162" "34123ff0000000000000" "01000000aa"},
      {"(function() Skelvarn.Util.SaveFileByXXTea(D .. 'v.txt', 'hello')"
       " return hex(Skelvarn.Util.ReadBytes(D .. 'v.txt')) end)()",
       "456e6372797074585800cccc0c0000003c9783af8c4927fb8866933e"},
  };
  // The facts are shared by the whole process, so a copy is kept and put back after the rows. Both
  // GetMacAddress rows expect one digest although the passed text agrees with the identifier set
  // here only in its first 15 characters.
  DeviceFacts saved = DeviceFacts::Current();
  DeviceFacts::Current().deviceModel = "Phone 7a";
  DeviceFacts::Current().graphicsDeviceName = "GraphicX 7300";
  DeviceFacts::Current().deviceUniqueIdentifier = "0123456789abcdef0123456789abcdef";
  vm.SetGlobal("D", engine::lua::Value(d));
  // gsub also returns a match count; the outer parentheses drop it, so hex yields just the string.
  vm.DoString("function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end");
  // EXPECT_EQ does not leave the test on a mismatch, so later rows and the restore below still
  // run.
  for (auto& t : cases) EXPECT_EQ(Eval(t.expr), t.want) << t.expr;
  DeviceFacts::Current() = saved;
}

// Missing keys differ by type here: the string read gives "" (the empty slot between two bars),
// and the integer read gives the default passed in, 7.
TEST_F(ServicesLua, CryptoPrefsRoundTripAndEncryptionMessage) {
  vm.DoString(R"(
    local P = Skelvarn.CryptoPrefs
    P.SetString('effectIsOpen', '1')
    P.SetInt('n', 5)
    P.SetFloat('f', 0.5)
    got = P.GetString('effectIsOpen') .. '|' .. P.GetInt('n') .. '|' .. P.GetFloat('f') .. '|' ..
          P.GetString('missing') .. '|' .. P.GetInt('missing', 7) .. '|' .. tostring(P.HasKey('n'))
    Encryption.AESDecryption(
      'zoaEQaFHgxMnEncKey0123456789abcdefghijklmnopj2nasd+OOIvhO0nWHjxMV9HWEqtHT6E=',
      function(text) message = text end)
  )");
  EXPECT_EQ(Eval("got"), "1|5|0.5||7|true");
  // The store holds a scrambled key and value, both fixed for a given input. That repeatability is
  // what lets a later read or HasKey find the entry.
  EXPECT_EQ(store.GetString("9ea88a0d10969809dbc7e4683f1d8573"), "BzC+TB/So7aeXG1aQLb2vw==");
  EXPECT_EQ(Eval("message"), "hello world, 32 bytes long text!");
  // A cipher text of the wrong length is an error and the callback is not called.
  EXPECT_THROW(vm.DoString("Encryption.AESDecryptionByKey('EncKey0123456789abcdefghijklmnop', 'AAAA', "
                           "function() called = true end)"),
               engine::lua::LuaError);
  // The callback would have set this global; one that was never assigned prints as "nil".
  EXPECT_EQ(Eval("called"), "nil");
}

// The buffer carries no type marks, so the reads must follow the order of the writes exactly.
// 0x1234 comes back as 4660 and -2 keeps its sign.
TEST_F(ServicesLua, XXTeaFilesAndByteBuffer) {
  vm.DoString("Skelvarn.Util.SaveFileByXXTea('" + d + "x/f.txt', 'hello')");
  EXPECT_EQ(Eval("Skelvarn.Util.LoadFileByXXTea('" + d + "x/f.txt')"), "hello");
  vm.DoString(R"(
    local w = Skelvarn.ByteBuffer.New()
    w:WriteByte(7) w:WriteShort(0x1234) w:WriteInt(-2) w:WriteLong(1234567890123)
    w:WriteFloat(1.5) w:WriteDouble(-0.25) w:WriteString('ab') w:WriteBytes('\0\1')
    local bytes = w:ToBytes()
    local r = Skelvarn.ByteBuffer.New(bytes)
    read = table.concat({r:ReadByte(), r:ReadShort(), r:ReadInt(), r:ReadLong(), r:ReadFloat(),
                         r:ReadDouble(), r:ReadString(), #r:ReadBytes()}, ',')
    ok, err = pcall(function() return r:ReadByte() end)
  )");
  EXPECT_EQ(Eval("read"), "7,4660,-2,1234567890123,1.5,-0.25,ab,2");
  EXPECT_EQ(Eval("ok"), "false");
  // Checking the message shows that pcall caught the exhausted buffer and not some other script
  // error.
  EXPECT_NE(Eval("err").find("read past the end"), std::string::npos);
}

// Of the five property lines three survive: the first a wins over the second, x is split at its
// first "=" into "y=z", an empty key is accepted, and "none" has no "=" and is dropped. The line
// reader turns a written \t into a tab, skips the blank line, drops an unknown escape whole (a\qb
// gives ab) and returns nil at the end.
TEST_F(ServicesLua, PropertiesThroughCs) {
  vm.DoString(R"(
    local p = Cs.Skelvarn_Properties()
    p:Read('a=1\na=2\r\nx=y=z\n=v\nnone')
    props = p:get_Item('a') .. ' ' .. p:get_Item('x') .. ' ' .. p:get_Item('') .. ' ' .. p.Count
    local l = Cs.Skelvarn_LineReader('a\\tb\r\n\r\na\\qb')
    lines = l:ReadLine() .. '|' .. l:ReadLine() .. '|' .. tostring(l:ReadLine())
  )");
  EXPECT_EQ(Eval("props"), "1 y=z v 3");
  EXPECT_EQ(Eval("lines"), "a\tb|ab|nil");
}

}  // namespace
