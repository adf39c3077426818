// Engine-free halves of the transports: WebSocket framing and handshake, the typed byte
// stream, the framed packet codec, gzip, and URL rewriting.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <numeric>
#include <random>

#include "net/data_holder.h"
#include "net/data_stream.h"
#include "net/dns_service.h"
#include "net/gzip.h"
#include "net/zel_websocket.h"
#include "tests/net/net_test_util.h"

using namespace net;
using nettest::B;
using nettest::Bytes;

namespace {

TEST(WsHandshake, AcceptValueAndReplyCheck) {
  // The sample key and answer from the WebSocket standard, RFC 6455.
  EXPECT_EQ(WebSocketAcceptFor("dGhlIHNhbXBsZSBub25jZQ=="), "s3pPLMBiTxaQ9kYGzzhZRbK+xOo=");
  const std::string key = "dGhlIHNhbXBsZSBub25jZQ==";
  // A reply passes only with HTTP/1.1, status 101 and the accept value that belongs to the key.
  // The reason text is free, the header name may be in any case, and spaces around the value are
  // ignored.
  struct Case {
    const char* head;
    bool ok;
  } cases[] = {
      {"HTTP/1.1 101 Switching Protocols\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", true},
      {"HTTP/1.1 101 OK\r\nsec-websocket-accept:   s3pPLMBiTxaQ9kYGzzhZRbK+xOo=  \r\n\r\n", true},
      {"HTTP/1.1 200 OK\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", false},
      {"HTTP/1.1 101 Switching\r\nSec-WebSocket-Accept: AAAAAAAAAAAAAAAAAAAAAAAAAAA=\r\n\r\n", false},
      {"HTTP/1.1 101 Switching\r\n\r\n", false},
      {"HTTP/1.0 101 Switching\r\nSec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n", false},
      {"garbage", false},
      {"", false},
  };
  for (auto& c : cases) EXPECT_EQ(CheckUpgradeReply(c.head, key), c.ok) << c.head;
  // The result is the offset just past the blank line: 12 characters plus 4 for the two line ends.
  // Zero means that the head is not complete yet.
  EXPECT_EQ(FindHeadEnd("HTTP/1.1 101\r\n\r\nxyz"), 16u);
  EXPECT_EQ(FindHeadEnd("HTTP/1.1 101\r\n\r"), 0u);
}

TEST(WsHandshake, UrlPartsAndRequestLines) {
  auto ws = ZelWebsocket::New("ws://game.example:8080/?token=1&x=2", "M", "S", {});
  EXPECT_EQ(ws->Host(), "game.example");
  EXPECT_EQ(ws->Port(), 8080);
  // The query is part of the path, because it has to appear in the request line.
  EXPECT_EQ(ws->Path(), "/?token=1&x=2");
  ws->SetHeaders(ZelWebsocket::HeaderList{{"X-Token", "abc"}});
  std::string req = ws->BuildHttpHeader();
  // rfind with position 0 tests only for a prefix. The rest of the request starts with a random
  // key, so it is checked separately.
  EXPECT_EQ(req.rfind("GET /?token=1&x=2 HTTP/1.1\r\nHost: game.example:8080\r\n"
                      "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: ", 0), 0u)
      << req;
  // Custom headers come last, directly before the blank line that closes the request.
  EXPECT_NE(req.find("Sec-WebSocket-Version: 13\r\nX-Token: abc\r\n\r\n"), std::string::npos);
  auto key1 = nettest::KeyOf(req), key2 = nettest::KeyOf(ws->BuildHttpHeader());
  // 16 bytes make 24 characters in Base64. Each built header must carry a fresh key, so the reply
  // has to be checked against the key of the request that was sent.
  EXPECT_EQ(key1.size(), 24u);
  EXPECT_NE(key1, key2);

  // -1 says that the URL names no port.
  EXPECT_EQ(ZelWebsocket::New("ws://h/p", "M", "S", {})->Port(), -1);
  // The brackets of an IPv6 host stay, and the colons inside them are not taken for the port
  // separator.
  EXPECT_EQ(ZelWebsocket::New("ws://[::1]:9/a", "M", "S", {})->Host(), "[::1]");
  // In order: no slash after the host, no scheme, a single slash, an empty host, a port above
  // 65535, and a port with a letter in it.
  for (const char* bad : {"ws://host:80", "no uri", "ws:/x/y", "ws://:80/", "ws://h:99999/", "ws://h:8x/"})
    EXPECT_THROW(ZelWebsocket::New(bad, "M", "S", {}), std::invalid_argument) << bad;
}

TEST(WsFrames, EncoderSizesAndMasking) {
  const uint8_t mask[4] = {0x11, 0x22, 0x33, 0x44};
  // The total is 2 head bytes, 0, 2 or 8 bytes of extended length, 4 mask bytes and the payload:
  // 125 gives 131, 126 gives 134, 65536 gives 65550. The second byte is 0x80 for the mask plus the
  // length or its marker, so 125 gives 0xFD. Pings and pongs may carry at most 125 bytes; beyond
  // that the encoder returns an empty frame, shown as total 0.
  struct Case {
    size_t n;
    WsKind kind;
    size_t total;
    uint8_t b0, b1;
  } cases[] = {
      {125, WsKind::Binary, 131, 0x82, 0xFD}, {126, WsKind::Binary, 134, 0x82, 0xFE},
      {65535, WsKind::Binary, 65543, 0x82, 0xFE}, {65536, WsKind::Binary, 65550, 0x82, 0xFF},
      {3, WsKind::Text, 9, 0x81, 0x83}, {8, WsKind::Ping, 14, 0x89, 0x88},
      {0, WsKind::Pong, 6, 0x8A, 0x80}, {126, WsKind::Ping, 0, 0, 0}, {126, WsKind::Pong, 0, 0, 0},
  };
  for (auto& c : cases) {
    Bytes data(c.n);
    for (size_t i = 0; i < c.n; ++i) data[i] = static_cast<uint8_t>(i * 7);
    Bytes f = EncodeClientFrame(data, c.kind, mask);
    ASSERT_EQ(f.size(), c.total) << c.n;
    if (!c.total) continue;
    EXPECT_EQ(f[0], c.b0);
    EXPECT_EQ(f[1], c.b1);
    // Offset of the mask key, found by taking the payload and the key itself off the end.
    size_t head = f.size() - c.n - 4;
    EXPECT_TRUE(std::equal(mask, mask + 4, f.begin() + static_cast<long>(head)));
    for (size_t i = 0; i < c.n; ++i) ASSERT_EQ(f[head + 4 + i] ^ mask[i % 4], data[i]) << i;
  }
}

// One delivered frame. The payload is a copy, because the span given to the sink is not owned by
// it.
struct Got {
  int op;
  bool fin;
  Bytes payload;
};

WsFrameReader::Fault Feed(WsFrameReader& r, const Bytes& bytes, std::vector<Got>& out,
                          size_t chunk = SIZE_MAX) {
  // Plays the part of the socket: copies bytes into the reader's own span, commits them, and stops
  // at the first fault, so bytes after a bad frame are not offered.
  size_t off = 0;
  auto fault = WsFrameReader::Fault::None;
  auto sink = [&](int op, bool fin, std::span<const uint8_t> p) {
    out.push_back({op, fin, Bytes(p.begin(), p.end())});
    return true;
  };
  while (off < bytes.size() && fault == WsFrameReader::Fault::None) {
    auto span = r.WriteSpan();
    // The step is limited by the room in the reader, by the bytes left and by the chunk size, so a
    // large frame passes through the reader in several commits.
    size_t n = std::min({span.size(), bytes.size() - off, chunk});
    std::memcpy(span.data(), bytes.data() + off, n);
    off += n;
    fault = r.Commit(n, sink);
  }
  return fault;
}

TEST(WsFrames, ReaderTakesOutWholeFramesAndKeepsThePartialOne) {
  WsFrameReader r;
  std::vector<Got> got;
  Bytes in = nettest::ServerFrame(0x82, B("one"));
  auto second = nettest::ServerFrame(0x81, B("two"));
  in.insert(in.end(), second.begin(), second.end());
  // The head of a third frame that announces 5 bytes, of which only one arrives. These 3 bytes are
  // what the reader must still hold.
  in.insert(in.end(), {0x82, 0x05, 'a'});
  EXPECT_EQ(Feed(r, in, got), WsFrameReader::Fault::None);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].payload, B("one"));
  EXPECT_EQ(got[1].op, 1);
  EXPECT_EQ(r.Held(), 3u);
}

TEST(WsFrames, LargeFramesGrowThenShrinkTheBuffer) {
  // 300 needs the two-byte length and fits into the 1024-byte buffer; 70000 needs the eight-byte
  // length and makes the buffer grow.
  for (size_t n : {300u, 70000u}) {
    for (size_t chunk : {size_t(1), size_t(977), SIZE_MAX}) {
      if (n == 70000 && chunk == 1) continue;
      WsFrameReader r;
      std::vector<Got> got;
      Bytes payload(n);
      for (size_t i = 0; i < n; ++i) payload[i] = static_cast<uint8_t>(i * 31 + 5);
      EXPECT_EQ(Feed(r, nettest::ServerFrame(0x82, payload), got, chunk), WsFrameReader::Fault::None);
      ASSERT_EQ(got.size(), 1u);
      EXPECT_EQ(got[0].payload, payload);
      // After the frame is delivered the buffer is back at its starting size, so one large message
      // does not keep the memory.
      EXPECT_EQ(r.BufferSize(), 1024u);
      EXPECT_EQ(r.Held(), 0u);
    }
  }
}

TEST(WsFrames, RuleBreakingFramesFaultWithoutBuffering) {
  // A server must not mask its frames, and the reserved bits must be clear: 0xC2 is 0x82 with 0x40
  // set, 0x92 has 0x10 set. The last length is 0x01000001, which is 16777217 or one more than
  // 2^24.
  struct Case {
    const char* name;
    Bytes bytes;
    WsFrameReader::Fault fault;
  } cases[] = {
      {"masked", {0x82, 0x81, 1, 2, 3, 4, 'x'}, WsFrameReader::Fault::MaskOrReserved},
      {"rsv1", {0xC2, 0x01, 'x'}, WsFrameReader::Fault::MaskOrReserved},
      {"rsv3", {0x92, 0x01, 'x'}, WsFrameReader::Fault::MaskOrReserved},
      {"2^63", {0x82, 127, 0x80, 0, 0, 0, 0, 0, 0, 0}, WsFrameReader::Fault::TooLarge},
      {"2^40", {0x82, 127, 0, 0, 1, 0, 0, 0, 0, 0}, WsFrameReader::Fault::TooLarge},
      {"over cap", {0x82, 127, 0, 0, 0, 0, 0x01, 0, 0, 1}, WsFrameReader::Fault::TooLarge},
  };
  for (auto& c : cases) {
    WsFrameReader r;
    std::vector<Got> got;
    EXPECT_EQ(Feed(r, c.bytes, got), c.fault) << c.name;
    EXPECT_TRUE(got.empty()) << c.name;
    // The length is refused from the head alone, before any memory is reserved for the payload.
    EXPECT_EQ(r.BufferSize(), 1024u) << c.name;
  }
}

// ---- DataStream ----------------------------------------------------------------------------

Bytes Written(const std::function<void(DataStream&)>& f, bool be = false) {
  // A fresh stream writes little-endian unless told otherwise, as the first column of the table
  // shows.
  DataStream s;
  s.SetBigEndian(be);
  f(s);
  return s.ToByteArray();
}

TEST(DataStream, WidthsAndByteOrder) {
  // 4660 is 0x1234, so the two orders are easy to tell apart. In the texts only the length prefix
  // follows the byte order: String16 changes, while String8 with its one-byte length stays the
  // same.
  struct Case {
    const char* name;
    std::function<void(DataStream&)> write;
    Bytes le, be;
  } cases[] = {
      {"Int16", [](DataStream& s) { s.WriteInt16(4660); }, {0x34, 0x12}, {0x12, 0x34}},
      {"SInt16", [](DataStream& s) { s.WriteSInt16(-2); }, {0xFE, 0xFF}, {0xFF, 0xFE}},
      {"Int32", [](DataStream& s) { s.WriteInt32(0x01020304); }, {4, 3, 2, 1}, {1, 2, 3, 4}},
      {"SByte", [](DataStream& s) { s.WriteSByte(-1); }, {0xFF}, {0xFF}},
      {"Long", [](DataStream& s) { s.WriteLong(-2); }, {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
      {"Float", [](DataStream& s) { s.WriteFloat(1.0f); }, {0, 0, 0x80, 0x3F}, {0x3F, 0x80, 0, 0}},
      {"Double", [](DataStream& s) { s.WriteDouble(1.0); }, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F},
       {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}},
      {"String8", [](DataStream& s) { s.WriteString8("abc"); }, {3, 'a', 'b', 'c'}, {3, 'a', 'b', 'c'}},
      {"String16", [](DataStream& s) { s.WriteString16("abc"); }, {3, 0, 'a', 'b', 'c'}, {0, 3, 'a', 'b', 'c'}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Written(c.write), c.le) << c.name;
    EXPECT_EQ(Written(c.write, true), c.be) << c.name;
  }
}

TEST(DataStream, ReadsGiveTheMembersTypes) {
  Bytes ff{0xFF, 0xFF};
  // The same two bytes read as 65535 or as -1: ReadInt16 is unsigned and ReadSInt16 is signed.
  EXPECT_EQ(DataStream(ff).ReadInt16(), 65535);
  EXPECT_EQ(DataStream(ff).ReadSInt16(), -1);
  // 2^53 + 1 is the first whole number a double cannot hold. ReadLong goes through a double and
  // gives 2^53, while ReadSInt64 keeps the exact value.
  const int64_t big = (int64_t{1} << 53) + 1;
  DataStream w;
  w.WriteSInt64(big);
  DataStream r1(w.ToByteArray()), r2(w.ToByteArray());
  EXPECT_EQ(r1.ReadLong(), std::ldexp(1.0, 53));
  EXPECT_EQ(r2.ReadSInt64(), big);
  DataStream be(Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0});
  be.SetBigEndian(true);
  EXPECT_EQ(be.ReadDouble(), 1.0);
  DataStream be16(Bytes{0x12, 0x34});
  be16.SetBigEndian(true);
  EXPECT_EQ(be16.ReadInt16(), 4660);
  // Three texts in a row: a one-byte length, a two-byte little-endian length, and a last one that
  // announces 9 bytes but has a single one left.
  DataStream strs(Bytes{3, 'a', 'b', 'c', 3, 0, 'x', 'y', 'z', 9, 'q'});
  EXPECT_EQ(strs.ReadString8(), "abc");
  EXPECT_EQ(strs.ReadString16(), "xyz");
  EXPECT_EQ(strs.ReadString8(), "q");  // a short remainder gives what is left
  // Numbers do not get the leniency of texts: with too few bytes left the read throws.
  EXPECT_THROW(strs.ReadInt32(), EndOfStreamError);
}

TEST(DataStream, FixedTextFieldsAndBounds) {
  DataStream s(Bytes{0x61, 0x62, 0, 0, 0x63, 0, 0, 0});
  // With true each byte is one character, otherwise two bytes are. The result keeps the full field
  // length, but everything after the first zero character is zero too: the 'c' here and the 'z'
  // below are gone.
  EXPECT_EQ(s.ReadStringByLength(8, true), std::string("ab\0\0\0\0\0\0", 8));
  DataStream u16(Bytes{'h', 0, 'i', 0, 0, 0, 'z', 0});
  EXPECT_EQ(u16.ReadStringByLength(8), std::string("hi\0\0", 4));
  DataStream shortfield(Bytes{'a', 0, 'b', 0});
  // Ten bytes are asked for and four are there: the read gives two characters and moves the
  // position by 4 only.
  EXPECT_EQ(shortfield.ReadStringByLength(10), "ab");
  EXPECT_EQ(shortfield.Position(), 4);
  EXPECT_THROW(shortfield.ReadStringByLength(-1), std::out_of_range);
  DataStream fixed(Bytes(8, 0));
  fixed.Seek(3, DataStream::SeekOrigin::Begin);
  // The whole content comes back, wherever the position is.
  EXPECT_EQ(fixed.ToByteArray().size(), 8u);
  fixed.SetPosition(20);  // past the end: fixed-size texts read nothing there
  EXPECT_EQ(fixed.ReadStringByLength(4), "");
  // A stream built on given bytes has a fixed size: the integer fills all four and the next byte
  // has no room. The default-built stream below grows instead.
  DataStream four(Bytes(4, 0));
  four.WriteInt32(7);
  EXPECT_THROW(four.WriteByte(1), std::runtime_error);
  DataStream grow;
  // 256 does not fit the one-byte length and 65536 does not fit the two-byte one. The length is
  // checked before anything is written.
  EXPECT_THROW(grow.WriteString8(std::string(256, 'x')), std::length_error);
  EXPECT_THROW(grow.WriteString16(std::string(65536, 'x')), std::length_error);
  EXPECT_EQ(grow.Length(), 0);  // nothing written by a refused text
}

// ---- DataHolder ----------------------------------------------------------------------------

std::string Hex(const std::vector<uint8_t>& t) {
  static const char* d = "0123456789abcdef";
  std::string s;
  for (uint8_t b : t) {
    // High digit first, two characters per byte, so a full map of 256 entries becomes a text of
    // 512.
    s += d[b >> 4];
    s += d[b & 15];
  }
  return s;
}

std::array<std::string, 8> IdentityTexts() {
  std::vector<uint8_t> id(256);
  std::iota(id.begin(), id.end(), 0);
  std::array<std::string, 8> t;
  // With identity maps the ciphering changes nothing, so expected packets can be written down as
  // plain bytes.
  t.fill(Hex(id));
  return t;
}

// Random send maps with their inverses as the receive maps, so a client reads its own packets.
std::array<std::string, 8> PermutedTexts(unsigned seed) {
  // A fixed seed gives the same maps on every run, so a failure can be repeated.
  std::mt19937 rng(seed);
  auto perm = [&] {
    std::vector<uint8_t> p(256);
    std::iota(p.begin(), p.end(), 0);
    std::shuffle(p.begin(), p.end(), rng);
    return p;
  };
  auto inv = [](const std::vector<uint8_t>& p) {
    std::vector<uint8_t> q(256);
    // If p sends i to p[i], then q sends p[i] back to i. That works only because p holds each
    // value exactly once.
    for (int i = 0; i < 256; ++i) q[p[i]] = static_cast<uint8_t>(i);
    return q;
  };
  auto head = perm(), check = perm(), body = perm(), body2 = perm();
  // The order counts, since the maps are addressed by index: a send map and its inverse for the
  // head, the same pair for the check byte, then both body send maps before both of their
  // inverses.
  return {Hex(head), Hex(inv(head)), Hex(check), Hex(inv(check)),
          Hex(body), Hex(body2), Hex(inv(body)), Hex(inv(body2))};
}

class DataHolderTest : public ::testing::Test {
 protected:
  // The maps are shared by all holders and some tests install others, so each test starts by
  // installing the identity again.
  void SetUp() override { DataHolder::InstallMaps(IdentityTexts()); }
  nettest::HostFixture host;
};

TEST_F(DataHolderTest, IdentityTableVector) {
  Bytes packet;
  FramedHead head;
  DataHolder::FramePacket(Bytes{1, 0, 2, 0}, 7, 0, packet, &head);
  // The check byte, the 7 passed in, the length 9 with its high byte first, a zero, then the four
  // body bytes. The check byte brings the sum to 256: 7 + 9 + 1 + 2 is 19, and 256 - 19 is 237 or
  // 0xED.
  EXPECT_EQ(packet, (Bytes{0xED, 0x07, 0x00, 0x09, 0x00, 0x01, 0x00, 0x02, 0x00}));
  EXPECT_EQ(head.LowLen, 9);
  DataHolder h;
  // One byte short of the announced 9, so the packet must not count as finished until the next
  // push.
  h.PushData(packet, 8);
  EXPECT_FALSE(h.IsFinished());
  h.PushData(Bytes{packet[8]}, 1);
  ASSERT_TRUE(h.IsFinished());
  EXPECT_EQ(h.SoketDecryptData(), (Bytes{1, 0, 2, 0}));
  // Reading the body does not take the packet out of the buffer; this call does, and leaves
  // nothing behind.
  h.RemoveFromHead();
  EXPECT_EQ(h.Count(), 0);
  EXPECT_EQ(DataHolder::CheckCodeByte(Bytes{7, 0, 9, 0, 1, 0, 2, 0}, 0), 0xED);
}

TEST_F(DataHolderTest, PermutedMapsRoundTripAcrossSplitPoints) {
  DataHolder::InstallMaps(PermutedTexts(42));
  std::mt19937 rng(7);
  for (int round = 0; round < 50; ++round) {
    std::vector<Bytes> bodies;
    Bytes wire;
    for (int k = 0; k < 3; ++k) {
      Bytes body(4 + rng() % 600);
      for (auto& b : body) b = static_cast<uint8_t>(rng());
      Bytes packet;
      DataHolder::FramePacket(body, static_cast<uint8_t>(rng() % 255), 0, packet);
      // The three packets are joined without gaps, so their borders can be found only from the
      // lengths in their heads.
      wire.insert(wire.end(), packet.begin(), packet.end());
      bodies.push_back(body);
    }
    DataHolder h;
    std::vector<Bytes> got;
    size_t off = 0;
    while (off < wire.size()) {
      // Pieces of 1 to 300 bytes against bodies of 4 to 603: a piece can end inside a head or
      // finish more than one packet, which is why the loop below repeats until no packet is
      // complete.
      size_t n = std::min<size_t>(1 + rng() % 300, wire.size() - off);
      h.PushData(std::span<const uint8_t>(wire.data() + off, n), static_cast<int32_t>(n));
      off += n;
      while (h.IsFinished()) {
        got.push_back(h.SoketDecryptData());
        // The received body is emptied by the caller before the packet is removed and the next one
        // is looked at.
        h.mRecvData.clear();
        h.RemoveFromHead();
      }
      ASSERT_FALSE(h.Faulted());
    }
    EXPECT_EQ(got, bodies);
    EXPECT_EQ(h.Count(), 0);
  }
}

TEST_F(DataHolderTest, BadLengthsAndCheckCodesAreRefusedAndLogged) {
  // Five head bytes and a four-byte command make 9 the shortest packet accepted here, so 8 is
  // refused with the same message as 5. In the last case the length is fine but the check byte is
  // wrong, and the log names the commands 1 and 2 taken from the body.
  struct Case {
    const char* name;
    Bytes packet;
    const char* log;
  } cases[] = {
      {"length 5", {0, 0, 0, 5, 0, 1, 2, 3, 4}, "E 数据包的长度小于5个字节"},
      {"length 8", {0, 0, 0, 8, 0, 1, 2, 3, 4}, "E 数据包的长度小于5个字节"},
      {"bad check", {0x11, 7, 0, 9, 0, 1, 0, 2, 0}, "E 校验失败，主命令：1子命令 ：2"},
  };
  for (auto& c : cases) {
    // Each case must add exactly one line, so the lines of the case before are dropped.
    host.host->ClearLog();
    DataHolder h;
    h.PushData(c.packet);
    EXPECT_FALSE(h.IsFinished()) << c.name;
    EXPECT_TRUE(h.Faulted()) << c.name;
    ASSERT_EQ(host.host->LogLines().size(), 1u) << c.name;
    EXPECT_EQ(host.host->LogLines()[0], c.log);
  }
}

TEST_F(DataHolderTest, SecondBodyMapAndShortTables) {
  auto texts = IdentityTexts();
  std::vector<uint8_t> plus1(256);
  // The cast wraps 255 + 1 to 0, so the map still holds each value once.
  for (int i = 0; i < 256; ++i) plus1[i] = static_cast<uint8_t>(i + 1);
  texts[SubstitutionMaps::Crevasse2] = Hex(plus1);
  DataHolder::InstallMaps(texts);
  // Byte 2 deciphers to 3: the second body receive map applies.
  Bytes packet{0, 0, 3, 9, 0, 1, 0, 2, 0};
  // Byte 0 is filled in last, because it is computed from the other eight.
  packet[0] = DataHolder::CheckCodeByte(std::span<const uint8_t>(packet).subspan(1), 0);
  DataHolder h;
  h.PushData(packet);
  ASSERT_TRUE(h.IsFinished());
  // Each body byte went through the map that adds one: 1, 0, 2, 0 became 2, 1, 3, 1. The first
  // body map would have left them unchanged.
  EXPECT_EQ(h.SoketDecryptData(), (Bytes{2, 1, 3, 1}));

  // 511 digits make 255 whole bytes, and the odd digit is dropped. Installing such a map is
  // accepted; the error comes only when a packet is framed with it.
  texts[SubstitutionMaps::Encrypt] = texts[SubstitutionMaps::Encrypt].substr(0, 511);
  DataHolder::InstallMaps(texts);
  EXPECT_EQ(DataHolder::GetSendMap(0).size(), 255u);
  Bytes out;
  EXPECT_THROW(DataHolder::FramePacket(Bytes{1, 0, 2, 0}, 0, 0, out), std::runtime_error);
  texts[SubstitutionMaps::Encrypt] = "zz";
  EXPECT_THROW(DataHolder::InstallMaps(texts), std::invalid_argument);
  EXPECT_THROW(DataHolder::FramePacket(Bytes(DataHolder::kMaxBody + 1), 0, 0, out), std::exception);
}

// ---- gzip and URL rewriting ---------------------------------------------------------------

TEST(Gzip, InflatesAndRefusesCorruptData) {
  Bytes src = B("abc");
  z_stream zs{};
  // Adding 16 to the window bits makes zlib write a gzip head and trailer instead of its own
  // format.
  deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  Bytes gz(64);
  zs.next_in = src.data();
  zs.avail_in = 3;
  zs.next_out = gz.data();
  zs.avail_out = 64;
  deflate(&zs, Z_FINISH);
  // avail_out is the room left over, so the difference is the number of bytes written.
  gz.resize(64 - zs.avail_out);
  deflateEnd(&zs);
  // Despite its name the function inflates: compressed bytes go in and the source text comes out.
  EXPECT_EQ(ZelWebsocket::GZipDeflate(gz), src);
  EXPECT_THROW(ZelWebsocket::GZipDeflate(B("not gzip at all")), std::runtime_error);
  // The gzip head takes 10 bytes, so the cut keeps only 2 bytes of data and the stream never
  // reaches its end.
  Bytes cut(gz.begin(), gz.begin() + 12);
  EXPECT_THROW(ZelWebsocket::GZipDeflate(cut), std::runtime_error);
}

TEST(DnsService, UrlRewriteAndLiterals) {
  nettest::HostFixture host;
  // Answers from a fixed table and throws for other names, so the test sends no query to a real
  // server.
  net::SetResolver([](const std::string& h) -> std::vector<ResolvedAddress> {
    if (h == "dual.test") return {{false, "127.0.0.1"}, {true, "::1"}};
    if (h == "v4.test") return {{false, "127.0.0.2"}};
    throw std::runtime_error("no such host " + h);
  });
  DnsService d;
  // The switch and the account are static, so they are set to a known state before the first
  // check.
  DnsService::isHttpDnsEnabled = false;
  DnsService::_accountId.clear();
  DnsService::_secretKey.clear();
  auto off = d.TryParseIpFromUrl("http://H:8080/p?q=1");
  // With the service off the URL comes back untouched and the host is left empty, even though the
  // URL contains one.
  EXPECT_FALSE(off.replaced);
  EXPECT_EQ(off.url, "http://H:8080/p?q=1");
  EXPECT_EQ(off.host, "");
  EXPECT_EQ(d.ParseIpFromHost("10.1.2.3"), "10.1.2.3");
  // When a name has both kinds of address, the IPv6 one is chosen, although it is second in the
  // list.
  EXPECT_EQ(d.ParseIpFromHost("dual.test"), "::1");
  EXPECT_EQ(d.ParseIpFromHost("v4.test"), "127.0.0.2");
  EXPECT_EQ(d.ParseIpFromHost("nowhere.test"), std::nullopt);
  // Of the lookups so far only the failed one has written to the log.
  EXPECT_EQ(host.host->LogLines().size(), 1u);

  d.SetHttpDnsAccount("acc", "secret");
  d.HttpDnsEnabled(true);
  EXPECT_TRUE(d.isInited);
  EXPECT_EQ(d.HttpDnsParseHost("H"), "");
  EXPECT_EQ(d.ParseIpFromHost("10.1.2.3"), "10.1.2.3");
  // With the service on, a failed lookup gives an empty string, where it gave no value at all
  // before.
  EXPECT_EQ(d.ParseIpFromHost("nowhere.test"), "");
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://gs.test:8080/p?q=1", "gs.test"}, {"http://gs.test/p", "gs.test"},
      {"http://gs.test", ""}, {"http://gs.test:8080", ""}, {"no scheme/x", ""},
  };
  for (auto& c : cases) {
    auto r = d.TryParseIpFromUrl(c.url);
    EXPECT_FALSE(r.replaced) << c.url;
    EXPECT_EQ(r.url, c.url);
    EXPECT_EQ(r.host, c.host) << c.url;
    EXPECT_EQ(d.ParseIpFromUrl(c.url), c.url);
  }
  // The second account argument must not appear in any log line.
  for (auto& line : host.host->LogLines()) EXPECT_EQ(line.find("secret"), std::string::npos);
  DnsService::isHttpDnsEnabled = false;
  // Removes the table resolver, which would otherwise stay in place for later tests.
  net::SetResolver(nullptr);
}

}  // namespace
