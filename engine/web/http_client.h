#pragma once
// The engine's web request facility on libcurl: one multi handle that the frame loop pumps, so
// every progress, header, data and completion report runs on the thread that calls Pump (the
// main thread). Certificates are always checked; a test or a deployment trusts an extra
// authority with TrustCertificateFile, never by turning the checks off. Redirects are followed
// (at most kMaxRedirects); the body reaches the handler as sent (no automatic decoding), so a
// caller that wants a gzip body inflated does it itself.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace engine::web {

// Header names compare without regard to case; Set replaces an earlier value of the same name.
class HeaderList {
 public:
  void Set(const std::string& name, const std::string& value);
  // nullptr when absent.
  const std::string* Find(const std::string& name) const;
  const std::vector<std::pair<std::string, std::string>>& items() const { return items_; }
  void Clear() { items_.clear(); }

 private:
  std::vector<std::pair<std::string, std::string>> items_;
};

// The form object that a POST takes its body and content type from.
class WebForm {
 public:
  void AddField(const std::string& name, const std::string& value);
  void AddBinaryData(const std::string& name, std::vector<uint8_t> data, const std::string& fileName,
                     const std::string& mimeType);
  // "application/x-www-form-urlencoded" for fields only, "multipart/form-data; boundary=..."
  // once a file is added.
  std::string contentType() const;
  std::vector<uint8_t> body() const;

 private:
  struct Part {
    std::string name, value, fileName, mimeType;
    bool file = false;
  };
  std::vector<Part> parts_;
  std::string boundary_;
};

enum class HandlerKind { None, Buffer, File, AssetBundle, AudioClip, Script };

// A handler whose steps the caller writes. Each step runs on the pumping thread. The reply's
// status is known (HttpRequest::responseCode) when ReceiveContentLength runs, before the first
// block. Blocks of an error reply (status 400 or above) are not handed over, and CompleteContent
// runs only for a transfer that ended without an HTTP or network error.
struct ScriptHandler {
  std::function<void(int64_t length)> receiveContentLength;
  // Returning false ends the transfer with an error.
  std::function<bool(std::span<const uint8_t> block)> receiveData;
  std::function<void()> completeContent;
};

class HttpRequest {
 public:
  enum class Result { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

  explicit HttpRequest(std::string url, std::string method = "GET")
      : url(std::move(url)), method(std::move(method)) {}

  std::string url;
  std::string method;
  int timeoutSeconds = 0;  // whole seconds; 0 means none
  int connectTimeoutMs = 0;  // 0: the library's default
  // Ends a transfer that receives nothing for this long once connected (0: no limit); unlike
  // timeoutSeconds it never cuts a long download that keeps moving.
  int stallTimeoutSeconds = 0;
  bool chunkedTransfer = true;
  // Called on the pumping thread after each received block: bytes so far, expected (-1 unknown).
  std::function<void(int64_t received, int64_t expected)> onProgress;
  // Called on the pumping thread whenever more of the upload body has gone out: bytes sent, total.
  std::function<void(int64_t sent, int64_t total)> onUploadProgress;

  // Why a transfer ended without a reply: set with Result::ConnectionError.
  enum class Failure { None, ConnectTimeout, Timeout, Aborted, Other };
  Failure failure() const { return failure_; }

  void SetRequestHeader(const std::string& name, const std::string& value) { requestHeaders_.Set(name, value); }
  std::string GetRequestHeader(const std::string& name) const;
  const HeaderList& requestHeaders() const { return requestHeaders_; }

  // The upload handler: raw bytes with an optional content type.
  bool hasUpload() const { return hasUpload_; }
  const std::vector<uint8_t>& uploadData() const { return upload_; }
  void SetUpload(std::vector<uint8_t> data, std::string contentType = {});

  // The download handler, chosen before Send.
  HandlerKind handler = HandlerKind::None;
  std::string filePath;            // HandlerKind::File: written whole at success, never half
  uint32_t crc = 0;                // HandlerKind::AssetBundle
  int audioType = 20;              // HandlerKind::AudioClip
  ScriptHandler script;            // HandlerKind::Script

  // Results. Valid once isDone; the response code also while the body arrives.
  bool isDone() const { return done_; }
  Result result() const { return result_; }
  long responseCode() const { return code_; }
  // Empty when the request succeeded.
  const std::string& error() const { return error_; }
  const HeaderList& responseHeaders() const { return responseHeaders_; }
  // The body kept by the buffer, archive and audio handlers.
  const std::vector<uint8_t>& body() const { return body_; }
  std::string text() const { return std::string(body_.begin(), body_.end()); }
  int64_t downloadedBytes() const { return downloaded_; }
  // -1 while unknown.
  int64_t expectedBytes() const { return expected_; }
  float downloadProgress() const;

  // Ends a running transfer: isDone true, error "Request aborted".
  void Abort();

 private:
  friend class WebDriver;
  HeaderList requestHeaders_;
  bool hasUpload_ = false;
  std::vector<uint8_t> upload_;
  std::string uploadContentType_;

  bool done_ = false;
  bool sent_ = false;
  bool announced_ = false;
  bool aborted_ = false;
  Failure failure_ = Failure::None;
  Result result_ = Result::InProgress;
  long code_ = 0;
  std::string reason_;
  std::string error_;
  HeaderList responseHeaders_;
  std::vector<uint8_t> body_;
  int64_t downloaded_ = 0;
  int64_t expected_ = -1;
  class WebDriver* driver_ = nullptr;
};

class WebDriver {
 public:
  static constexpr long kMaxRedirects = 10;

  WebDriver();
  ~WebDriver();
  WebDriver(const WebDriver&) = delete;
  WebDriver& operator=(const WebDriver&) = delete;

  // Starts the transfer; reports arrive from Pump. A request is sent once.
  void Send(const std::shared_ptr<HttpRequest>& request);
  // Runs the transfers as far as they can go without blocking and delivers their reports.
  void Pump();
  // Waits up to `ms` for socket activity (for loops that have nothing else to do), then pumps.
  void PumpWait(int ms);
  size_t active() const;

  // Trusts the authority certificates in the PEM file in addition to the system's.
  void TrustCertificateFile(std::string pemPath) { extraCaFile_ = std::move(pemPath); }
  const std::string& extraCaFile() const { return extraCaFile_; }

  // Called by HttpRequest::Abort. From inside one of the request's own reports the transfer is
  // only marked: curl must not lose a handle while it is calling out of it.
  void Cancel(HttpRequest* request);

 private:
  struct Transfer;
  void Finish(Transfer& t, int curlCode);
  static void MarkAborted(HttpRequest& r);
  void* multi_ = nullptr;
  std::vector<std::unique_ptr<Transfer>> transfers_;
  std::string extraCaFile_;
};

// Adds the authority certificates of a PEM file to an OpenSSL context's trust store, beside what
// it trusts already; false when the file holds none. Every TLS client here trusts extras this way.
bool TrustCertificatesIn(void* sslCtx, const std::string& pemPath);

// Applies the driver's certificate settings (system authorities plus the trusted extra file, peer
// and host checks on) to a curl easy handle; shared with the worker-thread clients.
void ApplyTlsSettings(void* curlEasy, const std::string& extraCaFile);

}  // namespace engine::web
