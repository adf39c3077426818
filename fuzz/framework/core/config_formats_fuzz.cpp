// The text formats read from downloaded or packaged content: the file-list manifest, the
// version resource, file-list lines and byte-order-marked text.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/core/config.h"
#include "framework/core/version_vo.h"
#include "framework/util/util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  try {
    framework::ParseMainConfig(text);
  } catch (const std::runtime_error&) {
  }
  try {
    framework::VersionVo v(text);
    v.CurrentVersion(v.ResVersion());
    (void)v.DocumentText();
  } catch (const std::runtime_error&) {
  }
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  try {
    framework::Util::LoadFilesMap(lines);
  } catch (const std::runtime_error&) {
  }
  (void)framework::Util::DecodeText(std::vector<uint8_t>(data, data + size));
  return 0;
}
