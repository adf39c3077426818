#pragma once
// The scripts' resumable single-file downloader: a component on its own scene object that runs
// one engine request per URL, appends the body to "<save path>.temp" and renames that to the
// save path once the transfer completed. A new request asks for the bytes from the temp file's
// length on. A request that receives nothing for 30 seconds is ended by the per-frame pass.
// Main thread only. Save paths must stay inside the data folder the component was made for.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/web/http_client.h"

namespace net::web {

class DownloadHandler {
 public:
  static constexpr int kBufferSize = 204800;
  static constexpr float kWatchdogSeconds = 30.0f;

  explicit DownloadHandler(const std::string& savePath);
  ~DownloadHandler() { OnDispose(); }
  DownloadHandler(const DownloadHandler&) = delete;
  DownloadHandler& operator=(const DownloadHandler&) = delete;

  void RegisteReceiveTotalLengthBack(std::function<void(int32_t)> fn);
  void RegisteProgressBack(std::function<void(float)> fn);
  void RegisteCompleteBack(std::function<void(const std::string&)> fn);

  // Steps the request facility calls, with the reply whose status and headers are known.
  void ReceiveContentLength(const engine::web::HttpRequest& reply, int64_t length);
  bool ReceiveData(std::span<const uint8_t> block);
  void CompleteContent();
  // The completion listeners get `error`; the temp file is closed and kept for a resume.
  void DownLoadErrorAction(const std::string& error);
  void OnDispose();

  int32_t ContentLength() const { return contentLength_; }
  int32_t DownedLength() const { return downedLength_; }
  const std::string& FileName() const { return fileName_; }
  std::string FileNameTemp() const { return fileName_ + ".temp"; }
  std::string DirectoryPath() const { return savePath_.substr(0, savePath_.rfind('/')); }
  const std::string& savePath() const { return savePath_; }
  float Time() const { return time_; }
  void set_Time(float t) { time_ = t; }

 private:
  void Complete(const std::string& text);
  std::FILE* fs_ = nullptr;
  int32_t contentLength_ = 0;
  int32_t downedLength_ = 0;
  bool writing_ = true;  // false for a reply that does not continue the temp file
  std::string fileName_, savePath_;
  float time_ = kWatchdogSeconds;
  std::vector<uint8_t> buffer_;
  std::vector<std::function<void(int32_t)>> totalLength_;
  std::vector<std::function<void(float)>> progress_;
  std::vector<std::function<void(const std::string&)>> complete_;
};

class DownloadFile : public engine::Behaviour {
 public:
  struct Entry {
    std::shared_ptr<engine::web::HttpRequest> request;
    std::shared_ptr<DownloadHandler> handler;
  };

  // `dataFolder`: the folder that every save path must lie in.
  DownloadFile(engine::web::WebDriver& driver, std::string dataFolder)
      : driver_(&driver), dataFolder_(std::move(dataFolder)) {}

  // A new scene object "DownloadFileObject" with the component; also kept in downloadFile.
  static DownloadFile* Create(engine::web::WebDriver& driver, std::string dataFolder);
  static DownloadFile* downloadFile;

  std::map<std::string, Entry> listRequest;

  // Null when the URL is already listed or the save path leaves the data folder.
  std::shared_ptr<engine::web::HttpRequest> StartDownload(const std::string& url, const std::string& savePath,
                                                         std::function<void(float)> progress,
                                                         std::function<void(const std::string&)> finish);
  void StopDownload(const std::string& url);

  void Update() override;
  void OnApplicationQuit() override;
  void OnDestroy() override;

 private:
  engine::web::WebDriver* driver_;
  std::string dataFolder_;
};

// The URL as it may appear in a log line: its query (which may carry a signature) hidden.
std::string UrlForLog(const std::string& url);

}  // namespace net::web
