// The WebSocket client against real peers on 127.0.0.1: a scripted raw TCP server for the
// malformed and timing cases, an in-process Beast server, and python3-websockets.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

#include "net/zel_websocket.h"
#include "tests/net/beast_ws_server.h"
#include "tests/net/net_test_util.h"

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that the Python
// peer inherits the environment.
extern char** environ;

using namespace net;
using namespace nettest;
using engine::lua::HostObject;
using engine::lua::LuaBytes;

namespace {

// Gives each test a host that collects the client's posts and one current client. A test makes a
// client, starts it, then waits for state codes or messages. The codes seen in these tests are 0
// for an accepted handshake, -2 for a rejected one, 1 for a failed connect, a keep-alive limit or
// a plain Destroy, and -1 when the read path ends.
class WsTest : public ::testing::Test {
 protected:
  std::shared_ptr<ZelWebsocket> Make(int port, const char* host = "127.0.0.1") {
    return MakeFor("ws://" + std::string(host) + ":" + std::to_string(port) + "/game?x=1");
  }
  // Every client gets message names of its own: a late post of an earlier client (its
  // outstanding read failing after it ended) is never counted as this one's.
  std::shared_ptr<ZelWebsocket> MakeFor(const std::string& url) {
    ++clients;
    frameName = "Frame" + std::to_string(clients);
    stateName = "State" + std::to_string(clients);
    // The last argument comes back unchanged as the first argument of each frame post.
    ws = ZelWebsocket::New(url, frameName, stateName, engine::lua::Value("tbl"));
    return ws;
  }
  // The client goes first, then the clock and the resolver are reset, because both are static or
  // global settings that would otherwise carry over into the next test.
  void TearDown() override {
    if (ws) ws->Destroy();
    ws.reset();
    ZelWebsocket::SetClock(nullptr);
    net::SetResolver(nullptr);
  }
  // State codes posted so far, in order.
  std::vector<int64_t> Codes() {
    // Collect has to come first, since the loop reads only what is already in host.posts.
    host.Collect();
    std::lock_guard lk(host.mu);
    std::vector<int64_t> out;
    for (auto& p : host.posts)
      if (p.name == stateName) out.push_back(*p.args[1].get_if<int64_t>());
    return out;
  }
  // Succeeds at n or more codes, so a surplus code goes unnoticed here. Tests that need an exact
  // list compare Codes() afterwards, often after DrainNetIo has let late posts arrive.
  bool WaitCodes(size_t n, int ms = kPatience) {
    return WaitUntil([&] { return Codes().size() >= n; }, ms);
  }
  // Every message post of the current client (binary or other under its frame name, text
  // under "WebSocket" with the client as the first argument), in order.
  std::vector<std::pair<std::string, Bytes>> Messages() {
    host.Collect();
    std::lock_guard lk(host.mu);
    std::vector<std::pair<std::string, Bytes>> out;
    for (auto& p : host.posts) {
      if (p.name == frameName) out.push_back({"Frame", p.args[2].get_if<LuaBytes>()->data});
      // The name "WebSocket" is the same for all clients, so the object pointer is what keeps
      // another client's text messages out.
      if (p.name == "WebSocket" && p.args[0].get_if<HostObject>()->ptr.get() == ws.get())
        out.push_back({"WebSocket", p.args[1].get_if<HostObject>()->As<ByteBuffer>()->data});
    }
    return out;
  }
  bool WaitMessages(size_t n, int ms = kPatience) {
    return WaitUntil([&] { return Messages().size() >= n; }, ms);
  }
  // Index of the first post named `name`, or -1.
  int IndexOf(const std::string& name) {
    // Searches only posts that were already collected, so call it after a wait that ran Collect.
    // It takes host.mu itself and must not be called with that lock held.
    std::lock_guard lk(host.mu);
    for (size_t i = 0; i < host.posts.size(); ++i)
      if (host.posts[i].name == name) return static_cast<int>(i);
    return -1;
  }

  // Declared before ws, so the host outlives the fixture's own reference to the client.
  HostFixture host;
  std::shared_ptr<ZelWebsocket> ws;
  int clients = 0;
  std::string frameName, stateName;
};

TEST_F(WsTest, RejectedHandshakesPostMinusTwo) {
  struct Case {
    const char* name;
    std::function<void(int, const std::string& key)> reply;
  } cases[] = {
      {"status 200", [](int fd, const std::string& key) {
         // The accept value is correct for the key, which leaves the status as the only reason to
         // refuse.
         SendAll(fd, "HTTP/1.1 200 OK\r\nSec-WebSocket-Accept: " + WebSocketAcceptFor(key) + "\r\n\r\n");
       }},
      {"wrong accept", [](int fd, const std::string&) {
         SendAll(fd, AcceptReply("AAAAAAAAAAAAAAAAAAAAAA=="));
       }},
      {"1024 bytes without end", [](int fd, const std::string&) {
         // The text before the filler is 20 bytes long, so 20 + 1004 makes 1024, and the line end
         // brings it to 1026. The blank line that would end the head never comes.
         SendAll(fd, "HTTP/1.1 101 OK\r\nX: " + std::string(1024 - 20, 'a') + "\r\n");
       }},
      {"peer closes", [](int fd, const std::string&) { ::shutdown(fd, SHUT_RDWR); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](int fd) {
      std::string head = ReadHead(fd);
      c.reply(fd, KeyOf(head));
      // The socket stays open after the reply, so the refusal comes from what was sent and not
      // from a disconnect.
      Hold(fd);
    });
    host.posts.clear();
    Make(server.port())->StartConnect();
    ASSERT_TRUE(WaitCodes(1));
    // Draining before the comparison gives a wrong second code the chance to show up.
    ASSERT_TRUE(DrainNetIo());
    EXPECT_EQ(Codes(), std::vector<int64_t>{-2});
    EXPECT_FALSE(ws->IsConnected());
    EXPECT_EQ(ws->connState(), -1);
    ws.reset();
  }
}

TEST_F(WsTest, SplitReplyHeadThenFramesInTheSameRead) {
  RawServer server([](int fd) {
    std::string reply = AcceptReply(KeyOf(ReadHead(fd)));
    SendAll(fd, reply.substr(0, 10));
    // The pauses make it likely that the pieces arrive in separate reads, so the client has to
    // join the head across them.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    SendAll(fd, reply.substr(10, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // The end of the head and both frames go out in one send. Bytes read past the blank line must
    // be kept and parsed as frames, or "first" would be lost.
    Bytes tail = B(reply.substr(30));
    for (const char* p : {"first", "second"}) {
      auto f = ServerFrame(0x82, B(p));
      tail.insert(tail.end(), f.begin(), f.end());
    }
    SendAll(fd, tail);
    Hold(fd);
  });
  Make(server.port())->StartConnect();
  ASSERT_TRUE(WaitMessages(2));
  auto m = Messages();
  EXPECT_EQ(m[0].second, B("first"));
  EXPECT_EQ(m[1].second, B("second"));
  EXPECT_EQ(Codes().at(0), 0);
  EXPECT_LT(IndexOf(stateName), IndexOf(frameName));  // state 0 before the first frame
  {
    // IndexOf locks host.mu, so its result is fetched before this scope takes the lock.
    const size_t at = static_cast<size_t>(IndexOf(frameName));
    std::lock_guard lk(host.mu);
    auto& first = host.posts[at];
    EXPECT_EQ(*first.args[0].get_if<std::string>(), "tbl");
    // 2 is the WebSocket opcode for binary, the low four bits of the 0x82 sent above.
    EXPECT_EQ(*first.args[1].get_if<int64_t>(), 2);
  }
  EXPECT_EQ(ws->wsState(), ZelWebsocket::WsState::Ready);
  EXPECT_TRUE(ws->IsConnected());
}

TEST_F(WsTest, ReadPathFaultsEndTheConnectionWithMinusOne) {
  struct Case {
    const char* name;
    // 0x82 is a final binary frame. In the cases below, 0x81 as second byte sets the mask bit,
    // which a server must not do; 0xA2 adds the reserved bit 0x20; 127 announces an eight-byte
    // length; 0x88 is a close frame whose payload 0x03E8 is code 1000; and 0x7D promises 125 bytes
    // of which only two follow.
    Bytes bytes;
  } cases[] = {
      {"masked frame", {0x82, 0x81, 1, 2, 3, 4, 'x'}},
      {"reserved bit", {0xA2, 0x01, 'x'}},
      {"64-bit length", {0x82, 127, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"close frame", {0x88, 0x02, 0x03, 0xE8}},
      {"truncated then reset", {0x82, 0x7D, 'a', 'b'}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawServer server([&](int fd) {
      if (!Accept(fd)) return;
      SendAll(fd, c.bytes);
      if (std::string(c.name) == "truncated then reset") {
        // Linger switched on with zero seconds turns the closing of the socket into a reset, and
        // this case returns without Hold so that nothing delays it.
        linger lg{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &lg, sizeof lg);
        ::shutdown(fd, SHUT_RDWR);
        return;
      }
      Hold(fd);
    });
    host.posts.clear();
    Make(server.port())->StartConnect();
    ASSERT_TRUE(WaitCodes(2));
    ASSERT_TRUE(DrainNetIo());
    // The leading 0 shows that the handshake had succeeded, so the fault was found while reading
    // frames.
    EXPECT_EQ(Codes(), (std::vector<int64_t>{0, -1}));
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(ws->IsConnected());
    ws.reset();
  }
}

TEST_F(WsTest, SilentServerHitsTheKeepAliveLimit) {
  std::atomic<int> pings{0};
  std::atomic<bool> closed{false};
  RawServer server([&](int fd) {
    if (!Accept(fd)) return;
    ClientFrame f;
    // Counts only well-formed pings: opcode 9, masked as a client must, with an eight-byte
    // payload. Nothing is answered, so each one stays outstanding.
    while (ReadClientFrame(fd, f))
      if (f.opcode() == 9 && f.masked && f.payload.size() == 8) ++pings;
    closed = true;  // every frame the client sent before it closed has been read
  });
  Make(server.port());
  // Set before StartConnect so that the small limit holds from the first ping. After four
  // unanswered pings the client posts 1, and its failing read then adds -1.
  ws->SetKeepAliveCfg(40, 4);
  ws->StartConnect();
  ASSERT_TRUE(WaitCodes(3));
  EXPECT_EQ(Codes(), (std::vector<int64_t>{0, 1, -1}));
  // The posts can arrive before the server has read the last ping, so the count is compared only
  // once the server has seen the end of the stream.
  ASSERT_TRUE(WaitUntil([&] { return closed.load(); }));
  ASSERT_TRUE(DrainNetIo());
  EXPECT_EQ(pings, 4);
  EXPECT_EQ(Codes().size(), 3u);
}

TEST_F(WsTest, PongsKeepTheConnectionAndFeedTheDelayRing) {
  // A fixed clock makes the measured delay exact instead of dependent on the speed of the run.
  std::atomic<int64_t> now{1'000'000};
  ZelWebsocket::SetClock([&] { return now.load(); });
  std::atomic<bool> go{false};
  RawServer server([&](int fd) {
    if (!Accept(fd)) return;
    WaitUntil([&] { return go.load(); });
    Bytes stamp(8);
    const int64_t sent = 1'000'000 - 80;
    // The stamp is written lowest byte first: 999920 is 0x0F41F0, so the bytes are F0 41 0F
    // followed by five zeros.
    for (int i = 0; i < 8; ++i) stamp[static_cast<size_t>(i)] = static_cast<uint8_t>(sent >> (8 * i));
    SendAll(fd, ServerFrame(0x8A, {1, 2, 3, 4}));  // too short: no sample
    SendAll(fd, ServerFrame(0x8A, stamp));
    // Frames are handled in order, so the arrival of this message proves that both pongs have been
    // processed.
    SendAll(fd, ServerFrame(0x82, B("after")));
    Hold(fd);
  });
  Make(server.port())->StartConnect();
  ASSERT_TRUE(WaitCodes(1));
  go = true;
  ASSERT_TRUE(WaitMessages(1));
  EXPECT_EQ(ws->GetNetDelay(), 10);  // 80 ms in one of eight slots
  EXPECT_EQ(ws->TimeOutNumber(), 0);
}

TEST_F(WsTest, DestroyPostsItsCodeThenTheOutstandingReadFails) {
  RawServer server([](int fd) {
    if (!Accept(fd)) return;
    Hold(fd);
  });
  Make(server.port())->StartConnect();
  ASSERT_TRUE(WaitCodes(1));
  ws->Destroy();
  // Waiting for the read failure first fixes the order of the codes. The second Destroy then adds
  // only its own 7, as no read is outstanding any more.
  ASSERT_TRUE(WaitCodes(3));
  ws->Destroy(7);  // an ended connection still posts the code
  ASSERT_TRUE(WaitCodes(4));
  ASSERT_TRUE(DrainNetIo());
  EXPECT_EQ(Codes(), (std::vector<int64_t>{0, 1, -1, 7}));
  EXPECT_FALSE(ws->IsConnected());
}

TEST_F(WsTest, ConnectFailuresPostOne) {
  {
    SCOPED_TRACE("refused");
    Make(RefusedPort())->StartConnect();
    ASSERT_TRUE(WaitCodes(1));
    EXPECT_EQ(Codes(), std::vector<int64_t>{1});
  }
  struct Case {
    const char* name;
    std::string url;
  } cases[] = {{"no port", "ws://127.0.0.1/x"}, {"unresolvable", "ws://nowhere.test:80/x"}};
  // A resolver that throws stands for a failed lookup. It stays installed until TearDown.
  net::SetResolver([](const std::string& h) -> std::vector<ResolvedAddress> {
    throw std::runtime_error("no such host " + h);
  });
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.posts.clear();
    MakeFor(c.url)->SetDNSTimeout(150);
    auto t0 = std::chrono::steady_clock::now();
    ws->StartConnect();
    ASSERT_TRUE(WaitCodes(1));
    // The failure is reported only after the DNS timeout has passed, even when the URL merely
    // lacks a port. The limit is 10 ms below the configured 150 to allow for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(140));
    EXPECT_EQ(Codes(), std::vector<int64_t>{1});
    EXPECT_EQ(ws->connState(), -1);
  }
}

TEST_F(WsTest, StartConnectOnlyFromEndedOrScriptClosedStates) {
  RawServer server([](int fd) {
    if (!Accept(fd)) return;
    Hold(fd);
  });
  Make(server.port())->StartConnect();
  ws->StartConnect();  // -2 or 1 by now: ignored
  ASSERT_TRUE(WaitCodes(1));
  ws->StartConnect();
  // An attempt that was not ignored would have left the connected state before returning.
  EXPECT_EQ(ws->connState(), ZelWebsocket::ConnStateConnected);
  // One accepted connection after three StartConnect calls shows that two of them were ignored.
  ASSERT_TRUE(WaitUntil([&] { return server.accepted() == 1; }));
  ws->Destroy();
  ASSERT_TRUE(WaitCodes(3));
  // After Destroy and the failed read the state is set to 0 by hand, and StartConnect must accept
  // that as a starting point too.
  ws->set_connState(0);
  ws->StartConnect();
  ASSERT_TRUE(WaitCodes(4));
  EXPECT_EQ(Codes().back(), 0);
  EXPECT_EQ(server.accepted(), 2);
}

TEST_F(WsTest, PrefersIPv6WhenTheNameHasBoth) {
  RawServer server(
      [](int fd) {
        if (!Accept(fd)) return;
        Hold(fd);
      },
      /*v6=*/true);
  if (!server.ok()) GTEST_SKIP() << "no IPv6 loopback here";
  // The IPv4 address is listed first, so taking the first entry would fail the check below.
  net::SetResolver([](const std::string&) -> std::vector<ResolvedAddress> {
    return {{false, "127.0.0.1"}, {true, "::1"}};
  });
  auto addr = ZelWebsocket::ParseIpFromHost("dual.test");
  ASSERT_TRUE(addr);
  EXPECT_EQ(addr->text, "::1");
  MakeFor("ws://dual.test:" + std::to_string(server.port()) + "/")->StartConnect();
  ASSERT_TRUE(WaitCodes(1));
  EXPECT_EQ(Codes(), std::vector<int64_t>{0});
}

TEST_F(WsTest, NothingIsSentBeforeTheHandshakeIsAccepted) {
  // These flags put the two sides in step: the server reports the request, the test sends during
  // the handshake, and only then does the server accept.
  std::atomic<bool> got_request{false}, sent_early{false}, got_first{false};
  Bytes first;
  RawServer server([&](int fd) {
    std::string head = ReadHead(fd);
    got_request = true;
    WaitUntil([&] { return sent_early.load(); });
    SendAll(fd, AcceptReply(KeyOf(head)));
    ClientFrame f;
    // The first data frame decides the test. Had either early payload been queued instead of
    // dropped, it would arrive here ahead of "after".
    while (ReadClientFrame(fd, f)) {
      if (f.opcode() == 9) continue;  // a keep-alive ping of a slow run is no data frame
      first = f.payload;
      break;
    }
    // Set after first is written, so the test thread reads the payload only once it is complete.
    got_first = true;
    Hold(fd);
  });
  Make(server.port());
  ws->SendBytes(B("too early"), WsKind::Binary);
  ws->StartConnect();
  ASSERT_TRUE(WaitUntil([&] { return got_request.load(); }));
  ws->SendBytes(B("during handshake"), WsKind::Binary);
  sent_early = true;
  ASSERT_TRUE(WaitCodes(1));
  ws->SendBytes(B("after"), WsKind::Binary);
  ASSERT_TRUE(WaitUntil([&] { return got_first.load(); }));
  EXPECT_EQ(first, B("after"));
}

TEST_F(WsTest, EveryPostGoesToTheHostTheClientWasMadeWith) {
  RawServer server([](int fd) {
    if (!Accept(fd)) return;
    Hold(fd);
  });
  // The client is made while the fixture's host is the installed one, and that moment decides
  // where its posts go.
  Make(server.port());
  {
    HostFixture next;  // installed after the client was made, as the next test's host would be
    ws->StartConnect();
    ASSERT_TRUE(WaitCodes(1));
    ws->Destroy();
    ASSERT_TRUE(WaitCodes(3));  // the outstanding read fails late, after Destroy
    ASSERT_TRUE(DrainNetIo());
    // Even the late -1 must not reach the newer host; the fixture's own host receives all three
    // codes below.
    EXPECT_EQ(next.Collect(), 0u);
  }
  EXPECT_EQ(Codes(), (std::vector<int64_t>{0, 1, -1}));
}

TEST_F(WsTest, AFragmentOfADeadConnectionNeverReachesTheNext) {
  std::atomic<int> conn{0};
  RawServer server([&](int fd) {
    int n = ++conn;
    if (!Accept(fd)) return;
    if (n == 1) {
      SendAll(fd, ServerFrame(0x01, B("stale-")));  // FIN clear: a message left open
      ::shutdown(fd, SHUT_RDWR);  // then the peer closes
      return;
    }
    // 0x01 opens a text message without FIN, 0x89 is a complete ping, and 0x80 is the final
    // continuation. A control frame between fragments must not disturb the joining, so "fre" and
    // "sh" become "fresh".
    SendAll(fd, ServerFrame(0x01, B("fre")));
    SendAll(fd, ServerFrame(0x89, B("p")));  // a ping between the fragments
    SendAll(fd, ServerFrame(0x80, B("sh")));
    ClientFrame f;
    // Reading on until the stream ends keeps the connection open and takes in whatever the client
    // sends, such as its pong.
    while (ReadClientFrame(fd, f)) {
    }
  });
  Make(server.port())->StartConnect();
  ASSERT_TRUE(WaitCodes(2));
  EXPECT_EQ(Codes(), (std::vector<int64_t>{0, -1}));
  EXPECT_FALSE(ws->HasOpenMessage());
  // The same client object reconnects, so a leftover fragment would show up as "stale-fresh".
  ws->StartConnect();
  ASSERT_TRUE(WaitMessages(1));
  auto m = Messages();
  ASSERT_EQ(m.size(), 1u);
  EXPECT_EQ(m[0].first, "WebSocket");
  EXPECT_EQ(m[0].second, B("fresh"));
}

TEST_F(WsTest, ConcurrentSendersNeverInterleaveOnTheWire) {
  constexpr int kPerThread = 300;
  std::atomic<int> good{0}, bad{0};
  RawServer server([&](int fd) {
    if (!Accept(fd)) return;
    ClientFrame f;
    while (ReadClientFrame(fd, f)) {
      if (f.opcode() == 9) continue;  // keep-alive pings may come in between
      bool ok = f.masked && f.opcode() == 2 && f.payload.size() >= 2;
      // Each payload repeats a single tag, so one foreign byte reveals that two senders were
      // mixed.
      for (size_t i = 2; ok && i < f.payload.size(); ++i) ok = f.payload[i] == f.payload[0];
      (ok ? good : bad)++;
    }
  });
  Make(server.port());
  // The short interval makes the pings a third writer competing with both threads. The server
  // never answers them, so the limit is set far too high to be reached.
  ws->SetKeepAliveCfg(1, 1000000);
  ws->StartConnect();
  ASSERT_TRUE(WaitCodes(1));
  auto sender = [&](uint8_t tag) {
    for (int i = 0; i < kPerThread; ++i) {
      // Sizes vary so that different length encodings occur: i = 0 gives 2 bytes, i = 3 gives 113,
      // and i = 4 gives 150, which no longer fits the seven-bit length.
      Bytes p(static_cast<size_t>(2 + (i * 37) % 3000), tag);
      ws->SendBytes(p, WsKind::Binary);
    }
  };
  std::thread a(sender, 'a'), b(sender, 'b');
  a.join();
  b.join();
  // Both threads together send 600 frames. A damaged header could also make the server lose count,
  // in which case this wait fails.
  EXPECT_TRUE(WaitUntil([&] { return good + bad == 2 * kPerThread; }));
  EXPECT_EQ(bad, 0);
}

// ---- independent peers ------------------------------------------------------------------

class BeastPeer : public WsTest {};

TEST_F(BeastPeer, EchoFragmentsAndCloseCodes) {
  BeastWsServer server;
  Make(server.port())->StartConnect();
  ASSERT_TRUE(WaitCodes(1));
  // 70000 is above 65535 and so needs the eight-byte length form. The pattern of changing bytes
  // exposes lost or shifted data.
  Bytes big(70000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 13);
  ws->SendBytes(Bytes(300, 'x'), WsKind::Binary);
  ws->SendBytes(big, WsKind::Binary);
  ws->SendBytes(B("frag"), WsKind::Text);
  ASSERT_TRUE(WaitMessages(3));
  auto m = Messages();
  EXPECT_EQ(m[0], (std::pair<std::string, Bytes>{"Frame", Bytes(300, 'x')}));
  EXPECT_EQ(m[1].second, big);
  EXPECT_EQ(m[2], (std::pair<std::string, Bytes>{"WebSocket", B("abcd")}));
  // The receive buffer has to be back at 1024 bytes although a 70000-byte message passed through
  // it.
  EXPECT_EQ(ws->RecvBufferBytes(), 1024u);
  ws->SendBytes(B("close:4001"), WsKind::Text);
  ASSERT_TRUE(WaitCodes(2));
  ASSERT_TRUE(DrainNetIo());
  // A close with code 4001 is reported as a plain -1; the peer's code does not appear among the
  // posts.
  EXPECT_EQ(Codes(), (std::vector<int64_t>{0, -1}));
}

// Runs python3-websockets as a child process; skipped when it is not installed.
class PythonPeer : public WsTest {
 protected:
  void SetUp() override {
    std::string script = std::string(FH_NET_TEST_DIR) + "/ws_server.py";
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // The child's standard output becomes the write end of the pipe, through which it announces
    // its port.
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    const char* argv[] = {"/usr/bin/python3", script.c_str(), nullptr};
    // posix_spawn returns an error number on failure. Setting pid_ to 0 then skips the read loop
    // below and the kill in TearDown.
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    // Reads one byte at a time up to the newline. The poll timeout applies to each byte, and as
    // the parent has closed its write end, a child that exits early ends the loop through end of
    // file.
    std::string line;
    char c;
    pollfd pf{out[0], POLLIN, 0};
    while (pid_ && ::poll(&pf, 1, kPatience) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(out[0]);
    // Text that is not a number also gives 0, so a printed error message leads to a skip just as
    // silence does.
    port_ = line.empty() ? 0 : std::atoi(line.c_str());
    if (!port_) GTEST_SKIP() << "python3-websockets peer did not start";
  }
  void TearDown() override {
    WsTest::TearDown();
    // The check matters because kill with pid 0 would signal the test's own process group. Waiting
    // afterwards reaps the child so that no zombie remains.
    if (pid_) {
      ::kill(pid_, SIGTERM);
      int st;
      ::waitpid(pid_, &st, 0);
    }
  }
  pid_t pid_ = 0;
  int port_ = 0;
};

TEST_F(PythonPeer, ExchangesPayloadsFragmentsPingsAndClose) {
  Make(port_)->StartConnect();
  ASSERT_TRUE(WaitCodes(1));
  ASSERT_EQ(Codes()[0], 0);
  Bytes big(70000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + 1);
  ws->SendBytes(Bytes(300, 'y'), WsKind::Binary);  // the server refuses unmasked frames
  ws->SendBytes(big, WsKind::Binary);
  ws->SendBytes(B("frag"), WsKind::Text);
  // The reply "pong-ok" makes the client's automatic pong visible to the test, which has no other
  // view of it.
  ws->SendBytes(B("ping"), WsKind::Binary);  // answered only if our pong reaches it
  ASSERT_TRUE(WaitMessages(4));
  auto m = Messages();
  EXPECT_EQ(m[0].second, Bytes(300, 'y'));
  EXPECT_EQ(m[1].second, big);
  EXPECT_EQ(m[2], (std::pair<std::string, Bytes>{"WebSocket", B("abcd")}));
  EXPECT_EQ(m[3].second, B("pong-ok"));
  // This close request travels as binary data, and the server's closing then ends the read with
  // -1.
  ws->SendBytes(B("close"), WsKind::Binary);
  ASSERT_TRUE(WaitCodes(2));
  EXPECT_EQ(Codes(), (std::vector<int64_t>{0, -1}));
}

}  // namespace
