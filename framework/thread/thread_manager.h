#pragma once
// The job thread: downloads and extract notes queued by scripts, their progress turned into notes
// that the main thread hands to the script callback and to the command controller each frame.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/meta/value.h"
#include "framework/core/base.h"
#include "framework/core/notification.h"
#include "framework/thread/file_download.h"

namespace framework {

class ThreadEvent {
 public:
  std::string Key;
  std::vector<engine::lua::Value> evParams;
};

using ThreadSyncEvent = std::function<void(NotiData)>;

class ThreadManager : public Manager {
 public:
  // Seconds of a monotonic clock; replaceable for tests.
  static inline std::function<double()> clock;

  std::function<void(const NotiData&)> func;
  std::string currDownFile;

  static inline std::mutex m_lockObject;
  static inline std::deque<std::shared_ptr<ThreadEvent>> events;

  void AddEvent(std::shared_ptr<ThreadEvent> ev, std::function<void(const NotiData&)> callback);

  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  ~ThreadManager() override;

 private:
  // Where notes wait for the main thread; outlives the manager while a download still reports.
  struct NoteSink {
    std::mutex mu;
    bool alive = true;
    std::vector<NotiData> notes;
    void Post(NotiData note);
  };
  struct Stopwatch {
    double elapsed = 0, started = 0;
    bool running = false;
    void Start();
    void Reset();
    double Seconds() const;
  };

  void Loop();
  void Run(ThreadEvent& ev);
  void OnDownloadProgress(uint64_t received);
  void OnDownloadDone(const std::string& path, bool ok, const std::string& error);
  void StopThread();

  std::shared_ptr<NoteSink> sink_;
  ThreadSyncEvent m_SyncEvent;
  std::mutex sw_mu_;
  Stopwatch sw;
  std::thread thread;
  static inline std::condition_variable wake_;  // with m_lockObject
  bool stop_ = false;
  bool started_ = false;
  std::vector<std::unique_ptr<FileDownload>> downloads_;
};

}  // namespace framework
