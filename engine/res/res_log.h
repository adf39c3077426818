#pragma once
// The resource layer's error and warning lines. They go to stderr until the host routes them
// into the engine log with SetResLogSink.

#include <functional>
#include <string>

namespace engine::res {

enum class ResLogLevel { Warning, Error };
using ResLogSink = std::function<void(ResLogLevel, const std::string&)>;

// Installs the sink (an empty function restores stderr). Main thread only.
void SetResLogSink(ResLogSink sink);
void ResLog(ResLogLevel level, const std::string& line);

}  // namespace engine::res
