/*
 * Builds PNG, JPEG and WAV files in memory and returns each as raw bytes in a std::string. The
 * picture makers hand a buffer of one constant value to an encoder, while the sound maker writes
 * its header by hand and adds silence. They share no state.
 */
#pragma once
// Small valid media files for bundle tests, made with the same libraries the loader reads with.

#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace test_fixtures {

inline std::string MakePng(int w, int h) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = static_cast<png_uint_32>(w);
  img.height = static_cast<png_uint_32>(h);
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 0x7F);
  png_alloc_size_t size = 0;
  // With no buffer, the first call only reports the bytes needed; the second call writes them.
  if (!png_image_write_to_memory(&img, nullptr, &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("png size");
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&img, out.data(), &size, 0, pixels.data(), 0, nullptr))
    throw std::runtime_error("png write");
  out.resize(size);
  return out;
}

inline std::string MakeJpeg(int w, int h) {
  tjhandle tj = tjInitCompress();
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 3, 0x40);
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // With buf null and size 0 the encoder allocates the output itself, so the bytes are copied out
  // before tjFree releases them.
  tjCompress2(tj, pixels.data(), w, 0, h, TJPF_RGB, &buf, &size, TJSAMP_444, 80, 0);
  std::string out(reinterpret_cast<char*>(buf), size);
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

inline std::string MakeWav(int channels, int rate, int frames) {
  auto le32 = [](uint32_t v) {
    return std::string{char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
  };
  auto le16 = [](uint16_t v) { return std::string{char(v & 0xFF), char((v >> 8) & 0xFF)}; };
  const uint32_t dataSize = static_cast<uint32_t>(frames * channels * 2);
  // 36 is 4 for WAVE, 24 for the fmt chunk and 8 for the data header. Two channels and 100 frames
  // give 400 data bytes and a size of 436.
  std::string s = "RIFF" + le32(36 + dataSize) + "WAVE";
  s += "fmt " + le32(16) + le16(1) + le16(static_cast<uint16_t>(channels)) + le32(static_cast<uint32_t>(rate)) +
       le32(static_cast<uint32_t>(rate * channels * 2)) + le16(static_cast<uint16_t>(channels * 2)) + le16(16);
  s += "data" + le32(dataSize) + std::string(dataSize, '\0');
  return s;
}

}  // namespace test_fixtures
