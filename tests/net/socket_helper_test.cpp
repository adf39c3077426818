// The framed TCP client against loopback peers: an echo peer (the client reads its own packets
// when each receive map inverts its send map), and scripted peers for the wire checks.
#include <gtest/gtest.h>

#include <numeric>
#include <random>

#include "net/data_holder.h"
#include "net/socket_helper.h"
#include "tests/net/net_test_util.h"

using namespace net;
using namespace nettest;
using engine::lua::HostObject;

namespace {

// Writes two uppercase digits for each byte, high half first, so 0x0A becomes "0A" and a 256-entry
// table becomes 512 characters.
std::string Hex(const std::vector<uint8_t>& t) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (uint8_t b : t) {
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

// Builds the eight table texts in a fixed order: two tables each followed by its inverse, then two
// more tables followed by their two inverses. The generator is reseeded with 99 on each call, so
// calls with the same argument return the same texts. With identity set, each table maps a byte to
// itself and the wire bytes can be read directly.
std::array<std::string, 8> Maps(bool identity) {
  std::mt19937 rng(99);
  auto perm = [&] {
    std::vector<uint8_t> p(256);
    std::iota(p.begin(), p.end(), 0);
    if (!identity) std::shuffle(p.begin(), p.end(), rng);
    return p;
  };
  auto inv = [](const std::vector<uint8_t>& p) {
    std::vector<uint8_t> q(256);
    // The inverse swaps index and value: if p[3] is 200, then q[200] is 3. This needs p to hold
    // each byte value once, which a shuffled 0..255 does.
    for (int i = 0; i < 256; ++i) q[p[i]] = static_cast<uint8_t>(i);
    return q;
  };
  auto h = perm(), c = perm(), b = perm(), b2 = perm();
  return {Hex(h), Hex(inv(h)), Hex(c), Hex(inv(c)), Hex(b), Hex(b2), Hex(inv(b)), Hex(inv(b2))};
}

// Returns what it reads, in whatever pieces arrive, until the client closes, a send fails or
// nothing comes for kPatience.
void Echo(int fd) {
  uint8_t buf[4096];
  for (;;) {
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, kPatience) <= 0) return;
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0 || !SendAll(fd, buf, static_cast<size_t>(n))) return;
  }
}

// One handler call as the scripts would see it. The rest is the body after its two 2-byte ids, and
// pos is where the stream stood when handed over.
struct Received {
  uint16_t main, sub;
  Bytes rest;
  int64_t pos;
};

class SocketHelperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host.host->SetMapTexts(Maps(false));
    DataHolder::InstallMaps(Maps(false));
    // Keeps just the posts under "Game", the name ConnectTo gives its client. The first two
    // arguments are the ids and the third is the stream, whose bytes must include those four id
    // bytes for the slice below to hold.
    host.host->SetHandler([this](const PostedMessage& m) {
      if (m.name != "Game") return;
      auto* s = m.args[2].get_if<HostObject>()->As<DataStream>();
      auto all = s->ToByteArray();
      got.push_back({static_cast<uint16_t>(*m.args[0].get_if<int64_t>()),
                     static_cast<uint16_t>(*m.args[1].get_if<int64_t>()),
                     Bytes(all.begin() + 4, all.end()), s->Position()});
    });
    // The waits are static, and ConnectFailures changes them, so each test sets them again.
    SocketHelper::SetWaits(5000, 3000);
  }
  // The connect callbacks capture this fixture, so the client is closed while the counters they
  // touch still exist.
  void TearDown() override {
    if (client) client->Closed();
    client.reset();
  }
  // Runs frames until pred holds (or the time-out).
  bool Frames(const std::function<bool()>& pred, int timeout_ms = kPatience) {
    // The frame runs before the check, so pred sees what that same frame posted.
    return WaitUntil([&] {
      host.host->RunFrame();
      return pred();
    }, timeout_ms);
  }
  void ConnectTo(int port) {
    client = SocketHelper::CreateSocket("Game");
    client->Connect("127.0.0.1", port, [this] { ++ok; }, [this] { ++fail; });
  }
  // Lays out the two ids, low byte first, and then the payload. Body(1, 2, {}) is therefore the
  // four bytes 1, 0, 2, 0.
  static DataStream Body(uint16_t main, uint16_t sub, const Bytes& payload) {
    DataStream s;
    s.WriteInt16(main);
    s.WriteInt16(sub);
    s.WriteRaw(payload);
    return s;
  }

  HostFixture host;
  std::shared_ptr<SocketHelper> client;
  std::vector<Received> got;
  int ok = 0, fail = 0;
};

// The echo works because the client's receive tables undo its send tables, so its own packets come
// back readable.
TEST_F(SocketHelperTest, RoundTripsThroughAnEchoPeerThreeSendsPerFrame) {
  RawServer server(Echo);
  ConnectTo(server.port());
  client->LuaSendMessgeData(Body(9, 9, B("dropped")));  // not connected yet: dropped
  EXPECT_EQ(client->PendingSends(), 0u);
  ASSERT_TRUE(Frames([&] { return ok == 1; }));
  EXPECT_TRUE(client->isConnect());
  EXPECT_EQ(fail, 0);
  // Message i carries i * 50 bytes of value i, from 50 to 200, so a lost, swapped or wrongly cut
  // packet shows in the comparison below.
  for (uint16_t i = 1; i <= 4; ++i) client->LuaSendMessgeData(Body(i, uint16_t(100 + i), Bytes(i * 50, uint8_t(i))));
  host.host->RunFrame();
  // One frame sends at most three of the four messages, which leaves one for the next frame.
  EXPECT_EQ(client->PendingSends(), 1u);
  host.host->RunFrame();
  EXPECT_EQ(client->PendingSends(), 0u);
  ASSERT_TRUE(Frames([&] { return got.size() == 4; }));
  for (uint16_t i = 1; i <= 4; ++i) {
    EXPECT_EQ(got[i - 1].main, i);
    EXPECT_EQ(got[i - 1].sub, 100 + i);
    EXPECT_EQ(got[i - 1].rest, Bytes(i * 50, uint8_t(i)));
    // The ids are already read when the handler gets the stream, so a script continues straight at
    // the payload.
    EXPECT_EQ(got[i - 1].pos, 4);
  }
  client->Closed();
  EXPECT_FALSE(client->isConnect());
  EXPECT_FALSE(host.host->HasUpdateEvent(client.get()));
}

// Five packets arrive joined in one write, so the client has to cut them apart by their lengths.
// Packet 2 has the body 2, 0, 7, 0, 'p', which gives main 2 and sub 7.
TEST_F(SocketHelperTest, PacketsQueuedBeforeAFrameAreAllPostedInThatFrame) {
  std::atomic<bool> sent{false};
  RawServer server([&](int fd) {
    Bytes wire, packet;
    for (uint16_t i = 0; i < 5; ++i) {
      Bytes body{uint8_t(i), 0, 7, 0, 'p'};
      DataHolder::FramePacket(body, 3, 0, packet);
      wire.insert(wire.end(), packet.begin(), packet.end());
    }
    SendAll(fd, wire);
    sent = true;
    Hold(fd);
  });
  ConnectTo(server.port());
  ASSERT_TRUE(Frames([&] { return ok == 1; }));
  ASSERT_TRUE(WaitUntil([&] { return sent.load(); }));
  // No frame runs during this wait, so the packets must be received outside the frame loop and
  // pile up. Running frames here would spread them over several drains and prove nothing about one
  // frame.
  ASSERT_TRUE(WaitUntil([&] { return client->QueuedPackets() == 5; }));
  host.host->RunFrame();
  ASSERT_EQ(got.size(), 5u);
  for (uint16_t i = 0; i < 5; ++i) EXPECT_EQ(got[i].main, i);
  EXPECT_TRUE(host.host->TakeQueued().empty());  // each post was drained right after it
}

// Identity tables replace the shuffled ones so the raw bytes can be checked: five bytes of head
// and then the four body bytes.
TEST_F(SocketHelperTest, FourByteBodyLeavesAsANineBytePacket) {
  DataHolder::InstallMaps(Maps(true));
  Bytes wire(9);
  std::atomic<bool> done{false};
  RawServer server([&](int fd) {
    done = ReadExact(fd, wire.data(), 9);
    Hold(fd);
  });
  ConnectTo(server.port());
  ASSERT_TRUE(Frames([&] { return ok == 1; }));
  client->LuaSendMessgeData(Body(1, 2, {}));
  ASSERT_TRUE(Frames([&] { return done.load(); }));
  // The total length, head included, sits in bytes 3 and 4 with the low byte first: 9 | (0 << 8)
  // is 9.
  EXPECT_EQ(wire[3] | (wire[4] << 8), 9);
  EXPECT_EQ(Bytes(wire.begin() + 5, wire.end()), (Bytes{1, 0, 2, 0}));
  EXPECT_EQ(wire[1], client->lastHead.cbCode);
  EXPECT_LE(client->lastHead.cbCode, 254);
  // Byte 0 is chosen so that all nine bytes add up to 0 modulo 256. If the other eight add up to
  // 300, which is 44 modulo 256, byte 0 must be 212.
  unsigned sum = 0;
  for (size_t i = 1; i < 9; ++i) sum += wire[i];
  EXPECT_EQ(static_cast<uint8_t>(wire[0] + sum), 0);
}

TEST_F(SocketHelperTest, ConnectFailures) {
  {
    SCOPED_TRACE("refused: reported on the next frame, not after the wait");
    // A wait far longer than any slow machine needs to see the refusal: reporting the failure
    // only after it would take more than half of it.
    constexpr int kWait = kPatience / 2;
    SocketHelper::SetWaits(kWait, 3000);
    ConnectTo(RefusedPort());
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(Frames([&] { return fail == 1; }));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(kWait / 2));
    EXPECT_EQ(ok, 0);
    EXPECT_FALSE(client->isConnect());
    EXPECT_FALSE(host.host->HasUpdateEvent(client.get()));
  }
  {
    SCOPED_TRACE("never accepted: one failure after the wait, the late connect ignored");
    fail = 0;
    SocketHelper::SetWaits(300, 3000);
    RawServer full(nullptr, false, 0);
    std::vector<int> fillers;
    for (int i = 0; i < 4; ++i) {
      // These sockets take up the listen queue of a server that accepts nobody, so the client's
      // own connect should stay unanswered. They are non-blocking because a blocking connect could
      // hang the test here.
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(static_cast<uint16_t>(full.port()));
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fillers.push_back(fd);
    }
    // Gives the fillers time to occupy the queue before the client tries.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ConnectTo(full.port());
    auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(Frames([&] { return fail + ok > 0; }));
    for (int fd : fillers) ::close(fd);
    if (ok) GTEST_SKIP() << "the kernel accepted past a full queue";
    // The wait is 300 ms; the bound is a little lower to allow for timer rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(250));
    // The condition is never true, so this simply runs frames for 200 ms. A second failure or a
    // late success would show in the counters.
    Frames([] { return false; }, 200);
    EXPECT_EQ(fail, 1);
    EXPECT_EQ(ok, 0);
  }
  // A bad address is thrown from Connect itself and does not go through the failure callback. The
  // same holds for a name that resolves to an IPv6 address alone, as the resolver below makes it
  // do.
  EXPECT_THROW(SocketHelper::New()->Connect("1.2.3.999", 80, nullptr, nullptr), std::invalid_argument);
  net::SetResolver([](const std::string&) -> std::vector<ResolvedAddress> { return {{true, "::1"}}; });
  EXPECT_THROW(SocketHelper::New()->Connect("v6only.test", 80, nullptr, nullptr), std::invalid_argument);
  net::SetResolver(nullptr);
}

TEST_F(SocketHelperTest, BrokenPacketsAndPeerCloseEndTheConnection) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* log;  // expected error line, or empty
  } cases[] = {
      {"bad check code", {0, 0, 0, 0, 0, 0, 0, 0, 0}, "E 校验失败"},
      {"peer closes", {}, ""},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    DataHolder::InstallMaps(Maps(true));
    host.host->ClearLog();
    ok = fail = 0;
    Bytes bytes = c.bytes;
    // The packet becomes 0x55, 0, 0, 9 and five zeros. Its length is valid and complete, so
    // nothing but the check can reject it: 85 + 9 is 94, not 0 modulo 256.
    if (!bytes.empty()) {
      bytes[3] = 9;  // total length 9 with a check code that cannot match
      bytes[0] = 0x55;
    }
    RawServer server([&](int fd) {
      SendAll(fd, bytes);
      if (bytes.empty()) ::shutdown(fd, SHUT_RDWR);
      Hold(fd);
    });
    ConnectTo(server.port());
    ASSERT_TRUE(Frames([&] { return ok == 1; }));
    ASSERT_TRUE(Frames([&] { return !client->isConnect(); }));
    EXPECT_EQ(fail, 0);  // dropped once connected
    EXPECT_TRUE(got.empty());
    EXPECT_FALSE(host.host->HasUpdateEvent(client.get()));
    bool logged = false;
    // The prefix test runs just for a case that expects a line, since an empty prefix would match
    // any line.
    for (auto& l : host.host->LogLines()) logged = logged || (*c.log && l.rfind(c.log, 0) == 0);
    if (*c.log) {
      EXPECT_TRUE(logged);
    }
  }
}

// The counter already stands at 1, so reaching 2 shows that the second Connect ran its own
// callback. The echoed message then proves that the new connection carries data both ways.
TEST_F(SocketHelperTest, ReconnectingAConnectedClientStartsOver) {
  RawServer server(Echo);
  ConnectTo(server.port());
  ASSERT_TRUE(Frames([&] { return ok == 1; }));
  client->Connect("127.0.0.1", server.port(), [this] { ++ok; }, [this] { ++fail; });
  ASSERT_TRUE(Frames([&] { return ok == 2; }));
  client->LuaSendMessgeData(Body(5, 6, B("again")));
  ASSERT_TRUE(Frames([&] { return got.size() == 1; }));
  EXPECT_EQ(got[0].rest, B("again"));
  host.host->RunClose();  // application end closes clients made by CreateSocket
  EXPECT_FALSE(client->isConnect());
}

}  // namespace
