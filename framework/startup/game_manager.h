#pragma once
// The last manager of the start-up command: it starts the bridges, copies every file that the
// packaged file lists name from the package content folder into the data folder (on every
// launch), writes the lists there once all files are copied, and hands over to the scripts.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/routine.h"
#include "engine/meta/value.h"
#include "framework/core/base.h"

namespace framework {

class GameManager : public Manager {
 public:
  // Set when the hand-over to Lua has run.
  static inline bool initialize = false;
  // One frame per copied file, as the phone does; tests and benchmarks may switch it off.
  static inline bool pacePerFrame = true;

  int32_t maxFileNumber() const { return _maxFileNumber; }
  int32_t fileNumber() const { return _fileNumber; }

  void CheckExtractResource();
  void OnInitialize();
  void OnResourceInited() { OnInitialize(); }
  void ReloadAssetBundles(const std::vector<std::string>& paths, const engine::lua::LuaCallback& callback);
  // Replaces the file with the text (UTF-8, no byte-order mark) through a temporary file.
  static void WriteConfigFile(const std::string& text, const std::string& path);
  // True when every file listed by the parts with id 10 is in the data folder.
  static bool ExitExtractResourceData(const std::string& dataPath);

  // Reasons the last extraction stopped short (empty when it ran to the end).
  const std::string& failure() const { return failure_; }

  // Starts the platform bridges (installed by the host, which links them).
  static inline std::function<void()> InitBridges;
  // Called when start-up cannot go on (no usable manifest): the host ends with an error.
  static inline std::function<void(const std::string&)> OnStartupFailed;

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Routine OnExtractResourceAll(std::string dataPath, std::string contentPath);
  engine::Routine ExtractResourceToGameData(std::string dataPath, std::string contentPath);
  engine::Routine ExtractFile(std::string path, std::string contentPath, std::string dataPath);
  // Reads a package file: a web request on the phone (waited for), a file read elsewhere.
  struct PackageRead {
    bool ok = false;
    std::string text;
  };
  engine::Routine ReadPackageFile(std::string url, std::shared_ptr<PackageRead> out);

  int32_t _maxFileNumber = 0;
  int32_t _fileNumber = 0;
  std::string failure_;
};

}  // namespace framework
