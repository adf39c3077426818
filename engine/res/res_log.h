#pragma once
// The resource layer's error and warning lines: the engine log, unless a sink is installed
// (tests capture them this way).

#include <functional>
#include <string>

namespace engine::res {

enum class ResLogLevel { Warning, Error };
using ResLogSink = std::function<void(ResLogLevel, const std::string&)>;

// Installs the sink (an empty function restores stderr). Main thread only.
void SetResLogSink(ResLogSink sink);
void ResLog(ResLogLevel level, const std::string& line);

}  // namespace engine::res
