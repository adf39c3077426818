#pragma once
// The headless screen's colour buffer: 24-bit RGB rows, the top row first. What draws the frame
// (or a test) writes it; screen captures read it back at the screen's size.

#include <cstdint>
#include <vector>

namespace engine::render {

class ScreenFramebuffer {
 public:
  static ScreenFramebuffer& Get();

  // Replaces the buffer; `rgb` holds width * height * 3 bytes (shorter is padded with black).
  void Write(int width, int height, std::vector<uint8_t> rgb);
  // The pixels at this size: what was written where it overlaps, black elsewhere.
  std::vector<uint8_t> Read(int width, int height) const;

 private:
  int width_ = 0;
  int height_ = 0;
  std::vector<uint8_t> rgb_;
};

}  // namespace engine::render
