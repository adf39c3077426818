// fishhost: the headless client host.

#include <iostream>
#include <string>
#include <vector>

#include "app/host.h"
#include "engine/io/log.h"

// Exits with 2 for a bad command line, 1 when Start fails, and otherwise with the result of Run.
int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  app::HostOptions options;
  std::string error;
  if (!app::ParseOptions(args, &options, &error)) {
    engine::Log::Error("fishhost: " + error + " (see --help)");
    return 2;
  }
  // Answered before a Host exists, so asking for help creates no folders.
  if (options.help || options.version) {
    std::cout << (options.help ? app::UsageText() : app::VersionText() + "\n");
    return 0;
  }
  app::Host host(std::move(options));
  if (!host.Start()) return 1;
  return host.Run();
}
