/*
 * Runs HTTP requests on libcurl's multi interface without a thread of its own. Send turns a
 * request into a Transfer, which owns the curl handle and shares the request; data moves when Pump
 * is called, and the callers' reports run inside that call. While curl works, the static callbacks
 * of Transfer fill the request's status, headers and body, and Finish then settles the result.
 * Cancel either removes a transfer at once or, from inside a report, marks it for Pump to drop.
 * Header lists and form bodies are built here too.
 */
#include "engine/web/http_client.h"

#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <random>

#include "engine/io/file_system.h"

namespace engine::web {

namespace {

// Sizes are compared first, since std::equal reads as many characters of b as a has. The casts
// matter because tolower is undefined for negative char values.
bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Cuts the line ending that curl leaves on header lines: " text/html\r\n" becomes "text/html".
// Text of blanks alone gives an empty string.
std::string Trim(std::string s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

// Called by both the driver and the form encoder, whichever comes first; the flag keeps curl's
// process-wide setup to a single run.
void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Curl calls this while it sets up a TLS context. An error code fails the connection, so a
// certificate file that adds nothing stops the request.
CURLcode AddTrustedCertificates(CURL*, void* sslctx, void* user) {
  return TrustCertificatesIn(sslctx, *static_cast<const std::string*>(user)) ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

}  // namespace

// Adds to the certificates already in the context's store. One accepted certificate is enough for
// success.
bool TrustCertificatesIn(void* sslCtx, const std::string& pemPath) {
  BIO* bio = BIO_new_file(pemPath.c_str(), "r");
  if (!bio) return false;
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx));
  int added = 0;
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    if (X509_STORE_add_cert(store, cert) == 1) ++added;
    // The store holds its own reference, so the one from reading is released whether or not the
    // certificate was added.
    X509_free(cert);
  }
  BIO_free(bio);
  ERR_clear_error();  // the end of the file leaves a "no start line" that later calls would see
  return added > 0;
}

void ApplyTlsSettings(void* easy, const std::string& extraCaFile) {
  CURL* h = static_cast<CURL*>(easy);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!extraCaFile.empty()) {
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, &AddTrustedCertificates);
    // Curl keeps this pointer and not a copy of the string, so the path must outlive the handle's
    // use.
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, const_cast<std::string*>(&extraCaFile));
  }
}

// Names match without regard to case. A second value replaces the first in place and keeps the
// earlier spelling, so a header repeated in a reply ends with its last value.
void HeaderList::Set(const std::string& name, const std::string& value) {
  for (auto& [n, v] : items_)
    if (EqualsNoCase(n, name)) {
      v = value;
      return;
    }
  items_.emplace_back(name, value);
}

// The pointer leads into the list itself, so use it before the list changes.
const std::string* HeaderList::Find(const std::string& name) const {
  for (const auto& [n, v] : items_)
    if (EqualsNoCase(n, name)) return &v;
  return nullptr;
}

void WebForm::AddField(const std::string& name, const std::string& value) {
  parts_.push_back({name, value, {}, {}, false});
}

void WebForm::AddBinaryData(const std::string& name, std::vector<uint8_t> data, const std::string& fileName,
                            const std::string& mimeType) {
  parts_.push_back({name, std::string(data.begin(), data.end()), fileName.empty() ? "file.dat" : fileName,
                    mimeType.empty() ? "application/octet-stream" : mimeType, true});
  // The first binary part switches the whole form to multipart, fields added earlier included. The
  // boundary is made once, so that contentType() and body() agree; take the content type after the
  // last part is added.
  if (boundary_.empty()) {
    std::random_device rd;
    static const char kHex[] = "0123456789abcdef";
    boundary_ = "----fhform";
    for (int i = 0; i < 24; ++i) boundary_ += kHex[rd() % 16];
  }
}

std::string WebForm::contentType() const {
  if (boundary_.empty()) return "application/x-www-form-urlencoded";
  return "multipart/form-data; boundary=" + boundary_;
}

std::vector<uint8_t> WebForm::body() const {
  std::string out;
  if (boundary_.empty()) {
    GlobalInit();
    for (const auto& p : parts_) {
      if (!out.empty()) out += '&';
      // Escaping keeps separators inside values apart from real ones: name "a b" with value "1&2"
      // gives a%20b=1%262.
      char* n = curl_easy_escape(nullptr, p.name.data(), static_cast<int>(p.name.size()));
      char* v = curl_easy_escape(nullptr, p.value.data(), static_cast<int>(p.value.size()));
      out += std::string(n ? n : "") + "=" + (v ? v : "");
      curl_free(n);
      curl_free(v);
    }
  } else {
    for (const auto& p : parts_) {
      // Each part opens with two dashes and the boundary, and an empty line parts its headers from
      // its data. The closing line carries two more dashes at its end.
      out += "--" + boundary_ + "\r\nContent-Disposition: form-data; name=\"" + p.name + "\"";
      if (p.file) out += "; filename=\"" + p.fileName + "\"\r\nContent-Type: " + p.mimeType;
      out += "\r\n\r\n" + p.value + "\r\n";
    }
    out += "--" + boundary_ + "--\r\n";
  }
  return std::vector<uint8_t>(out.begin(), out.end());
}

std::string HttpRequest::GetRequestHeader(const std::string& name) const {
  const std::string* v = requestHeaders_.Find(name);
  return v ? *v : std::string();
}

void HttpRequest::SetUpload(std::vector<uint8_t> data, std::string contentType) {
  upload_ = std::move(data);
  uploadContentType_ = std::move(contentType);
  // A flag of its own lets an empty body still count as an upload.
  hasUpload_ = true;
}

float HttpRequest::downloadProgress() const {
  if (done_) return 1.0f;
  // An unknown length, stored as -1, reads as no progress until the request is done; 256 of 1024
  // bytes gives 0.25.
  if (expected_ <= 0) return 0.0f;
  return static_cast<float>(static_cast<double>(downloaded_) / static_cast<double>(expected_));
}

// A finished request ignores this. Otherwise the driver, if there is one, decides how to stop the
// transfer.
void HttpRequest::Abort() {
  if (done_) return;
  aborted_ = true;
  if (driver_) driver_->Cancel(this);
}

struct WebDriver::Transfer {
  std::shared_ptr<HttpRequest> request;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errbuf[CURL_ERROR_SIZE] = {};
  bool handlerFailed = false;
  // Set while the request's own reports run, and by an Abort made from inside one of them.
  bool inReport = false;
  bool cancelled = false;
  int64_t lastSent = -1;
  std::string caFile;

  // Runs one of the caller's reports; true when the caller aborted the request from inside it.
  template <class F>
  bool Report(F&& fn) {
    // Clears the flag on scope exit, even if the report throws. Cancel depends on it to know
    // whether curl is in the middle of a callback.
    struct Scope {
      bool& flag;
      ~Scope() { flag = false; }
    } scope{inReport};
    inReport = true;
    fn();
    return cancelled;
  }

  // Curl does not copy the header list, so it is freed here with the handle. The driver takes the
  // handle out of the multi handle before a Transfer is destroyed.
  ~Transfer() {
    if (headers) curl_slist_free_all(headers);
    if (easy) curl_easy_cleanup(easy);
  }

  // The first block (or the end of an empty body) announces the status and length.
  void Announce() {
    HttpRequest& r = *request;
    // Both the first data block and Finish come here, so the length is reported once at most. An
    // unknown length stays -1 in the request but is told to the script as 0.
    if (r.announced_) return;
    r.announced_ = true;
    curl_off_t len = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len);
    r.expected_ = len;
    if (r.handler == HandlerKind::Script && r.script.receiveContentLength && r.code_ < 400)
      Report([&] { r.script.receiveContentLength(len < 0 ? 0 : len); });
  }

  static size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    HttpRequest& r = *t->request;
    std::string line(data, size * n);
    if (line.rfind("HTTP/", 0) == 0) {
      // A new reply (after a redirect or an interim reply): its headers replace the earlier ones.
      r.responseHeaders_.Clear();
      // For "HTTP/1.1 404 Not Found" the spaces at 8 and 12 enclose the code, and the rest is the
      // reason. A reply without a reason leaves it empty.
      size_t sp = line.find(' ');
      r.code_ = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
      size_t sp2 = sp == std::string::npos ? std::string::npos : line.find(' ', sp + 1);
      r.reason_ = sp2 == std::string::npos ? std::string() : Trim(line.substr(sp2 + 1));
      return size * n;
    }
    // Only the first colon splits, so values may contain more of them.
    size_t colon = line.find(':');
    if (colon != std::string::npos) r.responseHeaders_.Set(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
    return size * n;
  }

  static size_t OnData(char* data, size_t size, size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    HttpRequest& r = *t->request;
    size_t len = size * n;
    long code = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &code);
    r.code_ = code;
    // Returning fewer bytes than were handed over makes curl end the transfer. The same test
    // follows Announce, whose report may have aborted the request.
    if (t->cancelled) return 0;
    t->Announce();
    if (t->cancelled) return 0;
    r.downloaded_ += static_cast<int64_t>(len);
    if (r.onProgress && r.code_ < 400 && t->Report([&] { r.onProgress(r.downloaded_, r.expected_); })) return 0;
    if (r.handler == HandlerKind::Script) {
      if (r.code_ >= 400) return len;  // an error page never reaches the caller's handler
      bool ok = true;
      if (r.script.receiveData && t->Report([&] {
            ok = r.script.receiveData(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), len));
          }))
        return 0;
      if (!ok) {
        // Noted because curl would only report a write error; Finish uses it to tell a refusing
        // handler from a lost connection.
        t->handlerFailed = true;
        return 0;
      }
      return len;
    }
    // Other handlers gather the body in memory, error pages included.
    r.body_.insert(r.body_.end(), reinterpret_cast<const uint8_t*>(data), reinterpret_cast<const uint8_t*>(data) + len);
    return len;
  }

  // Reports the upload's progress each time more of the body has gone out.
  static int OnTransferInfo(void* user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow) {
    auto* t = static_cast<Transfer*>(user);
    if (t->cancelled) return 1;
    HttpRequest& r = *t->request;
    // Curl calls this even when nothing has moved. As lastSent starts at -1, a first call with 0
    // bytes sent is still reported once the total is known.
    if (!r.onUploadProgress || ultotal <= 0 || ulnow == t->lastSent) return 0;
    t->lastSent = ulnow;
    return t->Report([&] { r.onUploadProgress(ulnow, ultotal); }) ? 1 : 0;
  }
};

WebDriver::WebDriver() {
  GlobalInit();
  multi_ = curl_multi_init();
  // A few kept-alive connections per server, as a browser keeps; more requests queue for them.
  curl_multi_setopt(static_cast<CURLM*>(multi_), CURLMOPT_MAX_HOST_CONNECTIONS, 6L);
}

WebDriver::~WebDriver() {
  for (auto& t : transfers_) {
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    // Requests can outlive the driver, so the link is cut to keep a later Abort from reaching a
    // destroyed object.
    t->request->driver_ = nullptr;
  }
  transfers_.clear();
  curl_multi_cleanup(static_cast<CURLM*>(multi_));
}

size_t WebDriver::active() const { return transfers_.size(); }

void WebDriver::Send(const std::shared_ptr<HttpRequest>& request) {
  // A request object goes out once; sending it again does nothing.
  if (!request || request->sent_) return;
  HttpRequest& r = *request;
  r.sent_ = true;
  r.driver_ = this;
  // Held by pointer so that its address stays the same as the list grows: curl keeps pointers to
  // the Transfer, its error buffer and its certificate path.
  auto t = std::make_unique<Transfer>();
  t->request = request;
  t->caFile = extraCaFile_;
  t->easy = curl_easy_init();
  CURL* h = t->easy;
  curl_easy_setopt(h, CURLOPT_URL, r.url.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, t->errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Zero or less sets no limit here; 30 seconds becomes 30000 ms. The three timeouts are
  // independent of one another.
  if (r.timeoutSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeoutSeconds) * 1000L);
  if (r.connectTimeoutMs > 0) curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(r.connectTimeoutMs));
  if (r.stallTimeoutSeconds > 0) {
    // Ends a transfer that stays below one byte per second for the given time, so a slow but
    // moving download goes on.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(r.stallTimeoutSeconds));
  }
  ApplyTlsSettings(h, t->caFile);
  if (r.method == "GET") {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  } else if (r.method == "HEAD") {
    // Tells curl that no body follows the headers, so it does not wait for one.
    curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, r.method.c_str());
  }
  if (r.hasUpload_) {
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.upload_.size()));
    // Curl reads straight from upload_, which must not change during the transfer; the shared
    // request keeps it alive. An empty body passes "" because a null pointer would make curl ask a
    // read callback for data.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, r.upload_.empty() ? "" : reinterpret_cast<const char*>(r.upload_.data()));
    if (!r.uploadContentType_.empty() && !r.requestHeaders_.Find("Content-Type"))
      t->headers = curl_slist_append(t->headers, ("Content-Type: " + r.uploadContentType_).c_str());
  }
  // Curl takes "Name;" to mean a header with an empty value, whereas "Name:" would remove the
  // header.
  for (const auto& [n, v] : r.requestHeaders_.items())
    t->headers = curl_slist_append(t->headers, (n + (v.empty() ? ";" : ": " + v)).c_str());
  // Removes the Expect header, so curl does not hold back a larger body to wait for an interim
  // reply.
  t->headers = curl_slist_append(t->headers, "Expect:");
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, t->headers);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, t.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Transfer::OnData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, t.get());
  if (r.onUploadProgress) {
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Transfer::OnTransferInfo);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, t.get());
    // Curl leaves the progress callback off by default.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  }
  curl_easy_setopt(h, CURLOPT_PRIVATE, t.get());
  curl_multi_add_handle(static_cast<CURLM*>(multi_), h);
  transfers_.push_back(std::move(t));
}

void WebDriver::MarkAborted(HttpRequest& r) {
  r.done_ = true;
  r.result_ = HttpRequest::Result::ConnectionError;
  r.error_ = "Request aborted";
  r.failure_ = HttpRequest::Failure::Aborted;
  r.driver_ = nullptr;
}

void WebDriver::Cancel(HttpRequest* request) {
  for (auto it = transfers_.begin(); it != transfers_.end(); ++it) {
    if ((*it)->request.get() != request) continue;
    if ((*it)->inReport) {
      // The callback that is running answers curl with an abort; Pump drops the transfer then.
      (*it)->cancelled = true;
      MarkAborted(*request);
      return;
    }
    // Taken out of the list but still alive, so its share of the request lasts until MarkAborted
    // has written to it.
    std::unique_ptr<Transfer> t = std::move(*it);
    transfers_.erase(it);
    curl_multi_remove_handle(static_cast<CURLM*>(multi_), t->easy);
    MarkAborted(*request);
    return;
  }
}

void WebDriver::Finish(Transfer& t, int rc) {
  HttpRequest& r = *t.request;
  long code = 0;
  curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
  r.code_ = code;
  if (rc == CURLE_OK) t.Announce();
  // Tested before the curl code, since a refused block also shows up there as an error.
  if (t.handlerFailed) {
    r.result_ = HttpRequest::Result::DataProcessingError;
    r.error_ = "Download handler failed to receive data";
  } else if (rc != CURLE_OK) {
    r.result_ = HttpRequest::Result::ConnectionError;
    r.error_ = t.errbuf[0] ? t.errbuf : curl_easy_strerror(static_cast<CURLcode>(rc));
    curl_off_t connected = 0;
    curl_easy_getinfo(t.easy, CURLINFO_CONNECT_TIME_T, &connected);
    // The connect time stays 0 until a connection stands, which tells a server that was never
    // reached from one that was too slow to answer.
    if (rc == CURLE_OPERATION_TIMEDOUT)
      r.failure_ = connected > 0 ? HttpRequest::Failure::Timeout : HttpRequest::Failure::ConnectTimeout;
    else
      r.failure_ = HttpRequest::Failure::Other;
  } else if (code >= 400) {
    r.result_ = HttpRequest::Result::ProtocolError;
    r.error_ = "HTTP/1.1 " + std::to_string(code) + (r.reason_.empty() ? "" : " " + r.reason_);
  } else {
    r.result_ = HttpRequest::Result::Success;
  }
  // The file is written only after a complete, successful reply, so an error page or broken
  // download never replaces it. A failed write turns the success into a processing error.
  if (r.result_ == HttpRequest::Result::Success && r.handler == HandlerKind::File) {
    std::string why;
    if (!WriteFileAtomic(r.filePath, std::string_view(reinterpret_cast<const char*>(r.body_.data()), r.body_.size()),
                         &why)) {
      r.result_ = HttpRequest::Result::DataProcessingError;
      r.error_ = "Cannot write " + r.filePath + ": " + why;
    }
  }
  // The request is settled before the completion report, so that report sees the final result and
  // an Abort from it has no effect.
  r.done_ = true;
  r.driver_ = nullptr;
  if (r.result_ == HttpRequest::Result::Success && r.handler == HandlerKind::Script && r.script.completeContent)
    r.script.completeContent();
}

void WebDriver::Pump() {
  CURLM* m = static_cast<CURLM*>(multi_);
  int running = 0;
  curl_multi_perform(m, &running);
  int left = 0;
  while (CURLMsg* msg = curl_multi_info_read(m, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    // Handle and result are copied first, as the message does not survive removing the handle.
    CURL* easy = msg->easy_handle;
    int rc = msg->data.result;
    auto it = std::find_if(transfers_.begin(), transfers_.end(), [&](const auto& t) { return t->easy == easy; });
    if (it == transfers_.end()) continue;
    std::unique_ptr<Transfer> t = std::move(*it);
    transfers_.erase(it);
    curl_multi_remove_handle(m, easy);
    // The request stays alive through its own completion report even if the caller drops it.
    std::shared_ptr<HttpRequest> keep = t->request;
    // A cancelled request already carries its aborted result, which Finish would overwrite.
    if (!t->cancelled) Finish(*t, rc);
  }
}

void WebDriver::PumpWait(int ms) {
  int fds = 0;
  // Sleeps until there is network activity or the time is up, then does the same work as a plain
  // Pump.
  curl_multi_poll(static_cast<CURLM*>(multi_), nullptr, 0, ms, &fds);
  Pump();
}

}  // namespace engine::web
