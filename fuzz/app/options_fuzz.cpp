// The command line: arguments split at NUL bytes, read as the program reads them; the touch
// list is also read on its own. A list that is taken must keep its presses in frame order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/host_options.h"
#include "app/touch_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> args(1);
  for (char c : text) {
    if (c == '\0') args.emplace_back();
    else args.back() += c;
  }
  app::HostOptions options;
  std::string error;
  (void)app::ParseOptions(args, &options, &error);
  std::vector<app::TouchPress> presses;
  if (app::ParseTouches(text, &presses, &error)) {
    for (size_t i = 1; i < presses.size(); ++i)
      if (presses[i].frame <= presses[i - 1].frame + app::kTouchHoldFrames) std::abort();
  }
  return 0;
}
