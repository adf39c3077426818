/*
 * Implements the byte-level side of a WebSocket client without touching a socket. The free
 * functions make the upgrade request, check the reply against the key that was sent, and encode
 * masked client frames. WsFrameReader handles the other direction: the caller fills WriteSpan(),
 * Commit() counts the bytes, and Process() takes whole frames off the front, with FrontComplete()
 * parsing the header and sizing the block for it. The reader has no lock, so its calls must not
 * overlap; only the size caps are atomic.
 */
#include "net/ws_frame.h"

#include <openssl/evp.h>
#include <sys/random.h>
#include <openssl/sha.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace net {

namespace {
std::atomic<int64_t> g_max_frame{WsLimits::kDefaultMaxFrame};
std::atomic<int64_t> g_max_message{WsLimits::kDefaultMaxMessage};

std::string Base64(const unsigned char* p, size_t n) {
  // Four characters per started group of three bytes: 16 bytes give 24, a 20-byte digest gives 28.
  // EVP_EncodeBlock also writes a closing zero, which lands on the string's own terminator.
  std::string out(4 * ((n + 2) / 3), '\0');
  int len = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()), p, static_cast<int>(n));
  out.resize(static_cast<size_t>(len));
  return out;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool IEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}
}  // namespace

int64_t WsLimits::MaxFrame() { return g_max_frame.load(std::memory_order_relaxed); }
int64_t WsLimits::MaxMessage() { return g_max_message.load(std::memory_order_relaxed); }
void WsLimits::Set(int64_t max_frame, int64_t max_message) {
  g_max_frame.store(max_frame, std::memory_order_relaxed);
  g_max_message.store(max_message, std::memory_order_relaxed);
}

void CryptoRandom(void* out, size_t n) {
  // The kernel's cryptographic source: no per-thread state to set up or tear down.
  auto* p = static_cast<unsigned char*>(out);
  while (n) {
    ssize_t got = getrandom(p, n, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("random source failed");
    }
    p += got;
    n -= static_cast<size_t>(got);
  }
}

std::string MakeWebSocketKey() {
  unsigned char raw[16];
  CryptoRandom(raw, sizeof raw);
  return Base64(raw, sizeof raw);
}

std::string WebSocketAcceptFor(std::string_view key) {
  std::string s(key);
  s += "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(s.data()), s.size(), digest);
  return Base64(digest, sizeof digest);
}

std::string BuildUpgradeRequest(std::string_view path, std::string_view host, int port,
                                std::string_view key,
                                const std::vector<std::pair<std::string, std::string>>& headers) {
  std::string r;
  r.reserve(256);
  r.append("GET ").append(path).append(" HTTP/1.1\r\n");
  r.append("Host: ").append(host).append(":").append(std::to_string(port)).append("\r\n");
  r.append("Upgrade: websocket\r\n");
  r.append("Connection: Upgrade\r\n");
  r.append("Sec-WebSocket-Key: ").append(key).append("\r\n");
  r.append("Sec-WebSocket-Version: 13\r\n");
  for (auto& [name, value] : headers) r.append(name).append(": ").append(value).append("\r\n");
  r.append("\r\n");
  return r;
}

size_t FindHeadEnd(std::string_view bytes) {
  size_t p = bytes.find("\r\n\r\n");
  return p == std::string_view::npos ? 0 : p + 4;
}

bool CheckUpgradeReply(std::string_view head, std::string_view key) {
  size_t p = head.find("HTTP/1.1 ");
  if (p == std::string_view::npos) return false;
  std::string_view rest = head.substr(p + 9);
  size_t sp = rest.find(' ');
  std::string_view code = rest.substr(0, sp);
  // A status line without a reason phrase has no space after the code, so the first space may lie
  // in a later field: "101\r\nUpgrade:" is cut back to "101" here.
  size_t eol = code.find('\r');
  if (eol != std::string_view::npos) code = code.substr(0, eol);
  if (code != "101") return false;
  const std::string want = WebSocketAcceptFor(key);
  size_t line = head.find("\r\n");
  // line is the CR LF before a field. The first Sec-WebSocket-Accept decides; later ones are not
  // looked at.
  while (line != std::string_view::npos && line + 2 < head.size()) {
    size_t start = line + 2;
    size_t end = head.find("\r\n", start);
    std::string_view field =
        head.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    size_t colon = field.find(':');
    if (colon != std::string_view::npos &&
        IEquals(Trim(field.substr(0, colon)), "Sec-WebSocket-Accept"))
      return Trim(field.substr(colon + 1)) == want;
    line = end;
  }
  return false;
}

bool EncodeClientFrameInto(std::span<const uint8_t> data, WsKind kind, const uint8_t mask[4],
                           std::vector<uint8_t>& out) {
  const size_t n = data.size();
  uint8_t b0 = 0x81;
  if (kind == WsKind::Binary) b0 = 0x82;
  else if (kind == WsKind::Ping) b0 = 0x89;
  else if (kind == WsKind::Pong) b0 = 0x8A;
  if ((kind == WsKind::Ping || kind == WsKind::Pong) && n > 125) return false;
  size_t head = n < 126 ? 2 : n <= 65535 ? 4 : 10;
  out.resize(head + 4 + n);
  uint8_t* p = out.data();
  p[0] = b0;
  if (n < 126) {
    p[1] = static_cast<uint8_t>(0x80 | n);
  } else if (n <= 65535) {
    // 0xFE is the mask bit plus 126, the sign that a 16-bit length follows, high byte first. For n
    // = 300 the length bytes are 0x01 and 0x2C, and the frame takes 4 + 4 + 300 = 308 bytes.
    p[1] = 0xFE;
    p[2] = static_cast<uint8_t>(n >> 8);
    p[3] = static_cast<uint8_t>(n);
  } else {
    p[1] = 0xFF;
    uint64_t v = n;
    for (int i = 0; i < 8; ++i) p[2 + i] = static_cast<uint8_t>(v >> (56 - 8 * i));
  }
  std::memcpy(p + head, mask, 4);
  uint8_t* dst = p + head + 4;
  const uint8_t* src = data.data();
  size_t i = 0;
  // Word-at-a-time XOR; the key repeats every 4 bytes so an 8-byte key word lines up.
  uint64_t k8;
  uint8_t kk[8] = {mask[0], mask[1], mask[2], mask[3], mask[0], mask[1], mask[2], mask[3]};
  std::memcpy(&k8, kk, 8);
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, src + i, 8);
    w ^= k8;
    std::memcpy(dst + i, &w, 8);
  }
  // i is a multiple of 8 here, so the key stays in step: with n = 13 the word loop covers bytes 0
  // to 7, and bytes 8 to 12 take mask[0] to mask[3], then mask[0].
  for (; i < n; ++i) dst[i] = src[i] ^ mask[i & 3];
  return true;
}

std::vector<uint8_t> EncodeClientFrame(std::span<const uint8_t> data, WsKind kind,
                                       const uint8_t mask[4]) {
  std::vector<uint8_t> out;
  if (!EncodeClientFrameInto(data, kind, mask, out)) out.clear();
  return out;
}

WsFrameReader::WsFrameReader() : block_(kBlockSize) {}

void WsFrameReader::Reset() {
  if (block_.size() != kBlockSize) std::vector<uint8_t>(kBlockSize).swap(block_);
  start_ = received_ = expected_ = payload_len_ = header_len_ = 0;
  logical_ = kBaseSize;
  fin_ = false;
}

void WsFrameReader::Compact() {
  if (start_ == 0) return;
  if (received_) std::memmove(block_.data(), block_.data() + start_, received_);
  start_ = 0;
}

std::span<uint8_t> WsFrameReader::WriteSpan() {
  // Keep room for at least a base buffer's worth after what is held.
  if (block_.size() - start_ - received_ < kBaseSize) Compact();
  // Not empty after a Process that ended without a fault or a stop by the sink: an incomplete
  // front frame fits the block and still lacks at least one byte. The span dies with the next call
  // that moves or resizes the block.
  return {block_.data() + start_ + received_, block_.size() - start_ - received_};
}

bool WsFrameReader::FrontComplete(Fault& fault) {
  if (received_ < 2) return false;
  // The header was parsed in an earlier call and only payload is awaited, so it is not read again.
  if (expected_ > 0) return received_ >= expected_;
  const uint8_t* b = block_.data() + start_;
  // Frames from a server are not masked, and the reserved bits must be 0 when no extension is in
  // use.
  if ((b[1] & 0x80) || (b[0] & 0x70)) {
    fault = Fault::MaskOrReserved;
    return false;
  }
  fin_ = (b[0] & 0x80) != 0;
  uint64_t len = b[1] & 0x7F;
  size_t head = 2;
  if (len == 126) {
    // expected_ stays 0, so the parse starts over when the rest of the header arrives.
    if (received_ < 4) return false;
    len = (uint64_t{b[2]} << 8) | b[3];
    head = 4;
  } else if (len == 127) {
    if (received_ < 10) return false;
    len = 0;
    for (int i = 0; i < 8; ++i) len = (len << 8) | b[2 + i];
    head = 10;
  }
  // Checked before anything is sized by it: a length past the cap (or past a signed count)
  // ends the connection.
  const int64_t cap = WsLimits::MaxFrame();
  // The unsigned compare comes first, so the cast cannot turn a huge length negative.
  if (len > static_cast<uint64_t>(INT32_MAX) || static_cast<int64_t>(len) > cap) {
    fault = Fault::TooLarge;
    return false;
  }
  payload_len_ = static_cast<size_t>(len);
  header_len_ = head;
  expected_ = head + payload_len_;
  if (logical_ < expected_) logical_ = expected_;
  // Moving comes before growing: with start_ at 65000, 500 bytes held and a frame of 700, only 536
  // bytes are left, yet after Compact() the block is big enough.
  if (block_.size() - start_ < expected_) {
    Compact();
    if (block_.size() < expected_) block_.resize(expected_);
  }
  return received_ >= expected_;
}

WsFrameReader::Fault WsFrameReader::Process(const Sink& sink) {
  Fault fault = Fault::None;
  bool keep_going = true;
  while (keep_going && FrontComplete(fault)) {
    const uint8_t* b = block_.data() + start_;
    const int opcode = b[0] & 0x0F;
    std::span<const uint8_t> payload(b + header_len_, payload_len_);
    const size_t consumed = expected_;
    expected_ = payload_len_ = 0;
    // The payload points into block_, so it is valid only during this call; a sink that wants it
    // later has to copy it. The frame is dropped even when the sink returns false.
    keep_going = sink(opcode, fin_, payload);
    // Refresh: drop the frame; the buffer shrinks back once what is left fits the base size.
    start_ += consumed;
    received_ -= consumed;
    if (received_ == 0) start_ = 0;
    if (received_ < kBaseSize && logical_ > kBaseSize) logical_ = kBaseSize;
    if (block_.size() > kBlockSize && received_ < kBaseSize) {
      // A payload of 100000 bytes grows the block to 100010 with its header; once that frame is
      // consumed, a new 64 KiB block takes its place.
      std::vector<uint8_t> fresh(kBlockSize);
      if (received_) std::memcpy(fresh.data(), block_.data() + start_, received_);
      block_.swap(fresh);
      start_ = 0;
    }
    header_len_ = 0;
  }
  return fault;
}

WsFrameReader::Fault WsFrameReader::Commit(size_t n, const Sink& sink) {
  // Clamped to the room that WriteSpan() offered, so received_ cannot run past the block.
  received_ += std::min(n, block_.size() - start_ - received_);
  return Process(sink);
}

}  // namespace net
