// A reply's Content-Range header: a parsed range always fits its total.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/web/web_partial.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  auto r = net::web::ParseContentRange(text);
  if (r && (r->from < 0 || r->from > r->to || r->to >= r->total)) std::abort();
  return 0;
}
