#pragma once
// Scene component holding the application information that a build sets in the first scene.
// Its defaults are the current AppInfoCfg values; before its first frame it writes them back.

#include <string>

#include "engine/core/behaviour.h"
#include "framework/core/config.h"

namespace framework {

class CacheConfig : public engine::Behaviour {
 public:
  std::string version = AppInfoCfg::version;
  std::string versionType = AppInfoCfg::versionType;
  std::string yuming = AppInfoCfg::yuming;
  std::string channel = AppInfoCfg::channel;
  Text webIp = AppInfoCfg::webIp;
  bool OpenLog = AppInfoCfg::OpenLog;
  bool OpenDebug = AppInfoCfg::OpenDebug;

  // In the order version, versionType, channel, webIp, OpenLog, OpenDebug, yuming.
  void WriteBack() const;

 protected:
  void Start() override { WriteBack(); }
};

}  // namespace framework
