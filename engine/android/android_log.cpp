#include "engine/android/android_log.h"

#include <iostream>

namespace engine::android {
void LogProblem(const std::string& line) { std::cerr << line << '\n'; }
}  // namespace engine::android
