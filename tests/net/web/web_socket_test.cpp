// The second WebSocket client and WebSocketDelegate, driven from Lua against Beast peers on
// 127.0.0.1: an echo server and a server that accepts and then says nothing.
#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <atomic>
#include <thread>

#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "net/web/web_lua.h"
#include "net/web/web_services.h"
#include "net/web/web_socket.h"
#include "tests/net/beast_ws_server.h"
#include "tests/temp_dir.h"
#include "tests/web/web_peers.h"

namespace lua = engine::lua;

namespace {

// Accepts one WebSocket and then neither reads nor writes until the test ends.
class SilentPeer {
 public:
  using tcp = boost::asio::ip::tcp;
  // Port 0 lets the system pick a free port, which is read back for the URL. The accept runs on
  // its own thread, so the test can go on to open its client.
  SilentPeer() : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] {
      boost::system::error_code ec;
      acceptor_.accept(sock_, ec);
      if (ec) return;
      try {
        // The stream only refers to sock_, so when it goes out of scope the TCP connection stays
        // open, and the client sees a peer that is connected but silent.
        boost::beast::websocket::stream<tcp::socket&> s(sock_);
        s.accept();
      } catch (...) {
      }
      // Also reached after a failed handshake, since the exception is swallowed above. It is
      // atomic because the destructor reads it from the test's thread.
      accepted_ = true;
    });
  }
  ~SilentPeer() {
    boost::system::error_code ec;
    if (!accepted_) {
      tcp::socket poke(io_);
      poke.connect(acceptor_.local_endpoint(), ec);
      thread_.join();
    } else {
      thread_.join();
    }
    // Closed after the join, when the thread no longer uses the socket.
    sock_.close(ec);
  }
  int port() const { return port_; }

 private:
  // Must stay ahead of the acceptor and the socket, which are built on it and have to be destroyed
  // before it.
  boost::asio::io_context io_;
  tcp::acceptor acceptor_;
  tcp::socket sock_{io_};
  int port_ = 0;
  std::atomic<bool> accepted_{false};
  std::thread thread_;
};

// Handlers written in Lua append to the global table log, and the tests compare that log as one
// string, so both the content and the order of events are checked.
class WebSocketLua : public ::testing::Test {
 protected:
  void SetUp() override {
    services = std::make_shared<net::web::WebServices>();
    net::web::SetWebServices(services);
    lua::Registry r(&vm);
    r.Module("WebSocket", [](lua::Registry& m) { net::web::RegisterWebSocketLua(m); });
    net::web::RegisterWebSocketDelegateLua(r);
    // note joins its arguments with spaces into one entry: note('bin', 5) gives "bin 5". Counting
    // with select('#') keeps nil arguments, and the extra parentheses cut select down to a single
    // value.
    vm.DoString("log = {}; function note(...) local t = {} for i = 1, select('#', ...) do "
                "t[#t + 1] = tostring((select(i, ...))) end log[#log + 1] = table.concat(t, ' ') end");
  }
  void TearDown() override {
    // Letting go of ws and collecting it may still leave events in the main queue, so the queue is
    // drained while the VM and the services exist, and the services are cleared last.
    vm.DoString("ws = nil");
    vm.CollectGarbage();
    services->mainQueue->Drain();
    net::web::SetWebServices(nullptr);
  }
  std::string Str(const std::string& expr) {
    auto r = vm.DoString("return tostring(" + expr + ")");
    return r.empty() || !r[0].is<std::string>() ? std::string("<none>") : *r[0].get_if<std::string>();
  }
  // Drains the main queue (as the frame loop does) until the Lua condition holds.
  bool Until(const std::string& cond) {
    // Handlers run inside Drain, on the test's own thread, between evaluations of the condition.
    // As in the HTTP tests, a value that is not a boolean counts as not yet true.
    return webtest::WaitUntil([&] {
      services->mainQueue->Drain();
      auto r = vm.DoString("return " + cond);
      return !r.empty() && r[0].is<bool>() && *r[0].get_if<bool>();
    });
  }
  // Entries are separated by '|', which none of the handlers here write themselves.
  std::string Log() { return Str("table.concat(log, '|')"); }

  std::shared_ptr<net::web::WebServices> services;
  lua::LuaVm vm;
};

TEST_F(WebSocketLua, SettingsBadUrlsAndNilSockets) {
  struct Case {
    const char* make;
    const char* want;
  };
  // With just a URL the ping is on, with 5000 and 10000 as the defaults; given numbers replace
  // them. In the third case 250 and 900 are ignored because the ping is off.
  const Case cases[] = {
      {"WebSocketDelegate.CreateWebSocket('ws://127.0.0.1:9/a')", "true 5000 10000"},
      {"WebSocketDelegate.CreateWebSocket('ws://127.0.0.1:9', true, 250, 900)", "true 250 900"},
      // Ping off leaves the client's own defaults.
      {"WebSocketDelegate.CreateWebSocket('ws://127.0.0.1:9', false, 250, 900)", "false 1000 0"},
  };
  for (const auto& c : cases) {
    vm.DoString(std::string("ws = ") + c.make);
    EXPECT_EQ(Str("tostring(ws.StartPingThread) .. ' ' .. ws.PingFrequency .. ' ' .. ws.CloseAfterNoMessage"),
              c.want)
        << c.make;
    // Making a socket does not connect it, so it does not matter whether something listens on port
    // 9.
    EXPECT_EQ(Str("ws.IsOpen"), "false");
  }
  // Wrong schemes, missing hosts, and ports that are zero, above 65535 or not numbers. They raise
  // an error at creation, not later through an error event.
  for (const char* bad : {"http://127.0.0.1/", "ws://", "ws://:80/", "ws://h:99999/", "ws://h:x/", "nonsense", "wss://",
                          "wss://:443/", "wss://h:0/"})
    EXPECT_EQ(Str(std::string("pcall(WebSocketDelegate.CreateWebSocket, '") + bad + "')"), "false") << bad;
  // Every binder with a nil socket does nothing.
  EXPECT_EQ(Str("pcall(function() for _, n in ipairs({'Open', 'Message', 'Binary', 'Closed', 'Error', 'ErrorDesc'}) do "
                "WebSocketDelegate['WebSocketOn' .. n .. 'Delegate'](nil, note) end end)"),
            "true");
  EXPECT_EQ(Log(), "");
}

TEST_F(WebSocketLua, EventsReachBoundHandlersInOrder) {
  // The echo server returns text and binary as sent, and a text of the form "close:4001" makes it
  // close with that code.
  nettest::BeastWsServer server;
  // Both open handlers must run, in the order they were bound. The second sends 'hi', its echo
  // sends five bytes, and their echo ends the chain. One of the five is a zero byte, so "bin 5"
  // shows that binary data is not cut there. Handlers are bound before Open so that no event is
  // missed.
  vm.DoString("ws = WebSocketDelegate.CreateWebSocket('ws://127.0.0.1:" + std::to_string(server.port()) +
              "/x', true, 20, 5000)\n"
              "local D = WebSocketDelegate\n"
              "D.WebSocketOnOpenDelegate(ws, function(s) note('open1', s == ws, s.IsOpen) end)\n"
              "D.WebSocketOnOpenDelegate(ws, function(s) note('open2') s:Send('hi') end)\n"
              "D.WebSocketOnMessageDelegate(ws, function(s, t) note('text', t) s:SendBytes('\\1\\2\\3\\0\\5') end)\n"
              "D.WebSocketOnBinaryDelegate(ws, function(s, b) note('bin', #b) end)\n"
              "D.WebSocketOnClosedDelegate(ws, function(s, code, why) note('closed', code, why, s.IsOpen) end)\n"
              "D.WebSocketOnErrorDelegate(ws, function(s, t) note('error', t) end)\n");
  vm.DoString("ws:Open()");
  // Four entries mean open1, open2, text and bin, so the whole exchange is over before the close
  // is asked for.
  ASSERT_TRUE(Until("#log >= 4")) << Log();
  // The pings are answered, which gives a round trip.
  ASSERT_TRUE(Until("ws.Latency >= 0"));
  vm.DoString("ws:Send('close:4001')");
  ASSERT_TRUE(Until("#log >= 5")) << Log();
  // The two spaces after 4001 surround an empty close reason, and the false shows that the socket
  // no longer counts as open when its closed handler runs.
  EXPECT_EQ(Log(), "open1 true true|open2|text hi|bin 5|closed 4001  false");
}

// wss:// against a TLS peer whose self-signed certificate names 127.0.0.1: trusted as an extra
// authority it opens and echoes; untrusted, or dialled under another name, it is refused.
TEST_F(WebSocketLua, SecureSocketsCheckTheServersCertificateAndName) {
  fhtest::TempDir tmp{"fh_wss"};
  webtest::TestCertificate cert(tmp.path());
  nettest::BeastWsServer server(cert.cert, cert.key);
  const std::string port = std::to_string(server.port());
  struct Case {
    const char* host;
    bool trusted;
    const char* want;
  };
  // "localhost" leads to the same peer, but the certificate does not carry that name, so trusting
  // the authority is not enough. Code 1006 is the WebSocket code for a connection that ended
  // without a close frame.
  const Case cases[] = {
      {"127.0.0.1", true, "open|text hi|closed 4003"},
      {"127.0.0.1", false, "error certificate verify failed|closed 1006"},
      {"localhost", true, "error certificate verify failed|closed 1006"},
  };
  for (const auto& c : cases) {
    // Set before the socket is made, because the file is read at creation; an empty path means no
    // extra authority.
    services->extraCaFile = c.trusted ? cert.cert : std::string();
    // The error handler keeps just the leading words when they match, since the rest of the
    // message differs with the cause. Other errors are logged whole and would show up in the
    // comparison.
    vm.DoString(std::string("log = {}; ws = WebSocketDelegate.CreateWebSocket('wss://") + c.host + ":" + port +
                "/x')\n"
                "local D = WebSocketDelegate\n"
                "D.WebSocketOnOpenDelegate(ws, function(s) note('open') s:Send('hi') end)\n"
                "D.WebSocketOnMessageDelegate(ws, function(s, t) note('text', t) s:Send('close:4003') end)\n"
                "D.WebSocketOnErrorDelegate(ws, function(s, t) note('error', t:match('^certificate verify failed') or t) end)\n"
                "D.WebSocketOnClosedDelegate(ws, function(s, code) note('closed', code) end)\n"
                "ws:Open()");
    // Waits for the closing entry and not for a fixed count, because a good connection logs three
    // entries and a refused one two.
    ASSERT_TRUE(Until("#log >= 2 and log[#log]:match('^closed') ~= nil")) << c.host << " " << Log();
    EXPECT_EQ(Log(), c.want) << c.host << " trusted " << c.trusted;
  }
  // An extra authority file that holds no certificate is refused when the socket is made.
  webtest::WriteFile(tmp.path() / "empty.pem", "");
  // Even with a valid URL the call fails: the file exists but is empty, so there is no authority
  // to load.
  services->extraCaFile = (tmp.path() / "empty.pem").string();
  EXPECT_EQ(Str("pcall(WebSocketDelegate.CreateWebSocket, 'wss://127.0.0.1:" + port + "/')"), "false");
}

TEST_F(WebSocketLua, SilentPeerIsClosedAfterTheSilenceLimit) {
  SilentPeer peer;
  // Pings go out at 30 but the peer does not read or answer them, so the silence limit of 200 runs
  // out. The handshake did succeed, hence "open" before the 1006.
  vm.DoString("ws = WebSocketDelegate.CreateWebSocket('ws://127.0.0.1:" + std::to_string(peer.port()) +
              "', true, 30, 200)\n"
              "WebSocketDelegate.WebSocketOnOpenDelegate(ws, function(s) note('open') end)\n"
              "WebSocketDelegate.WebSocketOnClosedDelegate(ws, function(s, code) note('closed', code, s.IsOpen) end)\n"
              "ws:Open()");
  ASSERT_TRUE(Until("#log >= 2")) << Log();
  EXPECT_EQ(Log(), "open|closed 1006 false");
}

TEST_F(WebSocketLua, FailuresReachErrorAndDescriptionHandlers) {
  // A port that refuses: bound, never listening.
  boost::asio::io_context io;
  boost::asio::ip::tcp::socket held(io);
  // The socket is kept open for the whole test so that the port cannot be given to another
  // program; as it is bound without listening, connecting to it is refused.
  held.open(boost::asio::ip::tcp::v4());
  held.bind({boost::asio::ip::make_address("127.0.0.1"), 0});
  const int port = held.local_endpoint().port();
  vm.DoString("ws = WebSocketDelegate.CreateWebSocket('ws://127.0.0.1:" + std::to_string(port) + "')\n"
              "WebSocketDelegate.WebSocketOnErrorDescDelegate(ws, function(s, d) note('desc', #d > 0) end)\n"
              "WebSocketDelegate.WebSocketOnErrorDelegate(ws, function(s, t) note('error', #t > 0) end)\n"
              "WebSocketDelegate.WebSocketOnClosedDelegate(ws, function(s, code) note('closed', code) end)\n"
              "ws:Open()");
  // A single failed connection reaches three handlers: the description, the error, and then closed
  // with 1006, although the socket was never open.
  ASSERT_TRUE(Until("#log >= 3")) << Log();
  EXPECT_EQ(Log(), "desc true|error true|closed 1006");

  // The text an error handler gets for each form of error.
  auto* ws = vm.DoString("return ws")[0].get_if<lua::HostObject>()->As<net::web::WebSocket>();
  ASSERT_NE(ws, nullptr);
  vm.DoString("log = {}; WebSocketDelegate.WebSocketOnErrorDelegate(ws, function(s, t) note('e', t) end)");
  // The handler from the first part is still bound and comes first in the list; left there, it
  // would add its own entries to the log.
  ws->OnError.erase(ws->OnError.begin());  // keep only the handler just bound
  // The first text is preferred and the second is used when the first is empty; with no error
  // object the handler gets "error!".
  const net::web::WebSocket::Error empty{"", "io:5 full form"}, full{"refused", "io:111 refused"};
  ws->RaiseError(nullptr);
  ws->RaiseError(&empty);
  ws->RaiseError(&full);
  // RaiseError does not run the handlers itself: the entries appear once Until drains the queue.
  ASSERT_TRUE(Until("#log >= 3")) << Log();
  EXPECT_EQ(Log(), "e error!|e io:5 full form|e refused");
}

TEST_F(WebSocketLua, EventVariablesTakeTheModulesCallbacks) {
  nettest::BeastWsServer server;
  // Adds the callback types, such as OnWebSocketOpen, to the existing WebSocket module; the script
  // below needs them.
  net::web::RegisterWebSocketDelegateTypes("WebSocket");
  // Assigning ws.OnOpen must keep the handler bound earlier, so both "bound" and "open" are
  // logged. OnBinary is given a bare function to show that the wrapper is optional. OnError is
  // assigned twice, and the second assignment has to take the place of the first.
  vm.DoString("ws = WebSocketDelegate.CreateWebSocket('ws://127.0.0.1:" + std::to_string(server.port()) +
              "/x', true, 20, 5000)\n"
              "WebSocketDelegate.WebSocketOnOpenDelegate(ws, function(s) note('bound') end)\n"
              "local W = WebSocket\n"
              "ws.OnOpen = W.OnWebSocketOpen(function(s) note('open', s == ws) s:Send('hi') end)\n"
              "ws.OnMessage = W.OnWebSocketMessage(function(s, t) note('text', t) s:SendBytes('\\1\\2') end)\n"
              "ws.OnBinary = function(s, b) note('bin', #b) s:Send('close:4002') end\n"
              "ws.OnClosed = W.OnWebSocketClosed(function(s, code, why) note('closed', code) end)\n"
              "ws.OnIncompleteFrame = W.OnWebSocketIncompleteFrame(function() note('fragment') end)\n"
              "replaced = W.OnWebSocketError(function(s, t) note('replaced') end)\n"
              "ws.OnError = replaced\n"
              "ws.OnError = W.OnWebSocketError(function(s, t) note('error', t) end)\n"
              "ws:Open()");
  ASSERT_TRUE(Until("#log >= 5")) << Log();
  // No "fragment" entry appears, because the echoed messages are complete ones.
  EXPECT_EQ(Log(), "bound|open true|text hi|bin 2|closed 4002");
  // An event variable that was not assigned reads nil, and OnError no longer gives the replaced
  // callback.
  EXPECT_EQ(Str("ws.OnError ~= replaced and ws.OnClosed ~= nil and ws.OnErrorDesc == nil"), "true");
  auto* ws = vm.DoString("return ws")[0].get_if<lua::HostObject>()->As<net::web::WebSocket>();
  ASSERT_NE(ws, nullptr);
  ws->RaiseError(nullptr);
  ASSERT_TRUE(Until("#log >= 6")) << Log();
  // The sixth entry comes from the second OnError callback; had the replaced one still been called
  // first, it would have logged "replaced" here.
  EXPECT_EQ(Str("log[6]"), "error error!");
}

}  // namespace
