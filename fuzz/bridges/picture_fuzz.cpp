// Texture bytes of any shape (a bundle's PNG or JPEG) turned into a share picture: a JPEG or a
// clear error, never a crash, and never a size past the limit.
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "bridges/picture_jpeg.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  int w = 0, h = 0;
  try {
    const auto rgb = bridges::DecodeTextureRgb(data[0] % 2 ? "png" : "jpeg", bytes, &w, &h);
    if (w <= 0 || h <= 0 || w > bridges::kMaxPictureSide || h > bridges::kMaxPictureSide ||
        rgb.size() != static_cast<size_t>(w) * static_cast<size_t>(h) * 3)
      std::abort();
    bridges::EncodeJpeg(rgb, w, h, data[0]);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
