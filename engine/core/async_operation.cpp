#include "engine/core/async_operation.h"

namespace engine {

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> fn) {
  if (!fn) return;
  if (done_) fn(*this);
  else completed_.push_back(std::move(fn));
}

std::function<bool()> AsyncOperation::DoneCheck() const {
  std::weak_ptr<bool> alive = alive_;
  const AsyncOperation* self = this;
  // An operation that has gone away counts as done, so no routine waits forever.
  return [alive, self] { return alive.expired() || self->done_; };
}

void AsyncOperation::Complete() {
  if (done_) return;
  done_ = true;
  progress_ = 1.0f;
  auto fns = std::move(completed_);
  completed_.clear();
  for (auto& fn : fns) fn(*this);
}

}  // namespace engine
