// The transports driven from Lua scripts as the game scripts drive them: posts reach the
// scripts' "On<name>SocketReceieveMessage" functions when they drain the queue.
#include <gtest/gtest.h>

#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "net/data_holder.h"
#include "net/net_lua.h"
#include "net/socket_helper.h"
#include "net/zel_websocket.h"
#include "tests/net/beast_ws_server.h"
#include "tests/net/net_test_util.h"

using namespace nettest;
namespace lua = engine::lua;

namespace {

// Posts wait in the host's queue until a script drains it, so the handlers run on the test's own
// thread inside the vm and leave their results in Lua globals for the checks to read.
class NetLua : public ::testing::Test {
 protected:
  void SetUp() override {
    lua::Registry r(&vm);
    net::RegisterNetLua(r);
    // The drain hands each item to the scripts' handler, as the message queue does.
    host.host->SetHandler([this](const net::PostedMessage& m) {
      // The posted name picks the global function: a client created with 'Frame' reaches
      // OnFrameSocketReceieveMessage, so each name the tests pass to New or CreateSocket needs a
      // matching function in the script below.
      vm.CallFunction("On" + m.name + "SocketReceieveMessage", m.args);
    });
    vm.DoString(R"(
      states, frames, texts, packets = {}, {}, {}, {}
      function OnStateSocketReceieveMessage(t, code) states[#states + 1] = code; owner = t.name end
      function OnFrameSocketReceieveMessage(t, op, payload) frames[#frames + 1] = payload end
      function OnWebSocketSocketReceieveMessage(ws, bytes)
        texts[#texts + 1] = ZelWebsocket.ConvertBytes2LuaByteBuffer(bytes)
      end
      function OnGameSocketReceieveMessage(main, sub, stream)
        packets[#packets + 1] = { main = main, sub = sub, text = stream:ReadString16() }
      end
      drain = SocketHelper.New()
    )");
  }
  void TearDown() override {
    // Clearing the globals after ending the clients leaves the collection below free to release
    // them while the host is still installed.
    vm.DoString("if ws then ws:Destroy() end ws = nil; if sh then sh:Closed() end sh = nil");
    vm.CollectGarbage();
  }
  // Drains from the script side until `cond` (a Lua expression) holds.
  bool Until(const std::string& cond, int ms = kPatience) {
    // Each round drains before it tests, so `cond` sees the newest posts. It must yield a real
    // boolean: a number or table, though true in Lua, would keep the wait going until time-out.
    return WaitUntil([&] {
      host.host->RunFrame();
      vm.DoString("drain:NotifyClientToReceieveData()");
      auto r = vm.DoString("return " + cond);
      return !r.empty() && r[0].is<bool>() && *r[0].get_if<bool>();
    }, ms);
  }
  std::string Str(const std::string& expr) {
    auto r = vm.DoString("return " + expr);
    return r.empty() || !r[0].is<std::string>() ? std::string("<none>") : *r[0].get_if<std::string>();
  }

  // Declared before the vm and so destroyed after it: whatever the vm releases on its way out
  // still finds the host installed.
  HostFixture host;
  lua::LuaVm vm;
};

TEST_F(NetLua, WebSocketEchoFragmentsAndServerClose) {
  BeastWsServer server;
  vm.DoString("ws = ZelWebsocket.New('ws://127.0.0.1:" + std::to_string(server.port()) +
              "/play', 'Frame', 'State', { name = 'mine' }); ws:StartConnect()");
  ASSERT_TRUE(Until("states[1] == 0"));
  EXPECT_EQ(Str("owner"), "mine");
  // 300 and 70000 bytes need the 16-bit and the 64-bit length forms of a WebSocket frame, since
  // the short form ends at 125 and the 16-bit one at 65535. The big payload cycles through all
  // byte values, zero included, so a copy that stops at a zero byte would show.
  vm.DoString(R"(
    small, big = string.rep('s', 300), {}
    for i = 1, 70000 do big[i] = string.char(i % 256) end
    big = table.concat(big)
    ws:SendBytes(small, MessageType.Binary)
    ws:SendBytes(big, 2)
    ws:SendBytes('frag', MessageType.Text)
  )");
  ASSERT_TRUE(Until("#frames == 2 and #texts == 1"));
  EXPECT_EQ(Str("tostring(frames[1] == small and frames[2] == big)"), "true");
  EXPECT_EQ(Str("texts[1]"), "abcd");
  EXPECT_EQ(Str("tostring(ws:IsConnected())"), "true");
  vm.DoString("ws:SendBytes('close:1000', MessageType.Text)");
  ASSERT_TRUE(Until("#states == 2"));
  EXPECT_EQ(Str("tostring(states[2])"), "-1");
  EXPECT_EQ(Str("tostring(ws._connState)"), "-1");
}

TEST_F(NetLua, WebSocketAnswersServerPingAndEndsASilentConnection) {
  // Set on the server's thread and read on the test's, hence atomic.
  std::atomic<bool> ponged{false};
  RawServer server([&](int fd) {
    if (!Accept(fd)) return;
    // 0x89 is a final frame with opcode 9, a ping; the loop below looks for opcode 10, a pong,
    // which has to carry the same payload.
    SendAll(fd, ServerFrame(0x89, B("are you there")));
    ClientFrame f;
    while (ReadClientFrame(fd, f))
      if (f.opcode() == 10 && f.payload == B("are you there")) ponged = true;
  });
  // The keep-alive settings go in before the connection starts. The server sends nothing after its
  // one ping, so the closing -1 has to come from the client's own timing.
  vm.DoString("ws = ZelWebsocket.New('ws://127.0.0.1:" + std::to_string(server.port()) +
              "/', 'Frame', 'State', { name = 'x' }); ws:SetKeepAliveCfg(40, 4); ws:StartConnect()");
  ASSERT_TRUE(Until("#states == 3"));
  EXPECT_EQ(Str("table.concat(states, ',')"), "0,1,-1");
  EXPECT_TRUE(ponged);
  EXPECT_EQ(Str("tostring(ws.Port) .. ws.Path .. ws.Host"), std::to_string(server.port()) + "/127.0.0.1");
}

TEST_F(NetLua, SixtyFourBitArgumentsAreCheckedIntegers) {
  struct Case {
    const char* call;
    const char* error;
  } cases[] = {
      {"s:WriteInt64(-1)", "number out of range for ulong"},
      {"s:WriteUInt64(2^64)", "number out of range for ulong"},
      {"s:WriteLong(2^63)", "number out of range for long"},
      {"s:WriteSInt64(0/0)", "number out of range for long"},
      {"s:WriteLong(-1/0)", "number out of range for long"},
      {"s:Seek(2^70, SeekOrigin.Begin)", "number out of range for long"},
      {"s.Position = -2^64", "number out of range for long"},
  };
  for (const auto& c : cases) {
    // s, ok and err are globals so that the later Str calls can read them, and pcall keeps the
    // expected error from leaving DoString.
    vm.DoString(std::string("s = DataStream.New(); ok, err = pcall(function() ") + c.call + " end)");
    EXPECT_EQ(Str("tostring(ok)"), "false") << c.call;
    EXPECT_NE(Str("tostring(err)").find(c.error), std::string::npos) << c.call << ": " << Str("tostring(err)");
    // A length of 0 shows that the refused call wrote or moved nothing.
    EXPECT_EQ(Str("tostring(s.Length)"), "0") << c.call;
  }
  // The ends of each range and a fraction (cut off toward zero) are written as they are.
  vm.DoString("s = DataStream.New(); s:WriteLong(-2^63); s:WriteInt64(2^64 - 2048); s:WriteSInt64(-1.9); "
              "b = s:ToByteArray()");
  // Little-endian results: -2^63 is seven zero bytes and 80; 2^64 - 2048, the largest double below
  // 2^64, is FFFFFFFFFFFFF800; -1.9 becomes -1, eight FF bytes. The explicit lengths keep the
  // embedded zeros.
  EXPECT_EQ(Str("b"), std::string("\0\0\0\0\0\0\0\x80", 8) + std::string("\0\xF8\xFF\xFF\xFF\xFF\xFF\xFF", 8) +
                          std::string(8, '\xFF'));
}

TEST_F(NetLua, AClientLetsGoOfTheScriptsTable) {
  struct Case {
    const char* name;
    const char* script;
  } cases[] = {
      {"destroyed while its table holds it",
       "local t = {}; t.client = ZelWebsocket.New(url, 'Frame', 'State', t); probe[t] = true; t.client:Destroy()"},
      {"dropped without Destroy",
       "local t = {}; local c = ZelWebsocket.New(url, 'Frame', 'State', t); probe[t] = true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Weak keys let the entry for t vanish once nothing else holds t, so an empty probe means the
    // client has let go. Nothing connects to the url, as StartConnect isn't called.
    vm.DoString("url = 'ws://127.0.0.1:9/x'; probe = setmetatable({}, {__mode = 'k'})");
    vm.DoString(c.script);
    // Polled because one collection may not be enough: the client may have to be finalized before
    // its table becomes garbage.
    EXPECT_TRUE(WaitUntil([&] {
      vm.DoString("drain:NotifyClientToReceieveData()");  // the posts of Destroy hold the table too
      vm.CollectGarbage();
      return Str("tostring(next(probe) == nil)") == "true";
    }));
  }
}

TEST_F(NetLua, FramedClientRoundTripAndStreams) {
  std::array<std::string, 8> id;
  std::string hex;
  for (int i = 0; i < 256; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", i);
    hex += b;
  }
  // Each text lists 00 to ff in order, so as a byte map it sends every value to itself.
  id.fill(hex);
  net::DataHolder::InstallMaps(id);
  // Echoes raw bytes, so the client must decode the very packet it framed.
  RawServer server([](int fd) {
    uint8_t buf[4096];
    for (;;) {
      pollfd pf{fd, POLLIN, 0};
      if (::poll(&pf, 1, kPatience) <= 0) return;
      ssize_t n = ::recv(fd, buf, sizeof buf, 0);
      if (n <= 0 || !SendAll(fd, buf, static_cast<size_t>(n))) return;
    }
  });
  vm.DoString("sh = SocketHelper.CreateSocket('Game'); sh:Connect('127.0.0.1', " +
              std::to_string(server.port()) + ", function() connected = true end, function() failed = true end)");
  ASSERT_TRUE(Until("connected == true"));
  vm.DoString(R"(
    local s = DataStream.New()
    s:WriteInt16(7); s:WriteInt16(9); s:WriteString16('你好')
    sh:LuaSendMessgeData(s)
  )");
  // The first two 16-bit values come back as main and sub, leaving the stream positioned at the
  // string.
  ASSERT_TRUE(Until("#packets == 1"));
  EXPECT_EQ(Str("packets[1].main .. '/' .. packets[1].sub .. '/' .. packets[1].text"), "7/9/你好");
  EXPECT_EQ(Str("tostring(failed)"), "nil");
  vm.DoString("sh:Closed()");
  EXPECT_EQ(Str("tostring(sh:isConnect())"), "false");
  // The byte stream's own face.
  EXPECT_EQ(Str(R"((function()
    local s = DataStream.New(); s:WriteInt16(4660); local b = s:ToByteArray()
    local be = DataStream.New('\18\52'); be:SetBigEndian(true)
    local f = SocketHelper.GetStreamDataFormCSharp(4)
    local ok = pcall(function() f:WriteInt32(1); f:WriteByte(1) end)
    return string.format('%02X%02X %d %d %s', b:byte(1), b:byte(2), be:ReadInt16(), f.Length, tostring(ok))
  end)())"), "3412 4660 4 false");
  // 237 is 256 minus 19, the sum of the eight bytes.
  EXPECT_EQ(Str("DataHolder.CheckCodeByte('\\7\\0\\9\\0\\1\\0\\2\\0', 0) .. ''"), "237");
}

}  // namespace

// 64-bit values beyond +-2^53 travel as "#" decimals, read and written alike; exact ones as numbers.
TEST(NetLuaStream, SignedSixtyFourBitValuesStayExact) {
  lua::LuaVm vm;
  lua::Registry r(&vm);
  net::RegisterNetLua(r);
  struct Case {
    const char* written;
    const char* read;
  } cases[] = {
      {"'#9007199254740993'", "#9007199254740993"},
      {"'#-9223372036854775808'", "#-9223372036854775808"},
      {"'#9223372036854775807'", "#9223372036854775807"},
      {"9007199254740992", "9.007199254741e+15"},
      {"-42", "-42"},
      {"'#5'", "5"},
  };
  for (auto& c : cases) {
    // Position goes back to 0 so the read starts at the value just written. 2^53 still returns as
    // a number, which tostring shortens to 14 digits, while 2^53 + 1 has no exact double and
    // returns as "#" text.
    auto res = vm.DoString(std::string("local s = DataStream.New(); s:WriteSInt64(") + c.written +
                           "); s.Position = 0; return tostring(s:ReadSInt64())");
    EXPECT_EQ(*res.at(0).get_if<std::string>(), c.read) << c.written;
  }
  // In order: one past the maximum, no "#", a trailing letter, no digits, and a plain number just
  // out of range.
  for (const char* bad : {"'#9223372036854775808'", "'12'", "'#1x'", "'#'", "2^63"}) {
    EXPECT_THROW(vm.DoString(std::string("DataStream.New():WriteSInt64(") + bad + ")"), lua::LuaError) << bad;
  }
}
