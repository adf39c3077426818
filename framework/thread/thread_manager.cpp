/*
 * Runs queued jobs on a worker thread and brings their results back to the thread that calls
 * Update. AddEvent queues a job, Loop takes it and Run handles it, starting a FileDownload with a
 * thread of its own for a download. Worker and download threads post notes into the sink; Update
 * empties it and passes each note to the callback and the facade. Awake must run before the first
 * job, as it sets up m_SyncEvent. StopThread ends all of it.
 */
#include "framework/thread/thread_manager.h"

#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "engine/io/log.h"
#include "framework/util/util.h"

namespace framework {

namespace {
double Now() {
  if (ThreadManager::clock) return ThreadManager::clock();
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

void ThreadManager::NoteSink::Post(NotiData note) {
  std::lock_guard lock(mu);
  if (alive) notes.push_back(std::move(note));
}

void ThreadManager::Stopwatch::Start() {
  // A second start while running keeps the first start time, so overlapping downloads share one
  // clock.
  if (running) return;
  started = Now();
  running = true;
}
void ThreadManager::Stopwatch::Reset() {
  elapsed = 0;
  running = false;
}
double ThreadManager::Stopwatch::Seconds() const { return elapsed + (running ? Now() - started : 0); }

void ThreadManager::AddEvent(std::shared_ptr<ThreadEvent> ev, std::function<void(const NotiData&)> callback) {
  {
    std::lock_guard lock(m_lockObject);
    // There is one callback for the whole manager: the latest replaces the one before, also for
    // jobs already queued. A null event changes only the callback.
    func = std::move(callback);
    if (ev) events.push_back(std::move(ev));
  }
  wake_.notify_all();
}

void ThreadManager::Awake() {
  sink_ = std::make_shared<NoteSink>();
  m_SyncEvent = [sink = sink_](NotiData note) { sink->Post(std::move(note)); };
}

void ThreadManager::Start() {
  if (started_) return;
  started_ = true;
  thread = std::thread([this] { Loop(); });
}

void ThreadManager::Loop() {
  std::unique_lock lock(m_lockObject);
  while (true) {
    // Woken by a queued job or by the stop; no polling.
    wake_.wait(lock, [this] { return stop_ || !events.empty(); });
    // The stop goes before the queue: jobs still waiting are not run.
    if (stop_) return;
    std::shared_ptr<ThreadEvent> ev = std::move(events.front());
    events.pop_front();
    // The lock stays held while the job runs: AddEvent waits until it has started.
    try {
      Run(*ev);
    } catch (const std::exception& e) {
      engine::Log::Error(e.what());
    }
  }
}

void ThreadManager::Run(ThreadEvent& ev) {
  if (ev.Key == NotiConst::UPDATE_EXTRACT) {
    engine::Log::Warning("Thread evParams: >>" + std::to_string(ev.evParams.size()));
    m_SyncEvent(NotiData(NotiConst::UPDATE_DOWNLOAD, engine::lua::Value()));
  } else if (ev.Key == NotiConst::UPDATE_DOWNLOAD) {
    if (ev.evParams.size() < 2)
      throw std::out_of_range("UpdateDownload needs a URL and a file path, got " +
                              std::to_string(ev.evParams.size()) + " parameters");
    const std::string url = ValueText(ev.evParams[0]);
    const std::string path = ValueText(ev.evParams[1]);
    {
      // Download threads use the stopwatch too. The lock has to be released before the erase
      // below, whose join may wait for a thread that still wants it in OnDownloadDone.
      std::lock_guard sw_lock(sw_mu_);
      currDownFile = path;
      sw.Start();
    }
    // Finished transfers go first, so the list holds only what still runs.
    std::erase_if(downloads_, [](const auto& d) { return d->finished(); });
    downloads_.push_back(std::make_unique<FileDownload>(
        url, Util::MapPath(path).string(), [this](uint64_t received, uint64_t) { OnDownloadProgress(received); },
        [this, path](bool ok, const std::string& error) { OnDownloadDone(path, ok, error); }));
  }
}

void ThreadManager::OnDownloadProgress(uint64_t received) {
  double seconds;
  {
    std::lock_guard lock(sw_mu_);
    seconds = sw.Seconds();
  }
  // No time measured yet: no rate to show rather than a division by zero.
  const double rate = seconds > 0 ? received / 1024.0 / seconds : 0.0;
  char text[64];
  // For example, 512000 bytes in 2 seconds are 500 / 2, shown as 250.00 kb/s.
  std::snprintf(text, sizeof text, "%.2f kb/s", rate);
  m_SyncEvent(NotiData(NotiConst::UPDATE_PROGRESS, engine::lua::Value(std::string(text))));
}

void ThreadManager::OnDownloadDone(const std::string& path, bool ok, const std::string& error) {
  if (!ok) {
    // A failed download ends without a final note; the scripts keep the last progress.
    engine::Log::Warning("ThreadManager: download of " + path + " failed: " + error);
    return;
  }
  {
    std::lock_guard lock(sw_mu_);
    sw.Reset();
  }
  m_SyncEvent(NotiData(NotiConst::UPDATE_DOWNLOAD, engine::lua::Value(path)));
}

void ThreadManager::Update() {
  if (!sink_) return;
  std::vector<NotiData> notes;
  {
    std::lock_guard lock(sink_->mu);
    // Taken out in one swap, so the handlers run without the lock; a note posted meanwhile waits
    // for the next Update.
    notes.swap(sink_->notes);
  }
  for (const NotiData& note : notes) {
    if (func) func(note);
    facade().SendMessageCommand(note.evName, note.evParam);
  }
}

// The order matters: the worker is joined first, as it alone adds to downloads_, then the sink is
// closed so that late notes are dropped, and last the downloads are joined. OnDestroy and the
// destructor both call this; a second call finds nothing left to stop.
void ThreadManager::StopThread() {
  if (thread.joinable()) {
    {
      std::lock_guard lock(m_lockObject);
      stop_ = true;
    }
    wake_.notify_all();
    thread.join();
  }
  if (sink_) {
    std::lock_guard lock(sink_->mu);
    sink_->alive = false;
    sink_->notes.clear();
  }
  // A C++ thread cannot outlive what it reports to: running downloads are cancelled and awaited.
  downloads_.clear();
}

void ThreadManager::OnDestroy() { StopThread(); }

ThreadManager::~ThreadManager() { StopThread(); }

}  // namespace framework
