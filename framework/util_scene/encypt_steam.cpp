/*
 * Passes file bytes through an XOR on their way in and out. Both write calls share one routine
 * that picks the key byte by file position, while reading uses a single byte for all positions.
 * Read and Write take their keys from the root object, which must exist by then; WriteSafe brings
 * its own key and works without it.
 */
#include "framework/util_scene/encypt_steam.h"

#include <stdexcept>
#include <vector>

#include "engine/res/scramble.h"
#include "framework/startup/main_root.h"
#include "framework/util/util.h"

namespace framework {

namespace {
Main& Root() {
  if (!Main::inst) throw std::runtime_error("root object not created");
  return *Main::inst;
}
void CheckRange(size_t size, int offset, int count) {
  if (offset < 0 || count < 0 || static_cast<size_t>(offset) + static_cast<size_t>(count) > size)
    throw std::out_of_range("EncyptSteam: offset and count lie outside the array");
}
}  // namespace

EncyptSteam::EncyptSteam(const std::string& path, std::ios::openmode mode)
    : file_(Util::MapPath(path), mode | std::ios::binary) {
  if (!file_) throw std::runtime_error("cannot open " + path);
}

int EncyptSteam::Read(std::span<uint8_t> array, int offset, int count) {
  CheckRange(array.size(), offset, count);
  const uint8_t key = Root().EncyptKEY;
  file_.read(reinterpret_cast<char*>(array.data() + offset), count);
  // Fewer bytes than asked for is no error: gcount gives what arrived before the end of the file.
  const int n = static_cast<int>(file_.gcount());
  for (int i = 0; i < n; ++i) array[offset + i] ^= key;
  return n;
}

void EncyptSteam::Write(std::span<const uint8_t> array, int offset, int count) {
  WriteKeyed(array, offset, count, Root().pingValue_2, false);
}

void EncyptSteam::WriteSafe(std::span<const uint8_t> array, int offset, int count, const std::string& strKey) {
  WriteKeyed(array, offset, count, strKey, true);
}

void EncyptSteam::WriteKeyed(std::span<const uint8_t> array, int offset, int count, const std::string& key,
                             bool prefixOnly) {
  CheckRange(array.size(), offset, count);
  const std::vector<uint8_t> k = engine::res::ScrambleKeyBytes(key);
  // An empty key would make the modulo below divide by zero.
  if (k.empty()) throw std::invalid_argument("EncyptSteam: the scramble key is empty");
  const auto pos = static_cast<uint64_t>(file_.tellp());
  std::vector<uint8_t> out(array.begin() + offset, array.begin() + offset + count);
  for (size_t i = 0; i < out.size(); ++i) {
    // Position 10 with a 3-byte key takes key byte 1, whichever write call reaches it.
    const uint64_t at = pos + i;
    // A 5-byte write at position 998 scrambles two bytes; the other three go out plain.
    if (prefixOnly && at >= engine::res::kScrambledPrefix) break;
    out[i] ^= k[at % k.size()];
  }
  file_.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
  if (!file_) throw std::runtime_error("EncyptSteam: the write failed");
}

}  // namespace framework
