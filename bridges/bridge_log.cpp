/*
 * Passes each line unchanged to the engine log, errors separately from information.
 */
#include "bridges/bridge_log.h"

#include "engine/io/log.h"

namespace bridges {
void LogInfo(const std::string& line) { engine::Log::Info(line); }
void LogError(const std::string& line) { engine::Log::Error(line); }
}  // namespace bridges
