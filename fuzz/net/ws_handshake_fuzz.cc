// Arbitrary reply heads through the upgrade reply check.
#include <cstdint>
#include <string_view>

#include "net/ws_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t end = net::FindHeadEnd(in);
  if (end > size) __builtin_trap();
  net::CheckUpgradeReply(end ? in.substr(0, end) : in, "dGhlIHNhbXBsZSBub25jZQ==");
  return 0;
}
