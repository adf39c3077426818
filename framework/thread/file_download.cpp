/*
 * Runs one libcurl transfer on its own thread. The constructor starts the thread and Run does the
 * work there: it streams into a temporary file, renames it on success, sets finished_ and calls
 * done_. Cancelling only sets a flag, which the progress callback reads to abort the transfer.
 */
#include "framework/thread/file_download.h"

#include <curl/curl.h>

#include <cstdio>
#include <filesystem>
#include <mutex>

namespace framework {

namespace {

struct Transfer {
  FILE* file = nullptr;
  const FileDownload::Progress* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  // A value no real byte count reaches, so the first count differs from it.
  uint64_t reported = UINT64_MAX;
};

size_t OnData(char* data, size_t size, size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  // fwrite counts items and libcurl wants bytes; a result smaller than what it passed in, as on a
  // full disk, makes it end the transfer with an error.
  return std::fwrite(data, size, n, t->file) * size;
}

int OnProgress(void* user, curl_off_t total, curl_off_t now, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A non-zero return makes libcurl abort.
  if (t->cancel->load()) return 1;
  // libcurl reports far more often than data arrives: one event per change of the count.
  if (static_cast<uint64_t>(now) != t->reported && now > 0) {
    t->reported = static_cast<uint64_t>(now);
    (*t->progress)(static_cast<uint64_t>(now), static_cast<uint64_t>(total));
  }
  return 0;
}

}  // namespace

FileDownload::FileDownload(std::string url, std::string path, Progress progress, Done done)
    : url_(std::move(url)), path_(std::move(path)), progress_(std::move(progress)), done_(std::move(done)) {
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  // Started last, when the members Run reads are set up.
  thread_ = std::thread([this] { Run(); });
}

FileDownload::~FileDownload() {
  // The join waits for done_ too, so a download must not be destroyed from its own callbacks.
  cancel_ = true;
  if (thread_.joinable()) thread_.join();
}

void FileDownload::Run() {
  namespace fs = std::filesystem;
  const fs::path target(path_);
  std::error_code ec;
  if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
  const fs::path tmp = target.string() + ".download";
  Transfer t;
  t.progress = &progress_;
  t.cancel = &cancel_;
  t.file = std::fopen(tmp.c_str(), "wb");
  std::string error;
  bool ok = false;
  if (!t.file) {
    error = "cannot write " + tmp.string();
  } else {
    CURL* curl = curl_easy_init();
    char message[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_URL, url_.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &OnData);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    // libcurl leaves progress off by default; without this OnProgress would not run and Cancel
    // would have no effect on a transfer.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &OnProgress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &t);
    const CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    // Buffered data is written at the close, so a full disk may show only here.
    const bool closed = std::fclose(t.file) == 0;
    if (rc != CURLE_OK) error = message[0] ? message : curl_easy_strerror(rc);
    else if (!closed) error = "cannot write " + tmp.string();
    else {
      fs::rename(tmp, target, ec);
      if (ec) error = "cannot write " + target.string() + ": " + ec.message();
      else ok = true;
    }
    if (!ok) fs::remove(tmp, ec);
  }
  // Set before done_ runs, so finished() can be true while the callback is still at work.
  finished_ = true;
  if (done_) done_(ok, error);
}

}  // namespace framework
