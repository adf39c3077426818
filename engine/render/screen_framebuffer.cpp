/*
 * Keeps one process-wide image that Write replaces whole and Read copies out at any size, taking
 * negative sizes as zero.
 */
#include "engine/render/screen_framebuffer.h"

#include <algorithm>
#include <cstring>

namespace engine::render {

ScreenFramebuffer& ScreenFramebuffer::Get() {
  static ScreenFramebuffer buffer;
  return buffer;
}

void ScreenFramebuffer::Write(int width, int height, std::vector<uint8_t> rgb) {
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  // Read relies on this exact length; surplus bytes are cut off.
  rgb.resize(static_cast<size_t>(width_) * static_cast<size_t>(height_) * 3);
  rgb_ = std::move(rgb);
}

std::vector<uint8_t> ScreenFramebuffer::Read(int width, int height) const {
  width = std::max(width, 0);
  height = std::max(height, 0);
  std::vector<uint8_t> out(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
  const int w = std::min(width, width_);
  const int h = std::min(height, height_);
  // Row lengths can differ: with 4 pixels stored and 2 asked for, row 1 starts at byte 12 in the
  // source and byte 6 in the result.
  for (int y = 0; y < h; ++y)
    std::memcpy(out.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 3,
                rgb_.data() + static_cast<size_t>(y) * static_cast<size_t>(width_) * 3, static_cast<size_t>(w) * 3);
  return out;
}

}  // namespace engine::render
