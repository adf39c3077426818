/*
 * Copies the component's seven fields into the AppInfoCfg statics, replacing whatever values those
 * held before.
 */
#include "framework/core/cache_config.h"

namespace framework {

void CacheConfig::WriteBack() const {
  AppInfoCfg::version = version;
  AppInfoCfg::versionType = versionType;
  AppInfoCfg::channel = channel;
  AppInfoCfg::webIp = webIp;
  AppInfoCfg::OpenLog = OpenLog;
  AppInfoCfg::OpenDebug = OpenDebug;
  AppInfoCfg::yuming = yuming;
}

}  // namespace framework
