/*
 * Fetches a file over HTTP range by range on a worker thread, writing into a ".crdownload" work
 * file that can be resumed. Download opens that file and SendChunk starts the thread; there
 * RunOneChunk performs one request, HandleHead checks the reply and fixes the real range, OnData
 * writes the body, and Continue picks the next range or marks completion. The mutex mu_ guards the
 * file, its names and the error text, while stop_ makes a running transfer end. The finished file
 * gets its final name in Dispose, and only if the download was complete by then.
 */
#include "net/web/web_partial.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <stdexcept>

#include "engine/io/log.h"
#include "engine/web/http_client.h"

namespace net::web {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string Now() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  // The reentrant form is needed because both the worker and the calling threads log times, and
  // localtime shares one static buffer.
  localtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
  return buf;
}

// Accepts the text only if the whole of it is a number that fits: "12x", " 12" and "2147483648"
// all fail.
bool ParseInt32(std::string_view s, int32_t& out) {
  if (s.empty()) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size();
}

std::string TrimCopy(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  size_t e = s.find_last_not_of(" \t\r\n");
  return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
}

}  // namespace

std::optional<ContentRange> ParseContentRange(const std::string& value) {
  std::string_view v = value;
  if (v.substr(0, 6) != "bytes ") return std::nullopt;
  v.remove_prefix(6);
  size_t dash = v.find('-'), slash = v.find('/');
  if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
  ContentRange r;
  if (!ParseInt32(v.substr(0, dash), r.from) || !ParseInt32(v.substr(dash + 1, slash - dash - 1), r.to) ||
      !ParseInt32(v.substr(slash + 1), r.total))
    return std::nullopt;
  // Both ends are inclusive, so the last byte must lie below the total: 5-9/10 passes, 5-10/10
  // does not.
  if (r.from < 0 || r.from > r.to || r.to >= r.total) return std::nullopt;
  return r;
}

// State of one exchange, living on RunOneChunk's stack while curl calls back on that same thread.
// With failed set, the code is already recorded; with dropped set, nothing is to be reported;
// httpError is left for RunOneChunk to report.
struct WebPartial::Reply {
  WebPartial* self = nullptr;
  long status = 0;
  std::string contentRange;
  // Stays -1 when the header is absent or unreadable, which makes HandleHead refuse a 200 reply.
  int64_t contentLength = -1;
  bool gotHeaders = false, headDone = false, failed = false, dropped = false;
  bool timerFired = false, readTimedOut = false, httpError = false;
  // One past the last byte this reply may write, whereas to_ is inclusive for a 206.
  int64_t rangeEnd = 0;
  Clock::time_point start = Clock::now(), lastData = Clock::now();

  static size_t OnHeader(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<Reply*>(user);
    std::string line(data, size * n);
    // A new status line starts a new head, for instance after an interim 100 reply, so what the
    // earlier head left behind is cleared.
    if (line.rfind("HTTP/", 0) == 0) {
      size_t sp = line.find(' ');
      r->status = sp == std::string::npos ? 0 : std::strtol(line.c_str() + sp + 1, nullptr, 10);
      r->contentRange.clear();
      r->contentLength = -1;
      r->gotHeaders = false;
    } else if (line == "\r\n" || line == "\n") {
      if (r->status >= 200) {
        r->gotHeaders = true;  // the abort timer is disarmed once the reply's head is in
        r->lastData = Clock::now();
        engine::Log::Info("开始执行EndGetResponse方法" + Now());
        engine::Log::Info("result.IsCompleted" + std::string("True") + Now());
      }
    } else if (size_t colon = line.find(':'); colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string val = TrimCopy(line.substr(colon + 1));
      if (name == "content-range") r->contentRange = val;
      if (name == "content-length") {
        int64_t len = -1;
        auto [end, ec] = std::from_chars(val.data(), val.data() + val.size(), len);
        r->contentLength = (ec == std::errc() && end == val.data() + val.size()) ? len : -1;
      }
    }
    // Returning any other count would make curl abort the transfer.
    return size * n;
  }

  static size_t OnData(char* data, size_t size, size_t n, void* user) {
    auto* r = static_cast<Reply*>(user);
    size_t len = size * n;
    r->lastData = Clock::now();
    // The first body block triggers the head check. It must run before mu_ is taken, because
    // HandleHead locks that non-recursive mutex itself.
    if (!r->headDone && !r->self->HandleHead(*r)) return 0;
    WebPartial& w = *r->self;
    std::lock_guard<std::mutex> l(w.mu_);
    if (w.disposed_ || !w.file_) {
      r->dropped = true;
      return 0;
    }
    int64_t pos = w.pos_;
    // Checked before writing, so surplus bytes never reach the file. For range 100-149 rangeEnd is
    // 150: 50 bytes from position 100 fit, 51 fail.
    if (pos + static_cast<int64_t>(len) > r->rangeEnd) {
      r->failed = true;
      w.SetCodeLocked(kFailed, "(3)内部错误:the reply is longer than its range");
      return 0;
    }
    if (std::fwrite(data, 1, len, w.file_) != len) {
      r->failed = true;
      w.SetCodeLocked(kFailed, std::string("(3)内部错误:") + std::strerror(errno));
      return 0;
    }
    w.pos_ = pos + static_cast<int64_t>(len);
    return len;
  }

  // Curl calls this regularly even when no data flows, which is what lets time-outs and stop_ take
  // effect on a silent connection. A non-zero result aborts the transfer.
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* r = static_cast<Reply*>(user);
    WebPartial& w = *r->self;
    if (w.stop_) return 1;
    auto now = Clock::now();
    auto ms = [](Clock::duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    // Until the head is in, the limit runs from the start of the exchange, connecting included;
    // afterwards it runs from the latest block, so a long but steady transfer is not cut off.
    if (!r->gotHeaders && ms(now - r->start) > w.Timeout) {
      r->timerFired = true;
      return 1;
    }
    if (r->gotHeaders && ms(now - r->lastData) > w.ReadTimeout) {
      r->readTimedOut = true;
      return 1;
    }
    return 0;
  }
};

WebPartial::WebPartial(std::string updateDataPath, std::string extraCaFile)
    : root_(std::move(updateDataPath)), caFile_(std::move(extraCaFile)) {}

WebPartial::~WebPartial() {
  // stop_ must be set before the join, or the join would wait for all remaining chunks. The join
  // happens without mu_, which the worker needs in order to finish.
  stop_ = true;
  if (worker_.joinable()) worker_.join();
  std::lock_guard<std::mutex> l(mu_);
  if (file_) std::fclose(file_);
  file_ = nullptr;
}

std::string WebPartial::Error() const {
  std::lock_guard<std::mutex> l(mu_);
  return error_;
}
std::string WebPartial::FileName() const {
  std::lock_guard<std::mutex> l(mu_);
  return fileName_;
}
std::string WebPartial::PathDirectory() const {
  std::lock_guard<std::mutex> l(mu_);
  return dir_;
}
std::string WebPartial::StreamName() const {
  std::lock_guard<std::mutex> l(mu_);
  // The name the finished file will get, not that of the work file; empty once the file is closed.
  return file_ ? streamName_ : std::string();
}
bool WebPartial::hasStream() const {
  std::lock_guard<std::mutex> l(mu_);
  return file_ != nullptr;
}
int32_t WebPartial::Position() const {
  std::lock_guard<std::mutex> l(mu_);
  return file_ ? static_cast<int32_t>(pos_.load()) : 0;
}

// For callers that do not hold mu_. Those that do must use SetCodeLocked, since locking twice
// would deadlock.
void WebPartial::SetCode(int32_t code, const std::string& error) {
  std::lock_guard<std::mutex> l(mu_);
  SetCodeLocked(code, error);
}

void WebPartial::SetCodeLocked(int32_t code, const std::string& error) {
  error_ = error;
  code_ = code;
  if (code == kFailed) engine::Log::Error("发起后结束：" + std::to_string(code) + "：" + error);
}

// Opens the work file if needed, clears the code and seeks to from_. Continue calls it again
// between chunks, when the file is already open and just the last two steps apply. It throws once
// the object is disposed or complete.
void WebPartial::IsOpenStream() {
  std::lock_guard<std::mutex> l(mu_);
  if (disposed_) throw std::runtime_error("当前对象已被释放！");
  if (code_ == kComplete) throw std::runtime_error("当前对象已下载完成！");
  if (!file_) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole URL is taken as the
    // name.
    std::string name = Url.substr(Url.rfind('/') + 1);
    // Both names stay inside the zip folder: no separators, no "." or "..".
    auto plain = [](const std::string& n) {
      return n.find_first_of("/\\") == std::string::npos && n != "." && n != "..";
    };
    if (!plain(name) || name.empty()) throw std::runtime_error("the URL names no file: " + Url.substr(0, Url.find('?')));
    if (!plain(SaveName)) throw std::runtime_error("the save name must be a plain file name: " + SaveName);
    fileName_ = name;
    // The file part is only there to be stripped: root "/data/" gives "/data/zip". The root is
    // joined as plain text and has to bring its own trailing separator.
    dir_ = fs::path(root_ + "zip/1.zip").parent_path().string();
    std::error_code ec;
    fs::create_directories(dir_, ec);
    std::string finalPath = dir_ + "/" + fileName_;
    fs::remove(finalPath, ec);
    std::string work = finalPath + ".crdownload";
    bool existed = fs::exists(work, ec);
    // Without a work file there is nothing to resume, so any start position set earlier is
    // discarded. An EverySize of 1000 gives the inclusive range 0-999.
    if (!existed) {
      tail_ = 0;
      from_ = 0;
      to_ = EverySize - 1;
    }
    // "r+b" keeps the bytes already downloaded; "w+b" would truncate them.
    file_ = std::fopen(work.c_str(), existed ? "r+b" : "w+b");
    if (!file_) throw std::runtime_error("cannot open " + work + ": " + std::strerror(errno));
    streamName_ = dir_ + "/" + (SaveName.empty() ? fileName_ : SaveName);
  }
  code_ = 0;
  ::fseeko(file_, from_, SEEK_SET);
  pos_ = from_.load();
}

void WebPartial::Download() {
  engine::Log::Info("进入Download");
  IsOpenStream();
  SendChunk();
}

// Resumes at from_ in a file of t bytes. With EverySize 1000 and t 5000, from 1000 asks for
// 1000-1999, and from 4500 is clamped to 4500-4999. If the range would not span at least two
// bytes, as with from 4999, the download restarts at 0.
void WebPartial::Download(int32_t t) {
  int32_t from = from_;
  if (from > 0 && from < t && EverySize - 1 < t && t > 0) {
    int64_t to = static_cast<int64_t>(from) + EverySize - 1;
    tail_ = t;
    if (to > t - 1) to = t - 1;
    to_ = static_cast<int32_t>(to);
    if (from_ < to_) {
      Download();
      return;
    }
  }
  tail_ = 0;
  from_ = 0;
  to_ = EverySize - 1;
  Download();
}

void WebPartial::SendChunk() {
  engine::Log::Info("开始执行BeginGetResponse方法->" + Now());
  if (running_) return;  // a chunk is in flight; its continuation goes on from there
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread
  // terminates the program.
  if (worker_.joinable()) worker_.join();
  running_ = true;
  worker_ = std::thread([this] { RunChunks(); });
}

void WebPartial::RunChunks() {
  CURL* h = nullptr;
  while (!stop_) {
    // One handle serves successive chunks, so curl can reuse the connection.
    if (!h) h = curl_easy_init();
    bool reset = false;
    bool next = RunOneChunk(h, reset);
    if (reset) {
      curl_easy_cleanup(h);
      h = nullptr;
    }
    if (!next) break;
  }
  if (h) curl_easy_cleanup(h);
  running_ = false;
}

bool WebPartial::HandleHead(Reply& r) {
  // Set first, so that RunOneChunk does not check the head a second time after a failure here.
  r.headDone = true;
  engine::Log::Info("准备using" + Now());
  engine::Log::Info("code:" + std::to_string(r.status) + Now());
  int64_t seekTo = 0;
  if (r.status == 206) {
    auto cr = ParseContentRange(r.contentRange);
    if (!cr) {
      r.failed = true;
      SetCode(kFailed, "(3)内部错误:invalid Content-Range \"" + r.contentRange + "\"");
      return false;
    }
    // The server's range replaces the requested one, and the later steps count from it.
    from_ = cr->from;
    to_ = cr->to;
    tail_ = cr->total;
    seekTo = cr->from;
    r.rangeEnd = static_cast<int64_t>(cr->to) + 1;
  } else if (r.status == 200) {
    if (r.contentLength < 0 || r.contentLength > std::numeric_limits<int32_t>::max()) {
      r.failed = true;
      SetCode(kFailed, "(3)内部错误:the reply has no usable content length");
      return false;
    }
    tail_ = static_cast<int32_t>(r.contentLength);
    from_ = 0;
    // Here to_ is the length itself. For 500 bytes Continue compares position 500 with 501, finds
    // no match, and ends through its p == tail_ branch.
    to_ = static_cast<int32_t>(r.contentLength);
    r.rangeEnd = r.contentLength;
  } else if (r.status >= 400) {
    r.httpError = true;  // reported as a failed exchange once the transfer has stopped
    return false;
  } else {
    r.failed = true;
    SetCode(kFailed, "协议错误");
    return false;
  }
  std::lock_guard<std::mutex> l(mu_);
  if (disposed_ || !file_) {
    r.dropped = true;
    return false;
  }
  // Gives the work file its full size at once, so its size on disk does not tell how much has
  // arrived.
  if (::ftruncate(::fileno(file_), tail_) != 0 || ::fseeko(file_, seekTo, SEEK_SET) != 0) {
    r.failed = true;
    SetCodeLocked(kFailed, std::string("(3)内部错误:") + std::strerror(errno));
    return false;
  }
  pos_ = seekTo;
  return true;
}

bool WebPartial::RunOneChunk(void* easy, bool& reset) {
  CURL* h = static_cast<CURL*>(easy);
  Reply r;
  r.self = this;
  char errbuf[CURL_ERROR_SIZE] = {};
  std::string range = "Range: bytes=" + std::to_string(from_) + "-" + std::to_string(to_);
  curl_slist* headers = curl_slist_append(nullptr, range.c_str());
  // An empty value keeps curl from sending this header.
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(h, CURLOPT_URL, Url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(Timeout));
  // Whole seconds, at least 1: a Timeout of 500 ms would otherwise divide to 0.
  curl_easy_setopt(h, CURLOPT_MAXAGE_CONN, static_cast<long>(std::max(1, Timeout / 1000)));
  curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Reply::OnHeader);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Reply::OnData);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &r);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &Reply::OnProgress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &r);
  curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
  engine::web::ApplyTlsSettings(h, caFile_);
  CURLcode rc = curl_easy_perform(h);
  curl_slist_free_all(headers);
  // The handle outlives this call and must not keep a pointer to the freed list.
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);

  if (r.dropped || stop_) return false;  // disposed meanwhile: nothing more is written or reported
  // Must come before the rc test: a callback that refused data also makes curl return an error,
  // which would overwrite the more exact message.
  if (r.failed) return false;
  if (rc != CURLE_OK || r.status >= 400 || r.httpError) {
    std::string msg;
    if (r.timerFired)
      msg = "no reply within " + std::to_string(Timeout) + " ms";
    else if (r.readTimedOut)
      msg = "no data for " + std::to_string(ReadTimeout) + " ms";
    else if (r.httpError || (rc == CURLE_OK && r.status >= 400))
      msg = "the server answered " + std::to_string(r.status);
    else
      msg = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    reset = true;  // the pooled connection goes with the failed exchange
    SetCode(kFailed, "(2)请求错误:" + msg + "（Yes）");
    return false;
  }
  // A reply without a body never reaches OnData, so its head is checked here.
  if (!r.headDone && !HandleHead(r)) return false;
  {
    std::lock_guard<std::mutex> l(mu_);
    if (disposed_) return false;
    error_ = "完成";
  }
  return Continue();
}

bool WebPartial::Continue() {
  if (code_ != 0) return false;
  int64_t p = hasStream() ? pos_.load() : 0;
  int64_t to = static_cast<int64_t>(to_) + 1;
  to_ = static_cast<int32_t>(to);
  bool complete = false;
  if (p == to) {
    // With EverySize 1000 and total 2500, the ranges are 0-999, 1000-2000 and 2001-2499. Then p is
    // 2500 and next is clamped to 2499, so from_ exceeds to_ and the download is complete.
    int64_t next = p + EverySize;
    if (next > static_cast<int64_t>(tail_) - 1) next = static_cast<int64_t>(tail_) - 1;
    from_ = static_cast<int32_t>(p);
    to_ = static_cast<int32_t>(next);
    if (from_ <= to_) {
      try {
        IsOpenStream();
      } catch (const std::exception&) {
        return false;  // disposed meanwhile
      }
      return true;
    }
    complete = true;
  } else if (p == tail_) {
    complete = true;
  } else {
    SetCode(kFailed, "未经处理的异常！");
    return false;
  }
  if (complete) {
    std::lock_guard<std::mutex> l(mu_);
    error_ = "完成";
    code_ = kComplete;
    engine::Log::Info("下载完成！");
  }
  return false;
}

// Does not wait for the worker, which finds disposed_ set under mu_ and drops the rest. A second
// call ends at the missing file. An unfinished work file stays in place for a later resume.
void WebPartial::Dispose() {
  std::lock_guard<std::mutex> l(mu_);
  disposed_ = true;
  if (!file_) return;
  std::fclose(file_);
  file_ = nullptr;
  if (code_ == kComplete) {
    std::string work = dir_ + "/" + fileName_ + ".crdownload";
    std::error_code ec;
    fs::rename(work, streamName_, ec);  // replaces a file of that name in one step
    if (ec) engine::Log::Error("cannot move the download to " + streamName_ + ": " + ec.message());
  }
}

}  // namespace net::web
