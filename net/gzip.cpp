/*
 * Inflates one gzip stream through a fixed 4096-byte chunk into a growing vector, ending the zlib
 * state before each throw that follows its set-up.
 */
#include "net/gzip.h"

#include <zlib.h>

#include <stdexcept>
#include <string>

namespace net {

std::vector<uint8_t> GzipInflate(std::span<const uint8_t> data) {
  z_stream zs{};
  // Adding 16 makes zlib expect a gzip header and trailer.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  std::vector<uint8_t> out;
  out.reserve(4096);
  zs.next_in = const_cast<Bytef*>(data.data());
  zs.avail_in = static_cast<uInt>(data.size());
  int rc = Z_OK;
  uint8_t chunk[4096];
  while (rc != Z_STREAM_END) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) {
      std::string msg = zs.msg ? zs.msg : "invalid gzip data";
      inflateEnd(&zs);
      throw std::runtime_error("GZip: " + msg);
    }
    out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
    // Spare output room with no input left means the stream stopped early; a full chunk may just
    // need another round.
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) {
      inflateEnd(&zs);
      throw std::runtime_error("GZip: truncated data");
    }
  }
  inflateEnd(&zs);
  return out;
}

}  // namespace net
