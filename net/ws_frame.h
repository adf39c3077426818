#pragma once
// The engine-free half of the WebSocket client: the upgrade request and the reply check, frame
// encoding, and the growable receive buffer that finds whole frames in what the socket delivers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace net {

// Size caps for what a server may make the client hold. Frames or messages beyond them end the
// connection before anything is allocated.
struct WsLimits {
  static constexpr int64_t kDefaultMaxFrame = 16 * 1024 * 1024;
  static constexpr int64_t kDefaultMaxMessage = 64 * 1024 * 1024;
  static int64_t MaxFrame();
  static int64_t MaxMessage();
  static void Set(int64_t max_frame, int64_t max_message);
};

// 16 random bytes from the system's cryptographic source, Base64 (24 characters).
std::string MakeWebSocketKey();
// base64(SHA-1(key + the protocol GUID)).
std::string WebSocketAcceptFor(std::string_view key);
void CryptoRandom(void* out, size_t n);  // throws when the source fails

std::string BuildUpgradeRequest(std::string_view path, std::string_view host, int port,
                                std::string_view key,
                                const std::vector<std::pair<std::string, std::string>>& headers);

// Index just past the first CR LF CR LF, or 0 when the head is not complete.
size_t FindHeadEnd(std::string_view bytes);
// True when the head's status after the first "HTTP/1.1 " is 101 and its Sec-WebSocket-Accept
// field (name matched without regard to case, value trimmed) equals the value for `key`.
bool CheckUpgradeReply(std::string_view head, std::string_view key);

enum class WsKind : int32_t { None = 0, Text = 1, Binary = 2, Ping = 9, Pong = 10 };

// One client frame: FIN set, masked with `mask`. Empty when a control frame would exceed 125
// bytes (nothing is sent then).
std::vector<uint8_t> EncodeClientFrame(std::span<const uint8_t> data, WsKind kind,
                                       const uint8_t mask[4]);
// Writes the frame into `out` (resized); false for an oversized control frame.
bool EncodeClientFrameInto(std::span<const uint8_t> data, WsKind kind, const uint8_t mask[4],
                           std::vector<uint8_t>& out);

// The receive buffer: 1024 bytes at first, grows to fit one frame, shrinks back to 1024 as
// soon as what is left fits (BufferSize() follows these rules). Underneath, the socket reads
// into a larger block so that one read can bring many small frames; a block grown for a large
// frame is given back once what is left fits the base block again. Commit() takes out every
// complete frame and hands it to the sink in order.
class WsFrameReader {
 public:
  static constexpr size_t kBaseSize = 1024;
  static constexpr size_t kBlockSize = 64 * 1024;
  enum class Fault { None, MaskOrReserved, TooLarge };
  // Called once per complete frame: (opcode, fin, payload). Return false to stop processing
  // (the connection ended inside the handler).
  using Sink = std::function<bool(int opcode, bool fin, std::span<const uint8_t> payload)>;

  WsFrameReader();
  // Drops everything held; the buffer returns to 1024 bytes.
  void Reset();
  std::span<uint8_t> WriteSpan();
  // Adds n bytes written into WriteSpan() and processes the buffer. Returns Fault::None unless
  // a frame broke the rules (then nothing more is taken out).
  Fault Commit(size_t n, const Sink& sink);
  // Processes what is held without new bytes (e.g. bytes that followed the reply head).
  Fault Process(const Sink& sink);

  size_t BufferSize() const { return logical_; }
  size_t Held() const { return received_; }

 private:
  bool FrontComplete(Fault& fault);
  void Compact();

  std::vector<uint8_t> block_;
  size_t start_ = 0;     // offset of the frame at the front within block_
  size_t received_ = 0;  // bytes held from start_
  size_t logical_ = kBaseSize;
  size_t expected_ = 0;  // whole frame, header included; 0 while the header is not parsed
  size_t payload_len_ = 0;
  size_t header_len_ = 0;
  bool fin_ = false;
};

}  // namespace net
