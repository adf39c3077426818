#pragma once
// Progress of work that finishes in a later frame (scene loads, resource loads, requests).
// Routines wait on it with Wait::Until(op->DoneCheck()).

#include <functional>
#include <memory>
#include <vector>

namespace engine {

class AsyncOperation {
 public:
  AsyncOperation() = default;
  // Not copyable: DoneCheck closures are tied to this one operation's life.
  AsyncOperation(const AsyncOperation&) = delete;
  AsyncOperation& operator=(const AsyncOperation&) = delete;
  virtual ~AsyncOperation() = default;
  bool isDone() const { return done_; }
  float progress() const { return progress_; }
  bool allowSceneActivation = true;
  int priority = 0;

  // Runs when done (at once if it already is).
  void OnCompleted(std::function<void(AsyncOperation&)> fn);
  std::function<bool()> DoneCheck() const;

  // For the producer.
  void SetProgress(float p) { progress_ = p; }
  void Complete();

 private:
  bool done_ = false;
  float progress_ = 0;
  std::vector<std::function<void(AsyncOperation&)>> completed_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine
