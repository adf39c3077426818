#pragma once
// fishhost: sets up the engine, the simulated phone and the framework from the command line and
// the settings file, builds the first scene and runs the frame loop until the scripts quit or
// the time is up.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/host_options.h"

namespace engine {
class Runtime;
namespace res {
class BuiltinResources;
}
}  // namespace engine

namespace app {

class Host {
 public:
  explicit Host(HostOptions options);
  ~Host();

  // Sets everything up and builds the first scene; false (one error line logged) on a fatal
  // start-up error.
  bool Start();
  // Runs until quit or the limit; returns the exit code.
  int Run();

  engine::Runtime& runtime() { return *runtime_; }
  const HostOptions& options() const { return options_; }

 private:
  bool SetLogLevel();
  bool LoadSettings();
  bool SetUpPlatform();
  void ApplySettings();
  void MakeRuntime();
  void InstallServices();
  void ClearServices();
  bool OpenBuiltins();
  bool BuildFirstScene();

  HostOptions options_;
  std::string root_;
  std::optional<int> logSink_;
  bool quitHandlerInstalled_ = false;
  nlohmann::json settings_ = nlohmann::json::object();
  std::map<std::string, nlohmann::json> sceneOverrides_;
  bool firstSceneFailed_ = false;
  std::unique_ptr<engine::Runtime> runtime_;
  std::unique_ptr<engine::res::BuiltinResources> builtins_;
  int exitCode_ = 0;
};

// Folder of the running program (for its built-in resources and the default content).
std::string ProgramFolder();

}  // namespace app
