#pragma once
// The command line of fishhost.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/touch_screen.h"

namespace app {

struct HostOptions {
  std::string content;  // package content folder
  std::string root = "run";
  std::string platform = "android";
  std::optional<int64_t> frames;
  std::optional<double> seconds;
  int fps = 45;
  bool fixedDt = false;
  std::string settings;
  std::string logLevel = "info";
  std::vector<TouchPress> touches;  // the touch screen's presses, in frame order
  bool help = false;     // --help or -h: print the usage text and end
  bool version = false;  // --version: print the version and end
};

// Parses the arguments after the program name; false with `error` set on a bad one. Parsing
// stops at --help, -h or --version.
bool ParseOptions(const std::vector<std::string>& args, HostOptions* out, std::string* error);

// Every option with its meaning and default, one per line.
std::string UsageText();
// "fishhost <version>".
std::string VersionText();

}  // namespace app
