/*
 * Runs queued jobs in order of arrival on a few shared worker threads. Queue wraps the delay, the
 * work and the follow-up into one closure, which a worker runs without holding the pool's lock.
 * The wrapper catches exceptions because one escaping a worker thread would terminate the process.
 */
#include "framework/helpers/ctask.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/io/log.h"

namespace framework {

namespace {

class Pool {
 public:
  Pool() {
    // hardware_concurrency may report 0, which becomes 2 workers; 16 becomes 4.
    const unsigned n = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
    for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { Run(); });
  }
  // Workers empty the queue before they stop, so destruction waits for jobs still queued.
  ~Pool() {
    {
      std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    for (auto& t : workers_) t.join();
  }
  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mu_);
      jobs_.push_back(std::move(job));
      ++pending_;
    }
    cv_.notify_one();
  }
  // Must not be called from a job: that job counts as pending itself, so the wait would never end.
  void WaitIdle() {
    std::unique_lock lock(mu_);
    idle_.wait(lock, [this] { return pending_ == 0; });
  }

 private:
  void Run() {
    std::unique_lock lock(mu_);
    while (true) {
      cv_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (jobs_.empty()) return;  // stopping with nothing left
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
      // Counted down only after the job has run, so pending_ covers running jobs as well as queued
      // ones.
      if (--pending_ == 0) idle_.notify_all();
    }
  }

  std::mutex mu_;
  std::condition_variable cv_, idle_;
  std::deque<std::function<void()>> jobs_;
  size_t pending_ = 0;
  bool stop_ = false;
  std::vector<std::thread> workers_;
};

Pool& ThePool() {
  static Pool pool;
  return pool;
}

}  // namespace

void CTask::Queue(std::function<void()> doFunc, std::function<void()> okFunc, int delayOrSleep) {
  ThePool().Post([doFunc = std::move(doFunc), okFunc = std::move(okFunc), delayOrSleep] {
    try {
      // The delay occupies a worker, so several long delays can hold up other jobs.
      if (delayOrSleep > 0) Sleep(delayOrSleep);
      if (doFunc) doFunc();
      if (okFunc) okFunc();
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("CTask: the job failed: ") + e.what());
    } catch (...) {
      engine::Log::Error("CTask: the job failed");
    }
  });
}

void CTask::QueueExpression(std::function<void(void*)> expression) {
  // An empty expression throws when called on the worker and ends up as a logged error.
  Queue([expression = std::move(expression)] { expression(nullptr); });
}

void CTask::Sleep(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void CTask::WaitIdle() { ThePool().WaitIdle(); }

}  // namespace framework
