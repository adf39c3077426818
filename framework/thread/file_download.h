#pragma once
// One HTTP(S) download into a file on a thread of its own (libcurl, certificate checks on). The
// data goes to a temporary file beside the target, renamed over it once complete, so a failed
// download never leaves a half file under the target's name.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace framework {

class FileDownload {
 public:
  // Called on the download's thread: bytes received, total to receive (0 while unknown).
  using Progress = std::function<void(uint64_t received, uint64_t total)>;
  // Called once at the end: true when the file is complete under its name.
  using Done = std::function<void(bool ok, const std::string& error)>;

  FileDownload(std::string url, std::string path, Progress progress, Done done);
  // Cancels a running transfer and waits for its thread.
  ~FileDownload();
  FileDownload(const FileDownload&) = delete;
  FileDownload& operator=(const FileDownload&) = delete;

  void Cancel() { cancel_ = true; }
  bool finished() const { return finished_; }

 private:
  void Run();

  std::string url_, path_;
  Progress progress_;
  Done done_;
  std::atomic<bool> cancel_{false}, finished_{false};
  std::thread thread_;
};

}  // namespace framework
