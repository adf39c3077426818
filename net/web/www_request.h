#pragma once
// The scripts' second kind of request, sent as soon as it is made: explicit "Host" headers,
// raw-byte posts, streamed downloads that resume from an offset and hand each fragment to a
// listener, file uploads with progress. When it ends, its state becomes one fixed error text.
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/object.h"
#include "engine/web/http_client.h"

namespace engine::res {
class Texture2D;
}

namespace net::web {

class WWWRequest {
 public:
  using Bytes = std::vector<uint8_t>;
  using Headers = std::vector<std::pair<std::string, std::string>>;
  using Progress = std::function<void(float, int32_t, int32_t)>;
  using Fragment = std::function<void(const Bytes&)>;
  static constexpr int kFragmentSize = 51200;

  // The general form; `resumeOffset` <= 0 means none.
  WWWRequest(engine::web::WebDriver& d, const std::string& url, int connectTimeoutSeconds = 30,
             const Headers& headers = {}, std::optional<Bytes> body = std::nullopt, std::string method = "GET",
             Progress progress = nullptr, Fragment fragment = nullptr, int64_t resumeOffset = 0);
  // The upload form: a POST of the file's bytes (without a body when there is no such file),
  // reporting (fraction, sent, to send) as the body goes out.
  struct UploadFile {
    std::string path;
  };
  WWWRequest(engine::web::WebDriver& d, const std::string& url, const UploadFile& file, const Headers& headers,
             Progress uploadProgress);
  ~WWWRequest() { Dispose(); }

  // GET (or a POST of `body`) with a connect time-out of 10 s and "Host" when `host` is not empty.
  static std::shared_ptr<WWWRequest> WWWSafe(engine::web::WebDriver& d, const std::string& url,
                                             const std::string& host = {}, Headers headers = {},
                                             std::optional<Bytes> body = std::nullopt);
  static std::shared_ptr<WWWRequest> Download(engine::web::WebDriver& d, const std::string& url, Progress progress,
                                              Fragment fragment, int64_t resumeOffset, const std::string& host = {});

  static std::shared_ptr<WWWRequest> Upload(engine::web::WebDriver& d, const std::string& url,
                                            const std::string& filePath, Progress progress,
                                            const std::string& host = {});

  bool isDone() const;
  std::optional<std::string> error() const;
  int32_t statusCode() const;
  std::optional<std::string> text() const;
  std::optional<Bytes> bytes() const;
  // The body as a picture, made on the first read after the end and kept while not destroyed;
  // null before the end or when the body is no PNG or JPEG picture.
  engine::res::Texture2D* texture();
  const std::string& url() const { return url_; }
  float progress() const { return progress_; }
  int64_t downloaded() const { return downloaded_; }
  int64_t downloadLength() const { return downloadLength_; }
  int64_t uploaded() const { return uploaded_; }
  int64_t uploadLength() const { return uploadLength_; }
  void Dispose();

 private:
  void OnEnd();
  void Flush(bool all);
  std::string url_;
  std::shared_ptr<engine::web::HttpRequest> request_;
  int64_t downloaded_ = 0, downloadLength_ = 0, offset_ = 0;
  int64_t uploaded_ = 0, uploadLength_ = 0;
  float progress_ = 0;
  std::string error_;
  Progress progressCb_;
  Fragment fragmentCb_;
  Bytes pending_;
  engine::Ref<engine::res::Texture2D> texture_;
};

}  // namespace net::web
