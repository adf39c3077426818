#pragma once
// Stand-in of the web-view plug-in's panel: no page is fetched or shown. A load of an http or
// https address reports the page started and finished on the next frames; any other scheme
// (files, scripts, app links) is refused with a page error. Scripts handed to the page are not
// run: their result callback gets a failed result. Every call is recorded.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/lua/delegate.h"

namespace engine::stubs {

class WebViewPanel;

// What a native call from the page answers.
struct WebViewNativeResult {
  bool succeed = false;
  std::string message;
  std::string data;
};

using WebViewTextCallback = lua::Delegate<void(WebViewPanel*, std::string)>;  // page started, finished, message
using WebViewErrorCallback = lua::Delegate<void(WebViewPanel*, int32_t, std::string)>;
using WebViewShouldClose = lua::Delegate<bool(WebViewPanel*)>;
using WebViewCodeCallback = lua::Delegate<void(WebViewPanel*, int32_t)>;  // key code, orientation
using WebViewPanelCallback = lua::Delegate<void(WebViewPanel*)>;
using WebViewChangeTop = lua::Delegate<void(WebViewPanel*, float)>;
using WebViewResultCallback = lua::Delegate<void(std::shared_ptr<WebViewNativeResult>)>;

class WebViewPanel : public Behaviour {
 public:
  // Refused: -10 for an address that is not http or https.
  static constexpr int32_t kUnsupportedUrl = -10;

  WebViewTextCallback OnPageStarted, OnPageFinished, OnMessageReceived;
  WebViewErrorCallback OnPageError;
  WebViewShouldClose OnShouldClose;
  WebViewCodeCallback OnKeyCodeReceived, OnOrientationChanged;
  WebViewPanelCallback OnContentProcessTerminated;
  WebViewChangeTop ChangeTop;

  void LoadURL(const std::string& url);
  void Reload();
  void GoBack();
  void GoForward();
  bool CanGoBack() const { return pos_ > 0; }
  bool CanGoForward() const { return pos_ + 1 < static_cast<int>(history_.size()); }
  void SetVisibility(bool visible);
  bool GetVisibility() const { return visible_; }
  void SetMargins(int32_t left, int32_t top, int32_t right, int32_t bottom);
  void EvaluateJS(const std::string& script, WebViewResultCallback done);
  // The page closes when OnShouldClose is unset or answers true; false when it stays.
  bool Close();
  int32_t margin(int side) const { return margins_[side & 3]; }  // left, top, right, bottom
  std::string Url() const { return pos_ < 0 ? std::string() : history_[static_cast<size_t>(pos_)]; }
  const std::vector<std::string>& calls() const { return calls_; }

 protected:
  void Update() override;

 private:
  void Open(const std::string& url);
  std::vector<std::string> history_;
  int pos_ = -1;
  bool visible_ = false;
  int32_t margins_[4] = {0, 0, 0, 0};
  std::deque<std::function<void()>> pending_;  // one event per frame
  std::vector<std::string> calls_;
};

void RegisterWebViewLua(lua::Registry& r);        // WebViewPanel
void RegisterWebViewModuleLua(lua::Registry& r);  // the plug-in's module: its nine callbacks
void RegisterWebViewDelegateTypes(const char* module);

}  // namespace engine::stubs
