#pragma once
// One large file fetched in consecutive ranged GETs into "<name>.crdownload" in the update
// folder's "zip" folder. Chunks run on the object's own worker thread; the scripts poll Code,
// Error and Position from the main thread. The numbers are atomics and the file, the error text
// and the disposed state share one lock, so Dispose may run while a chunk is in flight: that
// chunk's data is then dropped, never written to the closed file. Each reply is written at the
// start its Content-Range names, and a range that does not fit the file fails the download
// instead of landing at the wrong offset.

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace net::web {

// "bytes a-b/t" with 0 <= a <= b < t, all within 32 bits.
struct ContentRange {
  int32_t from = 0, to = 0, total = 0;
};
std::optional<ContentRange> ParseContentRange(const std::string& value);

class WebPartial {
 public:
  static constexpr int32_t kEverySize = 110592;
  static constexpr int32_t kFailed = 10;
  static constexpr int32_t kComplete = 100;

  // `updateDataPath` is the update folder (ending in "/"); `extraCaFile` an authority to trust
  // beside the system's (tests).
  explicit WebPartial(std::string updateDataPath, std::string extraCaFile = {});
  ~WebPartial();
  WebPartial(const WebPartial&) = delete;
  WebPartial& operator=(const WebPartial&) = delete;

  // Script values; set them before a download starts.
  std::string SaveName;
  std::string Url;
  std::atomic<int32_t> EverySize{kEverySize};
  std::atomic<int32_t> Timeout{10000};
  std::atomic<int32_t> ReadTimeout{10000};

  int32_t From() const { return from_; }
  void set_From(int32_t v) { from_ = v; }
  int32_t To() const { return to_; }
  int32_t TailSize() const { return tail_; }
  int32_t Code() const { return code_; }
  std::string Error() const;
  std::string FileName() const;
  std::string PathDirectory() const;
  // The working file's position, 0 while no file is open.
  int32_t Position() const;
  std::string StreamName() const;
  bool hasStream() const;

  // Opens the working file and fetches from From; throws "当前对象已被释放！" after Dispose and
  // "当前对象已下载完成！" once complete.
  void Download();
  // Resumes at From for a file of `total` bytes, or restarts when From cannot be resumed.
  void Download(int32_t total);
  // Closes the working file; when complete it is moved to StreamName.
  void Dispose();

  // Sends one chunk for the current range without opening the file (the scripts' WebRequest.Download).
  void SendChunk();

 private:
  void IsOpenStream();
  void StartWorker();
  void RunChunks();
  // One ranged GET; true when the continuation asks for the next chunk.
  bool RunOneChunk(void* easy, bool& resetConnection);
  struct Reply;
  bool HandleHead(Reply& r);
  bool Continue();
  void SetCode(int32_t code, const std::string& error);
  void SetCodeLocked(int32_t code, const std::string& error);

  std::string root_, caFile_;
  std::atomic<int32_t> from_{0}, to_{0}, tail_{0}, code_{0};
  std::atomic<int64_t> pos_{0};
  std::atomic<bool> running_{false}, stop_{false};

  mutable std::mutex mu_;  // guards everything below
  std::FILE* file_ = nullptr;
  bool disposed_ = false;
  bool sendPending_ = false;
  std::string error_, fileName_, dir_, streamName_;
  std::thread worker_;
};

}  // namespace net::web
