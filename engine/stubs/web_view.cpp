/*
 * Imitates a web panel with a list of visited addresses and a queue of events. Calls change the
 * history, visibility and margins at once, but the callbacks they cause wait in pending_, and
 * Update runs one of them per frame. Only OnShouldClose is asked directly, inside Close.
 */
#include "engine/stubs/web_view.h"

namespace engine::stubs {

namespace {
bool IsWebAddress(const std::string& url) {
  auto starts = [&](const char* p) {
    const std::string s(p);
    if (url.size() <= s.size()) return false;
    for (size_t i = 0; i < s.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != s[i]) return false;
    return true;
  };
  return starts("http://") || starts("https://");
}
}  // namespace

void WebViewPanel::Open(const std::string& url) {
  pending_.push_back([this, url] { OnPageStarted(this, url); });
  pending_.push_back([this, url] { OnPageFinished(this, url); });
}

void WebViewPanel::LoadURL(const std::string& url) {
  calls_.push_back("LoadURL " + url);
  if (!IsWebAddress(url)) {
    pending_.push_back([this, url] { OnPageError(this, kUnsupportedUrl, "unsupported address: " + url); });
    return;
  }
  // Loading after going back drops the forward entries: with a, b, c and position 0, loading d
  // leaves a, d at position 1.
  if (pos_ + 1 < static_cast<int>(history_.size())) history_.resize(static_cast<size_t>(pos_ + 1));
  history_.push_back(url);
  pos_ = static_cast<int>(history_.size()) - 1;
  Open(url);
}

void WebViewPanel::Reload() {
  calls_.push_back("Reload");
  if (pos_ >= 0) Open(Url());
}

void WebViewPanel::GoBack() {
  calls_.push_back("GoBack");
  if (!CanGoBack()) return;
  --pos_;
  Open(Url());
}

void WebViewPanel::GoForward() {
  calls_.push_back("GoForward");
  if (!CanGoForward()) return;
  ++pos_;
  Open(Url());
}

void WebViewPanel::SetVisibility(bool visible) {
  calls_.push_back(std::string("SetVisibility ") + (visible ? "true" : "false"));
  visible_ = visible;
}

void WebViewPanel::SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  calls_.push_back("SetMargins " + std::to_string(left) + " " + std::to_string(top) + " " + std::to_string(right) +
                   " " + std::to_string(bottom));
  const int32_t m[4] = {left, top, right, bottom};
  std::copy(m, m + 4, margins_);
  pending_.push_back([this, top] { ChangeTop(this, static_cast<float>(top)); });
}

void WebViewPanel::EvaluateJS(const std::string& script, WebViewResultCallback done) {
  calls_.push_back("EvaluateJS " + script);
  auto r = std::make_shared<WebViewNativeResult>();
  r->message = "no page engine: scripts are not run";
  pending_.push_back([done, r] { done(r); });
}

bool WebViewPanel::Close() {
  calls_.push_back("Close");
  if (OnShouldClose && !OnShouldClose(this)) return false;
  history_.clear();
  pos_ = -1;
  visible_ = false;
  // Drops queued events, including script results, so they are not reported after closing.
  pending_.clear();
  return true;
}

void WebViewPanel::Update() {
  if (pending_.empty()) return;
  // Taken off the queue before it runs, because the callback may call Close, which clears the
  // queue and would destroy a function still executing.
  auto next = std::move(pending_.front());
  pending_.pop_front();
  next();
}

}  // namespace engine::stubs
