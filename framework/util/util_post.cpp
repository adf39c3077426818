/*
 * Sends form posts through one shared web driver and returns the request as a handle. PostHttp
 * checks and filters the headers first, UploadPost sends none, and both end in Start, which needs
 * UseWebDriver to have been called.
 */
#include "framework/util/util_post.h"

#include <set>
#include <stdexcept>

namespace framework::Util {

using engine::web::HttpRequest;
using engine::web::WebForm;

namespace {

// Not owned: whoever installs the driver keeps it alive while posts are made.
engine::web::WebDriver* g_driver = nullptr;

std::shared_ptr<HttpRequest> Start(const std::string& url, const WebForm& form, const PostHeaders& headers) {
  if (!g_driver) throw std::runtime_error("no web driver installed");
  auto r = std::make_shared<HttpRequest>(url, "POST");
  for (const auto& [name, value] : headers) r->SetRequestHeader(name, value);
  // The driver adds this content type only when the headers name none.
  r->SetUpload(form.body(), form.contentType());
  g_driver->Send(r);
  return r;
}

}  // namespace

void UseWebDriver(engine::web::WebDriver* driver) { g_driver = driver; }

std::shared_ptr<HttpRequest> PostHttp(const std::string& url, const WebForm* form, const PostHeaders& hash) {
  PostHeaders headers;
  std::set<std::string> seen;
  for (const auto& [name, value] : hash) {
    // Skipped before the duplicate test, so several empty names do not raise. Names are compared
    // exactly, so "A" and "a" count as different.
    if (name.empty()) continue;
    if (!seen.insert(name).second) throw std::invalid_argument("duplicate header key: " + name);
    headers.emplace_back(name, value);
  }
  if (!form) return nullptr;
  return Start(url, *form, headers);
}

std::shared_ptr<HttpRequest> UploadPost(const std::string& url, const WebForm* form) {
  if (!form) return nullptr;
  return Start(url, *form, {});
}

}  // namespace framework::Util
