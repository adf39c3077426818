/*
 * Downloads files so that an interrupted transfer can go on from its temp file. StartDownload
 * checks the path, creates a handler that opens the temp file and learns its length, and sends a
 * range request whose callbacks lead to that handler. The status and headers decide whether the
 * body may be written, blocks are then appended, and completion renames the file. Update polls the
 * listed requests, reports failures, runs the watchdog and removes finished entries. Success is
 * reported by the handler itself, failure by way of Update.
 */
#include "net/web/download_file.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "engine/core/runtime.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"
#include "net/web/web_partial.h"

namespace net::web {

namespace fs = std::filesystem;
using engine::web::HttpRequest;

// Cuts at the first question mark: "host/a?x=1" becomes "host/a?…", and a URL without a query is
// returned unchanged.
std::string UrlForLog(const std::string& url) {
  size_t q = url.find('?');
  return q == std::string::npos ? url : url.substr(0, q) + "?…";
}

namespace {

// The save path with "/" separators, resolved against the data folder; empty when it leaves it.
std::string ConfinedPath(const std::string& dataFolder, std::string path) {
  // Done before the path is parsed, because on POSIX a backslash is an ordinary character and
  // "..\x" would count as one name instead of a step up.
  std::replace(path.begin(), path.end(), '\\', '/');
  fs::path root = fs::path(dataFolder).lexically_normal();
  fs::path p = fs::path(path);
  if (p.is_relative()) p = root / p;
  p = p.lexically_normal();
  // Compares whole path elements, so with root /data the path /data2/f is refused, which a plain
  // text prefix would let through. A root with a trailing slash ends in an empty element, which
  // the next test accepts. The root itself and paths ending in a slash are refused, as they name
  // no file.
  auto [r, q] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
  bool inside = (r == root.end() || (r->empty() && std::next(r) == root.end())) && q != p.end() &&
                !p.filename().empty();
  return inside ? p.generic_string() : std::string();
}

}  // namespace

DownloadHandler::DownloadHandler(const std::string& savePath) : buffer_(kBufferSize) {
  savePath_ = savePath;
  std::replace(savePath_.begin(), savePath_.end(), '\\', '/');
  // Without a slash rfind gives npos, and adding 1 wraps to 0, so the whole path is the name.
  fileName_ = savePath_.substr(savePath_.rfind('/') + 1);
  std::error_code ec;
  fs::create_directories(fs::path(savePath_).parent_path(), ec);
  std::string temp = savePath_ + ".temp";
  // Append mode keeps the bytes of an earlier attempt; their count becomes the start of the range
  // to ask for.
  fs_ = std::fopen(temp.c_str(), "ab");
  downedLength_ = fs_ ? static_cast<int32_t>(fs::file_size(temp, ec)) : 0;
  if (!fs_) engine::Log::Error("cannot open " + temp);
}

void DownloadHandler::RegisteReceiveTotalLengthBack(std::function<void(int32_t)> fn) {
  if (fn) totalLength_.push_back(std::move(fn));
}
void DownloadHandler::RegisteProgressBack(std::function<void(float)> fn) {
  if (fn) progress_.push_back(std::move(fn));
}
void DownloadHandler::RegisteCompleteBack(std::function<void(const std::string&)> fn) {
  if (fn) complete_.push_back(std::move(fn));
}

void DownloadHandler::ReceiveContentLength(const HttpRequest& reply, int64_t length) {
  std::string temp = savePath_ + ".temp";
  long code = reply.responseCode();
  // Bodies of other replies, such as a 404 page, must not end up in the temp file; ReceiveData
  // refuses them while this is false.
  writing_ = code == 200 || code == 206;
  if (code == 200 && downedLength_ != 0 && fs_) {
    // The whole file instead of the asked range: start the temp file over.
    fs_ = std::freopen(temp.c_str(), "wb", fs_);
    fs_ = fs_ ? std::freopen(temp.c_str(), "ab", fs_) : nullptr;
    downedLength_ = 0;
  } else if (code == 206) {
    // The reply continues the temp file only from where its range starts; an earlier start cuts
    // the file back to it, a later one would leave a gap and is refused.
    const std::string* cr = reply.responseHeaders().Find("Content-Range");
    auto range = cr ? ParseContentRange(*cr) : std::nullopt;
    if (!range || range->from > downedLength_) {
      writing_ = false;
      engine::Log::Error("续传的范围与临时文件不符=>" + (cr ? *cr : std::string()));
    } else if (range->from < downedLength_ && fs_) {
      // Buffered bytes must reach the file before the cut, or they would be appended after it.
      // With 1000 bytes on disk and a range from 800, the file shrinks to 800 and new blocks
      // follow there.
      std::fflush(fs_);
      std::error_code ec;
      fs::resize_file(temp, static_cast<uintmax_t>(range->from), ec);
      downedLength_ = range->from;
    }
  }
  // The reply's length covers the remaining part only: 1200 announced bytes on top of 800 kept
  // ones make a total of 2000.
  contentLength_ = static_cast<int32_t>(length + downedLength_);
  // Walks a copy, so a listener may register another one without invalidating the loop.
  for (auto& fn : std::vector(totalLength_)) fn(contentLength_);
}

bool DownloadHandler::ReceiveData(std::span<const uint8_t> block) {
  if (block.empty()) {
    engine::Log::Error("没有获取到数据缓存！");
    return false;
  }
  if (!writing_) return false;
  if (!fs_ || std::fwrite(block.data(), 1, block.size(), fs_) != block.size()) {
    engine::Log::Error("cannot write " + savePath_ + ".temp");
    return false;
  }
  // Each block written restarts the countdown that Update runs down, so the limit applies to
  // silence, not to the whole transfer.
  time_ = kWatchdogSeconds;
  downedLength_ += static_cast<int32_t>(block.size());
  // An unknown or zero total gives 0 instead of a division by zero; 500 of 2000 bytes gives 0.25.
  float fraction = contentLength_ > 0 ? static_cast<float>(downedLength_) / static_cast<float>(contentLength_) : 0.0f;
  for (auto& fn : std::vector(progress_)) fn(fraction);
  return true;
}

void DownloadHandler::Complete(const std::string& text) {
  for (auto& fn : std::vector(complete_)) fn(text);
}

void DownloadHandler::CompleteContent() {
  std::string temp = savePath_ + ".temp";
  // Closing first flushes the last buffered bytes, so the renamed file is complete. An empty text
  // passed to the listeners means success.
  OnDispose();
  std::error_code ec;
  if (fs::exists(temp, ec)) {
    fs::rename(temp, savePath_, ec);  // replaces the target in one step
    if (ec) {
      engine::Log::Error("生成文件失败=>" + ec.message());
      Complete("生成文件失败=>" + ec.message());
      return;
    }
    Complete("");
  } else {
    // Reported as the failure it is, not as success.
    engine::Log::Error("生成文件失败=>下载的文件不存在！");
    Complete("生成文件失败=>下载的文件不存在！");
  }
}

void DownloadHandler::DownLoadErrorAction(const std::string& error) {
  Complete(error);
  OnDispose();
}

// May run several times, as the error path, StopDownload and the destructor all call it; the null
// pointer marks the file as closed.
void DownloadHandler::OnDispose() {
  if (fs_) std::fclose(fs_);
  fs_ = nullptr;
}

DownloadFile* DownloadFile::downloadFile = nullptr;

DownloadFile* DownloadFile::Create(engine::web::WebDriver& driver, std::string dataFolder) {
  auto* o = engine::SceneObject::Create("DownloadFileObject");
  downloadFile = o->AddComponent<DownloadFile>(driver, std::move(dataFolder));
  return downloadFile;
}

std::shared_ptr<HttpRequest> DownloadFile::StartDownload(const std::string& url, const std::string& savePath,
                                                        std::function<void(float)> progress,
                                                        std::function<void(const std::string&)> finish) {
  if (listRequest.count(url)) {
    engine::Log::Error("下载列表已经存在路径=>" + UrlForLog(url));
    return nullptr;
  }
  std::string path = ConfinedPath(dataFolder_, savePath);
  if (path.empty()) {
    engine::Log::Error("保存路径不在数据目录内=>" + savePath);
    return nullptr;
  }
  auto handler = std::make_shared<DownloadHandler>(path);
  if (progress) handler->RegisteProgressBack([progress](float f) { progress(f); });
  engine::SceneObject* owner = sceneObject();
  // Success and failure both end here: finish runs first, then the scene object that carries this
  // component is given up for destruction.
  handler->RegisteCompleteBack([finish, owner](const std::string& text) {
    if (finish) finish(text);
    engine::Object::Destroy(owner);
  });
  auto request = std::make_shared<HttpRequest>(url);
  request->chunkedTransfer = true;
  request->timeoutSeconds = 0;
  request->SetRequestHeader("Range", "bytes=" + std::to_string(handler->DownedLength()) + "-");
  request->handler = engine::web::HandlerKind::Script;
  // The callbacks hold the handler weakly, so the list entry decides its lifetime and late data
  // finds no handler. The request is captured as a raw pointer because a shared one inside its own
  // callbacks would be a cycle.
  std::weak_ptr<DownloadHandler> weak = handler;
  HttpRequest* raw = request.get();
  request->script.receiveContentLength = [weak, raw](int64_t n) {
    if (auto h = weak.lock()) h->ReceiveContentLength(*raw, n);
  };
  request->script.receiveData = [weak](std::span<const uint8_t> b) {
    auto h = weak.lock();
    return h && h->ReceiveData(b);
  };
  request->script.completeContent = [weak] {
    if (auto h = weak.lock()) h->CompleteContent();
  };
  driver_->Send(request);
  listRequest[url] = Entry{request, handler};
  return request;
}

void DownloadFile::StopDownload(const std::string& url) {
  auto it = listRequest.find(url);
  if (it == listRequest.end()) {
    engine::Log::Info("不存在下载的请求=>" + UrlForLog(url));
    return;
  }
  // The entry is moved out, so request and handler outlive the erase. The completion listeners are
  // not told, and the temp file stays for a resume.
  Entry e = std::move(it->second);
  listRequest.erase(it);
  e.handler->OnDispose();
  e.request->Abort();
}

void DownloadFile::Update() {
  float dt = engine::Runtime::Get().time().unscaledDeltaTime();
  std::vector<std::string> done;
  // The finish functions may start or stop downloads: walk a copy of the keys.
  std::vector<std::string> urls;
  for (const auto& [url, e] : listRequest) urls.push_back(url);
  for (const auto& url : urls) {
    auto it = listRequest.find(url);
    if (it == listRequest.end()) continue;
    // A copy of the entry keeps both objects alive if a finish function removes it from the list.
    Entry e = it->second;
    HttpRequest& r = *e.request;
    if (r.isDone()) {
      bool failed = r.result() == HttpRequest::Result::ProtocolError ||
                    r.result() == HttpRequest::Result::ConnectionError ||
                    r.result() == HttpRequest::Result::DataProcessingError;
      if (failed) {
        engine::Log::Error("请求=已完成=，有错误是： " + r.error());
        if (r.responseCode() == 416) {
          // The server's file is shorter than the temp file: that is no prefix to resume from.
          e.handler->OnDispose();
          std::error_code ec;
          fs::remove(e.handler->savePath() + ".temp", ec);
        }
        e.handler->DownLoadErrorAction(r.error());
      } else {
        engine::Log::Info("请求=已完成=，如果有错误是： " + r.error() + " | 响应码是 " + std::to_string(r.responseCode()));
      }
      done.push_back(url);
      continue;
    }
    // Unscaled time keeps the watchdog independent of the game's time scale.
    e.handler->set_Time(e.handler->Time() - dt);
    if (e.handler->Time() < 0) {
      std::string error = r.error();
      engine::Log::Error("30秒超时：" + error);
      e.handler->DownLoadErrorAction("30秒超时：" + error);
      r.Abort();
      done.push_back(url);
    }
  }
  for (const auto& url : done) listRequest.erase(url);
}

void DownloadFile::OnApplicationQuit() {
  for (auto& [url, e] : listRequest) {
    e.handler->OnDispose();
    e.request->Abort();
  }
  listRequest.clear();
}

void DownloadFile::OnDestroy() {
  // A later Create may have put a newer component here, which must stay.
  if (downloadFile == this) downloadFile = nullptr;
}

}  // namespace net::web
