/*
 * Lets bridge code write information and error lines to the log.
 */
#pragma once
#include <string>

namespace bridges {
void LogInfo(const std::string& line);
void LogError(const std::string& line);
}  // namespace bridges
