/*
 * Sends each line to the installed sink alone, or to the engine log when there is none.
 */
#include "engine/res/res_log.h"

#include "engine/io/log.h"

namespace engine::res {

namespace {
// Built on first use, so it is ready even during static initialisation.
ResLogSink& Sink() {
  static ResLogSink sink;
  return sink;
}
}  // namespace

void SetResLogSink(ResLogSink sink) { Sink() = std::move(sink); }

void ResLog(ResLogLevel level, const std::string& line) {
  if (Sink()) {
    Sink()(level, line);
    return;
  }
  if (level == ResLogLevel::Error)
    engine::Log::Error(line);
  else
    engine::Log::Warning(line);
}

}  // namespace engine::res
