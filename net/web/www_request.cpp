/*
 * Wraps one HTTP request that is sent from the constructor and then polled by its owner. The
 * driver's callbacks update the progress fields and, for streamed downloads, collect bytes in
 * pending_, from which Flush cuts fixed-size parts for the listener. The end is not pushed:
 * isDone(), error() and statusCode() each run OnEnd, which delivers the last part and turns a
 * failure into error_. The callbacks capture this, so Dispose, also run by the destructor, has to
 * clear them before the shared request is let go.
 */
#include "net/web/www_request.h"

#include "engine/io/log.h"
#include "engine/res/assets.h"
#include "engine/res/picture.h"
#include "framework/util/util.h"
#include "net/web/web_http.h"

namespace net::web {

using engine::web::HttpRequest;

// The fragment listener decides how the body travels: with one it goes through pending_ in pieces,
// without one it is buffered whole for text(), bytes() and texture().
WWWRequest::WWWRequest(engine::web::WebDriver& d, const std::string& url, int connectTimeoutSeconds,
                       const Headers& headers, std::optional<Bytes> body, std::string method, Progress progress,
                       Fragment fragment, int64_t resumeOffset)
    : url_(WebRequest::GetUrl(url)), progressCb_(std::move(progress)), fragmentCb_(std::move(fragment)) {
  request_ = std::make_shared<HttpRequest>(url_, std::move(method));
  HttpRequest& r = *request_;
  r.connectTimeoutMs = connectTimeoutSeconds * 1000;
  for (const auto& [k, v] : headers) r.SetRequestHeader(k, v);
  if (body) r.SetUpload(std::move(*body));
  if (fragmentCb_) {
    // A stream may run for long: the 10 s limit bounds silence, not the whole transfer.
    r.stallTimeoutSeconds = 10;
    offset_ = resumeOffset > 0 ? resumeOffset : 0;
    // An open-ended range asks for the rest: an offset of 1000 gives "bytes=1000-". offset_ is
    // also added to the progress figures, so they cover the whole file.
    if (offset_ > 0) r.SetRequestHeader("Range", "bytes=" + std::to_string(offset_) + "-");
    r.handler = engine::web::HandlerKind::Script;
    r.script.receiveData = [this](std::span<const uint8_t> b) {
      pending_.insert(pending_.end(), b.begin(), b.end());
      Flush(false);
      return true;
    };
  } else {
    r.timeoutSeconds = 10;
    r.handler = engine::web::HandlerKind::Buffer;
  }
  r.onProgress = [this](int64_t received, int64_t expected) {
    downloaded_ = received + offset_;
    // Resumed at 1000 with 500 of 1500 bytes received, this gives 1500 of 2500 and a fraction of
    // 0.6. A negative expected length counts as 0, which without an offset keeps the fraction at 0
    // rather than dividing by zero.
    downloadLength_ = (expected < 0 ? 0 : expected) + offset_;
    progress_ = downloadLength_ > 0 ? static_cast<float>(downloaded_) / static_cast<float>(downloadLength_) : 0.0f;
    if (progressCb_)
      progressCb_(progress_, static_cast<int32_t>(downloaded_), static_cast<int32_t>(downloadLength_));
  };
  // Sent last, so that headers and handlers are in place before the driver sees the request.
  d.Send(request_);
}

WWWRequest::WWWRequest(engine::web::WebDriver& d, const std::string& url, const UploadFile& file,
                       const Headers& headers, Progress uploadProgress)
    : url_(WebRequest::GetUrl(url)), progressCb_(std::move(uploadProgress)) {
  request_ = std::make_shared<HttpRequest>(url_, "POST");
  HttpRequest& r = *request_;
  for (const auto& [k, v] : headers) r.SetRequestHeader(k, v);
  // Read through the scripts' own file layer, so their paths mean what they mean elsewhere.
  r.SetUpload(framework::Util::ReadBytes(file.path).value_or(Bytes()), "application/octet-stream");
  r.handler = engine::web::HandlerKind::Buffer;
  r.onUploadProgress = [this](int64_t sent, int64_t total) {
    uploaded_ = sent;
    uploadLength_ = total;
    progress_ = total > 0 ? static_cast<float>(sent) / static_cast<float>(total) : 0.0f;
    if (progressCb_) progressCb_(progress_, static_cast<int32_t>(sent), static_cast<int32_t>(total));
  };
  d.Send(request_);
}

std::shared_ptr<WWWRequest> WWWRequest::Upload(engine::web::WebDriver& d, const std::string& url,
                                               const std::string& filePath, Progress progress,
                                               const std::string& host) {
  Headers headers;
  if (!host.empty()) headers.emplace_back("Host", host);
  return std::make_shared<WWWRequest>(d, url, UploadFile{filePath}, headers, std::move(progress));
}

void WWWRequest::Flush(bool all) {
  // With 120000 bytes held, two parts of 51200 go out and 17600 stay until more arrive or all is
  // true.
  while (pending_.size() >= static_cast<size_t>(kFragmentSize) || (all && !pending_.empty())) {
    size_t n = std::min(pending_.size(), static_cast<size_t>(kFragmentSize));
    Bytes part(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    // Taken out before the call, so a listener that throws does not get the same bytes again.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(n));
    try {
      fragmentCb_(part);
    } catch (const std::exception&) {
      // A failing listener does not end the transfer.
    }
  }
}

std::shared_ptr<WWWRequest> WWWRequest::WWWSafe(engine::web::WebDriver& d, const std::string& url,
                                                const std::string& host, Headers headers, std::optional<Bytes> body) {
  if (!host.empty()) {
    // Checked before the request is built, on the exact spelling "Host", and only when host would
    // add a second one.
    for (const auto& [k, v] : headers)
      if (k == "Host") throw std::runtime_error("An item with the same key has already been added. Key: Host");
    headers.emplace_back("Host", host);
  }
  // A body that is present but empty still makes this a POST.
  std::string method = body ? "POST" : "GET";
  return std::make_shared<WWWRequest>(d, url, 10, headers, std::move(body), method);
}

std::shared_ptr<WWWRequest> WWWRequest::Download(engine::web::WebDriver& d, const std::string& url, Progress progress,
                                                 Fragment fragment, int64_t resumeOffset, const std::string& host) {
  Headers headers;
  if (!host.empty()) headers.emplace_back("Host", host);
  return std::make_shared<WWWRequest>(d, url, 10, headers, std::nullopt, "GET", std::move(progress),
                                      std::move(fragment), resumeOffset);
}

void WWWRequest::OnEnd() {
  // Runs on every poll, so it has to be repeatable: after a failure error_ stops it, which keeps
  // the log to one entry, and after a success Flush finds pending_ empty.
  if (!request_ || !request_->isDone() || !error_.empty()) return;
  const HttpRequest& r = *request_;
  if (fragmentCb_) Flush(true);
  using F = HttpRequest::Failure;
  if (r.result() == HttpRequest::Result::Success) return;
  if (r.result() == HttpRequest::Result::ProtocolError) {
    engine::Log::Warning("req.Response.StatusCode:" + std::to_string(r.responseCode()));
    error_ = "状态码：" + std::to_string(r.responseCode());
  } else if (r.failure() == F::Aborted) {
    error_ = "请求终止";
  } else if (r.failure() == F::ConnectTimeout) {
    error_ = "链接超时";
  } else if (r.failure() == F::Timeout) {
    error_ = "请求超时";
  } else {
    engine::Log::Error(r.error().empty() ? "Request Finished with Error!" : r.error());
    error_ = "请求异常";
  }
}

bool WWWRequest::isDone() const {
  const_cast<WWWRequest*>(this)->OnEnd();
  return !error_.empty() || (request_ && request_->isDone());
}

std::optional<std::string> WWWRequest::error() const {
  const_cast<WWWRequest*>(this)->OnEnd();
  if (!error_.empty()) return error_;
  return std::nullopt;
}

int32_t WWWRequest::statusCode() const {
  return isDone() && request_ ? static_cast<int32_t>(request_->responseCode()) : 0;
}

std::optional<std::string> WWWRequest::text() const {
  // Unlike isDone(), this does not run OnEnd, so reading the body alone does not hand the last
  // fragment to the listener.
  if (!request_ || !request_->isDone()) return std::nullopt;
  return request_->text();
}

std::optional<WWWRequest::Bytes> WWWRequest::bytes() const {
  if (!request_ || !request_->isDone()) return std::nullopt;
  return request_->body();
}

engine::res::Texture2D* WWWRequest::texture() {
  if (!request_ || !request_->isDone()) return nullptr;
  if (!texture_) texture_ = engine::res::CreateTextureFromImage(request_->text());
  return texture_.get();
}

void WWWRequest::Dispose() {
  if (!request_) return;
  request_->Abort();
  request_->script = {};
  request_->onProgress = nullptr;
  request_->onUploadProgress = nullptr;
  // From here on text() and bytes() give nothing, and isDone() is true only if an error was
  // recorded before.
  request_.reset();
}

}  // namespace net::web
