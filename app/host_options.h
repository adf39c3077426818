#pragma once
// The command line of fishhost.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
};

// Parses the arguments after the program name; false with `error` set on a bad one.
bool ParseOptions(const std::vector<std::string>& args, HostOptions* out, std::string* error);

}  // namespace app
