/*
 * Serves a GET by turning a local URL into a file path and reading that file whole. Everything
 * happens inside Get, so the caller receives a request that is already done and holds either bytes
 * or an error text.
 */
#include "engine/web/web_request.h"

#include <fstream>
#include <iterator>

namespace engine::web {

std::string WebRequest::LocalPathOf(const std::string& url) {
  static const std::string kJar = "jar:file://";
  static const std::string kAssets = "!/assets/";
  static const std::string kFile = "file://";
  if (url.rfind(kJar, 0) == 0) {
    size_t bang = url.find(kAssets, kJar.size());
    if (bang == std::string::npos) return {};
    std::string package = url.substr(kJar.size(), bang - kJar.size());
    if (!package.empty() && package.back() != '/') package += '/';
    return package + url.substr(bang + kAssets.size());
  }
  if (url.rfind(kFile, 0) == 0) return url.substr(kFile.size());
  return {};
}

std::shared_ptr<WebRequest> WebRequest::Get(std::string url) {
  std::shared_ptr<WebRequest> r(new WebRequest(std::move(url)));
  r->Run();
  return r;
}

void WebRequest::Run() {
  std::string path = LocalPathOf(url_);
  // Set ahead of the early returns, so failed requests count as done too.
  done_ = true;
  if (path.empty()) {
    error_ = "unsupported URL: " + url_;
    return;
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error_ = "404 Not Found";
    return;
  }
  bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) {
    bytes_.clear();
    error_ = "read error";
  }
}

}  // namespace engine::web
