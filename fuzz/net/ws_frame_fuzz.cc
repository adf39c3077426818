// Server bytes into the WebSocket frame reader, split at points the input chooses. Nothing
// may be held beyond the frame cap, and no payload may reach past what was received.
#include <cstdint>
#include <cstring>
#include <cstdlib>

#include "net/ws_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = [] {
    net::WsLimits::Set(1 << 20, 4 << 20);
    return true;
  }();
  (void)init;
  if (size < 1) return 0;
  const size_t chunk = 1 + data[0] % 64;
  data++;
  size--;
  net::WsFrameReader r;
  size_t off = 0, total = 0;
  auto sink = [&](int op, bool fin, std::span<const uint8_t> p) {
    if (op < 0 || op > 15) std::abort();
    total += p.size();
    if (total > off) std::abort();  // never more payload than bytes received
    (void)fin;
    return true;
  };
  while (off < size) {
    auto span = r.WriteSpan();
    if (span.empty()) std::abort();
    size_t n = std::min({span.size(), size - off, chunk});
    std::memcpy(span.data(), data + off, n);
    off += n;
    if (r.Commit(n, sink) != net::WsFrameReader::Fault::None) break;
    if (r.BufferSize() > (1u << 20) + 10) std::abort();
  }
  return 0;
}
