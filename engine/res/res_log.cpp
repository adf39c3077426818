#include "engine/res/res_log.h"

#include <cstdio>

namespace engine::res {

namespace {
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
  std::fprintf(stderr, "%s %s\n", level == ResLogLevel::Error ? "[error]" : "[warning]", line.c_str());
}

}  // namespace engine::res
