/*
 * Forwards every problem line to the engine log at warning level.
 */
#include "engine/android/android_log.h"

#include "engine/io/log.h"

namespace engine::android {
void LogProblem(const std::string& line) { Log::Warning(line); }
}  // namespace engine::android
