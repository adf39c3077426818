/*
 * Converts a 128-bit hash to and from 32 hex digits, the first 16 held in hi and the rest in lo.
 */
#include "engine/core/device_services.h"

#include <cstdio>

namespace engine {

Hash128 Hash128::Parse(const std::string& text) {
  if (text.size() != 32) return {};
  Hash128 h;
  for (size_t i = 0; i < 32; ++i) {
    const char c = text[i];
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return {};
    uint64_t& part = i < 16 ? h.hi : h.lo;
    // Each digit moves the earlier ones up four bits: "1f" gives 1, then 1 * 16 + 15 = 31.
    part = (part << 4) | static_cast<uint64_t>(d);
  }
  return h;
}

std::string Hash128::ToString() const {
  char buf[33];
  std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(hi),
                static_cast<unsigned long long>(lo));
  return buf;
}

}  // namespace engine
