#pragma once
// Work on the thread pool. Callbacks run on pool threads: they must not touch Lua or scene objects.

#include <functional>

namespace framework {

struct CTask {
  // Sleeps delayOrSleep ms when above 0, runs doFunc, then okFunc when set. An exception of doFunc
  // ends the job (okFunc skipped) with one error line in the engine log.
  static void Queue(std::function<void()> doFunc, std::function<void()> okFunc = {}, int delayOrSleep = 0);
  static void QueueExpression(std::function<void(void*)> expression);
  static void Sleep(int milliseconds);
  // Blocks until every job queued so far has finished (for orderly shutdown and tests).
  static void WaitIdle();
};

}  // namespace framework
