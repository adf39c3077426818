// Received bytes into the framed packet finder, in chunks the input chooses. A body is handed
// on only when its check code holds; a refused packet ends the stream, as the client does.
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "net/data_holder.h"
#include "net/net_host.h"

namespace {
struct QuietHost : net::LocalNetHost {
  void Log(net::LogLevel, std::string_view) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool init = [] {
    net::SetNetHost(std::make_shared<QuietHost>());
    std::vector<uint8_t> p(256), q(256);
    for (int i = 0; i < 256; ++i) p[i] = static_cast<uint8_t>(i * 167 + 13);
    for (int i = 0; i < 256; ++i) q[p[i]] = static_cast<uint8_t>(i);
    auto hex = [](const std::vector<uint8_t>& t) {
      static const char* d = "0123456789abcdef";
      std::string s;
      for (uint8_t v : t) {
        s += d[v >> 4];
        s += d[v & 15];
      }
      return s;
    };
    net::DataHolder::InstallMaps({hex(p), hex(q), hex(p), hex(q), hex(p), hex(p), hex(q), hex(q)});
    return true;
  }();
  (void)init;
  if (size < 1) return 0;
  const size_t chunk = 1 + data[0];
  data++;
  size--;
  net::DataHolder h;
  std::vector<uint8_t> body;
  for (size_t off = 0; off < size;) {
    size_t n = std::min(chunk, size - off);
    h.PushData(std::span<const uint8_t>(data + off, n), static_cast<int32_t>(n));
    off += n;
    while (h.IsFinished()) {
      const uint8_t* front = h.mRecvDataCache.data();
      unsigned sum = 0;
      for (int32_t i = 1; i < h.packLen + 5; ++i) sum += front[i];
      if (h.CheckCode != static_cast<uint8_t>(0u - sum)) std::abort();
      if (h.mRecvData.size() != static_cast<size_t>(h.packLen) || h.packLen < 4) std::abort();
      h.SoketDecryptInto(body);
      h.mRecvData.clear();
      h.RemoveFromHead();
    }
    if (h.Faulted()) return 0;
    if (h.Count() > 65535 + 256) std::abort();  // one packet at most, plus one chunk
  }
  return 0;
}
