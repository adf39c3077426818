// fishhost: the headless client host.

#include <string>
#include <vector>

#include "app/host.h"
#include "engine/io/log.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  app::HostOptions options;
  std::string error;
  if (!app::ParseOptions(args, &options, &error)) {
    engine::Log::Error("fishhost: " + error);
    return 2;
  }
  app::Host host(std::move(options));
  if (!host.Start()) return 1;
  return host.Run();
}
