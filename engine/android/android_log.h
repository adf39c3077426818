#pragma once
// One place where the simulated Android side writes to the engine log.
#include <string>

namespace engine::android {
void LogProblem(const std::string& line);
}
