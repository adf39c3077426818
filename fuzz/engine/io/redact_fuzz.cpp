// Reply and request texts of any shape through the log masking: it never fails, and a text
// that names no secret-looking member comes back unchanged.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/io/redact.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string masked = engine::io::MaskSecrets(text);
  if (!engine::io::IsSecretName(text) && masked != text) std::abort();
  return 0;
}
