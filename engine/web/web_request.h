#pragma once
// Web requests as the start-up code uses them: a GET whose result is read once it is done.
// Local URLs are served here: "file://PATH" reads PATH, and "jar:file://PACKAGE!/assets/REL"
// reads REL inside the simulated installed package, which is the package content folder itself.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::web {

class WebRequest {
 public:
  static std::shared_ptr<WebRequest> Get(std::string url);

  const std::string& url() const { return url_; }
  bool isDone() const { return done_; }
  // Empty when the request succeeded.
  const std::string& error() const { return error_; }
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::string text() const { return std::string(bytes_.begin(), bytes_.end()); }

  // The local file a file:// or jar:file:// URL names; empty for other URLs.
  static std::string LocalPathOf(const std::string& url);

 private:
  explicit WebRequest(std::string url) : url_(std::move(url)) {}
  void Run();

  std::string url_;
  bool done_ = false;
  std::string error_;
  std::vector<uint8_t> bytes_;
};

}  // namespace engine::web
