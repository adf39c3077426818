/*
 * Decodes PNG through libpng's simplified API and JPEG through TurboJPEG, both into tightly packed
 * RGB rows. Each decoder reads the header, checks the size, and only then allocates pixels;
 * failures are thrown as runtime_error. Texture creation runs the same decoders purely as a test,
 * turns their exceptions into null, and keeps the encoded bytes rather than the pixels.
 */
#include "engine/res/picture.h"

#include <png.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "engine/res/asset_decode.h"
#include "engine/res/assets.h"

namespace engine::res {

namespace {

using TjHandle = std::unique_ptr<void, int (*)(tjhandle)>;

void CheckSize(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxPictureSide || height > kMaxPictureSide)
    throw std::runtime_error("picture: size out of range");
}

std::vector<uint8_t> DecodePng(const std::string& bytes, int* width, int* height) {
  png_image img;
  // libpng needs the struct zeroed and the version set before the first call.
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
    throw std::runtime_error("picture: not a readable PNG");
  // Releases libpng's state on every way out from here, including the throws below.
  std::unique_ptr<png_image, void (*)(png_image*)> guard(&img, png_image_free);
  // Clamping to 4097 before the cast keeps a huge unsigned width from turning negative, and the
  // check still refuses it.
  CheckSize(static_cast<int>(std::min<png_uint_32>(img.width, kMaxPictureSide + 1)),
            static_cast<int>(std::min<png_uint_32>(img.height, kMaxPictureSide + 1)));
  // Read with alpha and drop it, so colours stay as stored rather than blended onto a background.
  img.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE depends on the format, so the format must be set first; at 4096 x 4096 this is
  // 64 MiB.
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, rgba.data(), 0, nullptr))
    throw std::runtime_error("picture: not a readable PNG");
  const size_t pixels = static_cast<size_t>(img.width) * img.height;
  std::vector<uint8_t> rgb(pixels * 3);
  // Copies three bytes of every four: pixel 2 moves from offset 8 to offset 6.
  for (size_t i = 0; i < pixels; ++i) std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
  *width = static_cast<int>(img.width);
  *height = static_cast<int>(img.height);
  return rgb;
}

std::vector<uint8_t> DecodeJpeg(const std::string& bytes, int* width, int* height) {
  TjHandle tj(tjInitDecompress(), tjDestroy);
  if (!tj) throw std::runtime_error("picture: no JPEG decoder");
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  int w = 0, h = 0, sub = 0, space = 0;
  if (tjDecompressHeader3(tj.get(), data, bytes.size(), &w, &h, &sub, &space) != 0)
    throw std::runtime_error("picture: not a readable JPEG");
  CheckSize(w, h);
  std::vector<uint8_t> rgb(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  // Pitch 0 means rows without padding, which matches the w * h * 3 buffer.
  if (tjDecompress2(tj.get(), data, bytes.size(), rgb.data(), w, 0, h, TJPF_RGB, 0) != 0)
    throw std::runtime_error("picture: not a readable JPEG");
  *width = w;
  *height = h;
  return rgb;
}

}  // namespace

std::vector<uint8_t> DecodeImageRgb(const std::string& format, const std::string& encoded, int* width, int* height) {
  if (format == "png") return DecodePng(encoded, width, height);
  if (format == "jpeg") return DecodeJpeg(encoded, width, height);
  throw std::runtime_error("picture: unknown texture format");
}

Texture2D* CreateTextureFromImage(std::string bytes) {
  auto t = std::make_unique<Texture2D>();
  if (!ReadImageSize(bytes, &t->width, &t->height, &t->format)) return nullptr;
  try {
    int w = 0, h = 0;
    // The pixels and the local size are thrown away; the texture keeps the size read from the
    // header above.
    DecodeImageRgb(t->format, bytes, &w, &h);
  } catch (const std::runtime_error&) {
    return nullptr;
  }
  // Moved only now, because the decoding above still reads the bytes.
  t->encoded = std::move(bytes);
  return KeepUntilDestroyed(std::move(t));
}

}  // namespace engine::res
