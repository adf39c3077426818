#include "bridges/wei_xin_utl.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "bridges/qpwx.h"
#include "engine/core/runtime.h"
#include "engine/io/preference_store.h"
#include "engine/io/log.h"
#include "engine/render/screen_framebuffer.h"
#include "framework/core/lua_helper.h"
#include "framework/lua/lua_manager.h"
#include "framework/util/crypto_prefs.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"

namespace {
const char kRefreshKey[] = "Refresh_Token";
engine::Ref<QPWX> g_sender;
}  // namespace

void WeiXinUtl::CallScripts(const std::string& dotted, const engine::lua::ValueList& args) {
  auto* lua = dynamic_cast<framework::LuaManager*>(framework::LuaHelper::GetLuaManager());
  if (!lua) {
    engine::Log::Error(dotted + ": no script state");
    return;
  }
  lua->CallFunction(dotted, args);
}

QPWX& WeiXinUtl::wechatObj() {
  if (QPWX* q = g_sender.get()) return *q;
  QPWX& q = QPWX::FindOrCreate();
  g_sender = engine::Ref<QPWX>(&q);
  return q;
}

void WeiXinUtl::Start() { wechatObj(); }

std::string WeiXinUtl::StoredRefreshToken() {
  if (framework::CryptoPrefs::HasKey(kRefreshKey)) return framework::CryptoPrefs::GetString(kRefreshKey);
  auto& plain = framework::CryptoPrefs::Store();
  if (!plain.HasKey(kRefreshKey)) return {};
  // Left in the clear by an earlier installation: keep it enciphered from now on.
  const std::string token = plain.GetString(kRefreshKey);
  framework::CryptoPrefs::SetString(kRefreshKey, token);
  plain.DeleteKey(kRefreshKey);
  framework::CryptoPrefs::Save();
  return token;
}

void WeiXinUtl::WeiXinLogin(int32_t type, bool isClearn, bool isReconn) {
  _cbType = type;
  _isReconn = isReconn;
  const std::string token = StoredRefreshToken();  // read (and moved) even when not sent
  wechatObj().Editor2Json("Login", "", "", "", "", "", isClearn ? std::string() : token);
}

void WeiXinUtl::WeiXinInvite(const std::string& title, const std::string& text, const std::string& url) {
  wechatObj().Editor2Json("friend", "Web", url, title, text, "", "");
}

void WeiXinUtl::WeiXinInfoCallBack(const OptText& token, const OptText& refresh_token, const OptText& openid,
                                   const OptText& unionid, const OptText& nickname, const OptText& headimgurl) {
  if (refresh_token) {
    framework::CryptoPrefs::SetString(kRefreshKey, *refresh_token);
    framework::CryptoPrefs::Store().DeleteKey(kRefreshKey);  // no plain copy stays behind
    framework::CryptoPrefs::Save();
  }
  framework::Util::Log("WeiXinUtl WeiXinInfoCallBack ");
  auto v = [](const OptText& t) { return t ? engine::lua::Value(*t) : engine::lua::Value(); };
  CallScripts("Game.OnWeiXinResponse", {engine::lua::Value(int64_t{_cbType}), v(token), v(refresh_token), v(openid),
                                        v(unionid), v(nickname), v(headimgurl), engine::lua::Value(_isReconn)});
}

void WeiXinUtl::WeiXinProcessErr(const std::string& str) { CallScripts("Game.OnWeiXinProcessErr", {str}); }

void WeiXinUtl::ShareSetImage(int32_t shareType, const std::string& title_, const std::string& text) {
  wechatObj().Editor2Json(ShareTarget(shareType), "Picture", "", title_, text, picfilepath, "");
}

void WeiXinUtl::WeiXinShareGameResult(int32_t type_, const std::string& title_, int32_t picquality_, int32_t) {
  framework::Util::Log("WeiXinShareGameResult");
  picfilepath = framework::Util::DataPath() + "Screenshot.jpg";
  title = title_;
  sType = ShareTarget(type_);
  picquality = picquality_;
  screenshot = true;
  captureType = 1;
}

void WeiXinUtl::SaveCaptureScreen(const std::string& name) {
  picfilepath = framework::Util::DataPath() + name + ".jpg";
  screenshot = true;
  captureType = 0;
}

void WeiXinUtl::CaptureScreenSuccess() { CallScripts("Game.OnCaptureScreenSuccess"); }

std::vector<uint8_t> WeiXinUtl::EncodeScreenJpeg(int width, int height, int quality) {
  const std::vector<uint8_t> rgb = engine::render::ScreenFramebuffer::Get().Read(width, height);
  std::unique_ptr<void, int (*)(tjhandle)> tj(tjInitCompress(), tjDestroy);
  if (!tj) throw std::runtime_error("screen capture: no JPEG encoder");
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // A quality outside 1..100 would be refused by the encoder: hold it to the range.
  const int q = std::clamp(quality, 1, 100);
  if (tjCompress2(tj.get(), rgb.data(), width, 0, height, TJPF_RGB, &out, &size, TJSAMP_420, q, 0) != 0) {
    tjFree(out);
    throw std::runtime_error(std::string("screen capture: ") + tjGetErrorStr2(tj.get()));
  }
  std::vector<uint8_t> jpeg(out, out + size);
  tjFree(out);
  return jpeg;
}

void WeiXinUtl::Update() {
  if (!screenshot) return;
  screenshot = false;
  if (setToImg) {
    setToImg = false;  // the image target is served by the interface capture
    return;
  }
  StartRoutine(GetCaptureScreen());
}

engine::Routine WeiXinUtl::GetCaptureScreen() {
  framework::Util::Log("GetCaptureScreen");
  co_await engine::Wait::EndOfFrame();
  const auto& screen = engine::Runtime::Get().screen();
  const std::string path = picfilepath;
  framework::Util::WriteBytes(path, EncodeScreenJpeg(screen.width(), screen.height(), picquality));
  framework::Util::Log("截屏完成：" + path);
  // A shot taken for a share (captureType 1) is only written here: the WeChat sender is not in
  // this host.
  if (captureType != 1) CaptureScreenSuccess();
}
