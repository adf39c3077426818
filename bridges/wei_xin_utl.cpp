/*
 * Sends login and share requests through the QPWX sender, passes the answers on to the scripts and
 * captures the screen as JPEG. A capture request only records its settings and raises a flag;
 * Update sees the flag and starts a routine that waits for the end of the frame, encodes the
 * screen and writes the file. The shot is then shared, reported to the scripts or shown in an
 * image. Path, quality and target are shared between these steps, so the latest request decides
 * them. The refresh token is stored enciphered and sent with later logins.
 */
#include "bridges/wei_xin_utl.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "bridges/picture_jpeg.h"
#include "bridges/qpwx.h"
#include "engine/core/runtime.h"
#include "engine/io/preference_store.h"
#include "engine/io/log.h"
#include "engine/render/screen_framebuffer.h"
#include "engine/res/assets.h"
#include "engine/ui/graphic.h"
#include "framework/core/lua_helper.h"
#include "framework/lua/lua_calls.h"
#include "framework/lua/lua_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/util/crypto_prefs.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"

namespace {
const char kRefreshKey[] = "Refresh_Token";
engine::Ref<QPWX> g_sender;

// Textures of screenshots shown in images: an image keeps its sprite, the sprite only refers to
// its texture, so the texture stays here while some image still shows it. Deliberately never
// torn down: a texture freed during static destruction could outlive the object blocks it was
// allocated from.
using ShownList = std::vector<std::pair<engine::Ref<engine::ui::Image>, std::unique_ptr<engine::res::Texture2D>>>;

void KeepShown(engine::ui::Image& img, std::unique_ptr<engine::res::Texture2D> tex) {
  static ShownList& g_shown = *new ShownList;
  // Drops textures whose image is gone, has no sprite or now shows another texture. This runs only
  // when a new screenshot is shown, so an unused texture may stay until then.
  std::erase_if(g_shown, [](const auto& e) {
    const engine::ui::Image* i = e.first.get();
    return !i || !i->sprite() || i->sprite()->texture.get() != e.second.get();
  });
  g_shown.emplace_back(engine::Ref<engine::ui::Image>(&img), std::move(tex));
}

// Loads the picture asset and writes it as JPEG of the current quality; nothing is written when
// it cannot be loaded or decoded.
void WritePictureAsset(const char* op, const std::string& asset, const std::string& file) {
  // The cast gives null both when there is no manager and when it is of another type; either way
  // the caller gets the error below.
  auto* res = dynamic_cast<framework::ResourceManager*>(framework::LuaHelper::GetResManager());
  if (!res) throw std::runtime_error(std::string("WeiXinUtl.") + op + ": no resource manager");
  engine::res::Texture2D* tex = res->LoadAsset<engine::res::Texture2D>(asset);
  if (!tex) throw std::runtime_error(std::string("WeiXinUtl.") + op + ": picture asset not found: " + asset);
  std::vector<uint8_t> jpeg;
  try {
    // The quality is shared with the screenshot requests: a value set by WeiXinShareGameResult or
    // SetImageCaptureScreen also applies to the next shared picture.
    jpeg = bridges::TextureToJpeg(*tex, WeiXinUtl::picquality);
  } catch (const std::exception& e) {
    // Thrown again with the operation and asset name, which the encoder's own message cannot know.
    throw std::runtime_error(std::string("WeiXinUtl.") + op + ": " + asset + ": " + e.what());
  }
  framework::Util::WriteBytes(file, jpeg);
}
}  // namespace

void WeiXinUtl::CallScripts(const std::string& dotted, const engine::lua::ValueList& args) {
  auto* lua = dynamic_cast<framework::LuaManager*>(framework::LuaHelper::GetLuaManager());
  // Without a script state the call is logged and dropped, so callbacks from the SDK do not throw
  // for this reason.
  if (!lua) {
    engine::Log::Error(dotted + ": no script state");
    return;
  }
  lua->CallFunction(dotted, args);
}

QPWX& WeiXinUtl::wechatObj() {
  // The kept reference is used while its object lives. Once it is empty, the sender is looked up
  // or created again and remembered.
  if (QPWX* q = g_sender.get()) return *q;
  QPWX& q = QPWX::FindOrCreate();
  g_sender = engine::Ref<QPWX>(&q);
  return q;
}

// Unlike wechatObj, this never creates a sender and may return null.
QPWX* WeiXinUtl::currentWechatObj() { return g_sender.get(); }

void WeiXinUtl::set_wechatObj(QPWX* sender) { g_sender = engine::Ref<QPWX>(sender); }

void WeiXinUtl::Start() { wechatObj(); }

std::string WeiXinUtl::StoredRefreshToken() {
  // The enciphered token wins; a plain one is looked at only when there is no enciphered one.
  if (framework::CryptoPrefs::HasKey(kRefreshKey)) return framework::CryptoPrefs::GetString(kRefreshKey);
  auto& plain = framework::CryptoPrefs::Store();
  if (!plain.HasKey(kRefreshKey)) return {};
  // Left in the clear by an earlier installation: keep it enciphered from now on.
  const std::string token = plain.GetString(kRefreshKey);
  // The enciphered copy is written before the plain one is deleted, so the token is in the store
  // at each step, and one Save covers both changes.
  framework::CryptoPrefs::SetString(kRefreshKey, token);
  plain.DeleteKey(kRefreshKey);
  framework::CryptoPrefs::Save();
  return token;
}

void WeiXinUtl::WeiXinLogin(int32_t type, bool isClearn, bool isReconn) {
  // Kept until WeiXinInfoCallBack, which hands both values back to the scripts with the answer. A
  // second login before that replaces them.
  _cbType = type;
  _isReconn = isReconn;
  const std::string token = StoredRefreshToken();  // read (and moved) even when not sent
  // isClearn sends an empty token but leaves the stored one in place, so a later login without it
  // can still use it.
  wechatObj().Editor2Json("Login", "", "", "", "", "", isClearn ? std::string() : token);
}

void WeiXinUtl::WeiXinShare(int32_t nType, const std::string& title_, const std::string& text,
                            const std::string& imageName, const std::string& url, int32_t) {
  const std::string file = framework::Util::DataPath() + "AppIcon.jpg";
  // The file must be there before the request, which carries only its path. If the asset cannot be
  // loaded or encoded this throws, and nothing is sent.
  WritePictureAsset("WeiXinShare", imageName, file);
  wechatObj().Editor2Json(ShareTarget(nType), "Web", url, title_, text, file, "");
}

void WeiXinUtl::SharePicture(int32_t nType, const std::string& imgpath) {
  const std::string file = framework::Util::DataPath() + "sharepic.jpg";
  // The file name is fixed, so each shared picture replaces the one before.
  WritePictureAsset("SharePicture", imgpath, file);
  wechatObj().Editor2Json(ShareTarget(nType), "Picture", "", "", "", file, "");
}

void WeiXinUtl::WeiXinInvite(const std::string& title, const std::string& text, const std::string& url) {
  wechatObj().Editor2Json("friend", "Web", url, title, text, "", "");
}

void WeiXinUtl::WeiXinInfoCallBack(const OptText& token, const OptText& refresh_token, const OptText& openid,
                                   const OptText& unionid, const OptText& nickname, const OptText& headimgurl) {
  // Stored before the scripts are called, so a script that logs in again from its handler already
  // sends the new token. An answer without a refresh token leaves the stored one untouched.
  if (refresh_token) {
    framework::CryptoPrefs::SetString(kRefreshKey, *refresh_token);
    framework::CryptoPrefs::Store().DeleteKey(kRefreshKey);  // no plain copy stays behind
    framework::CryptoPrefs::Save();
  }
  framework::Util::Log("WeiXinUtl WeiXinInfoCallBack ");
  auto v = [](const OptText& t) { return t ? engine::lua::Value(*t) : engine::lua::Value(); };
  // The script function receives these by position: the login type first, the six texts next and
  // the reconnect flag last. A none text is passed as an empty script value, not as "".
  CallScripts("Game.OnWeiXinResponse", {engine::lua::Value(int64_t{_cbType}), v(token), v(refresh_token), v(openid),
                                        v(unionid), v(nickname), v(headimgurl), engine::lua::Value(_isReconn)});
}

void WeiXinUtl::WeiXinProcessErr(const std::string& str) { CallScripts("Game.OnWeiXinProcessErr", {str}); }

void WeiXinUtl::ShareSetImage(int32_t shareType, const std::string& title_, const std::string& text) {
  // Sends the path set by the latest capture request, so that capture should have been written
  // before this is called.
  wechatObj().Editor2Json(ShareTarget(shareType), "Picture", "", title_, text, picfilepath, "");
}

void WeiXinUtl::WeiXinShareGameResult(int32_t type_, const std::string& title_, int32_t picquality_, int32_t) {
  framework::Util::Log("WeiXinShareGameResult");
  picfilepath = framework::Util::DataPath() + "Screenshot.jpg";
  title = title_;
  sType = ShareTarget(type_);
  picquality = picquality_;
  screenshot = true;
  // 1 makes GetCaptureScreen share the file once it is written, using the title and target stored
  // here; 0 makes it tell the scripts instead.
  captureType = 1;
}

void WeiXinUtl::SaveCaptureScreen(const std::string& name) {
  // The quality is not set here, so the shot uses whatever value was set last.
  picfilepath = framework::Util::DataPath() + name + ".jpg";
  screenshot = true;
  captureType = 0;
}

void WeiXinUtl::SetImageCaptureScreen(engine::ui::Image* img, int32_t picquality_) {
  // The image is held by a reference that reads as null once the image is destroyed, because the
  // capture happens later.
  m_img = engine::Ref<engine::ui::Image>(img);
  picfilepath = framework::Util::DataPath() + "Screenshot.jpg";
  picquality = picquality_;
  screenshot = true;
  setToImg = true;
}

void WeiXinUtl::CaptureScreenSuccess() { CallScripts("Game.OnCaptureScreenSuccess"); }

void WeiXinUtl::ShowTip(const std::string& str, int32_t ntick) {
  framework::Util::CallGlobalMethod("CsLinkLua/Hub", "ShowTip", {str, engine::lua::Value(int64_t{ntick})});
}

void WeiXinUtl::ShareCaptureScreen(const std::vector<uint8_t>&) {
  ShowTip(GameTip::WEIXIN_WAITING, 2);
  // The sender gets the file path and not the bytes, so GetCaptureScreen has to write the file
  // before calling this.
  wechatObj().Editor2Json(sType, "Picture", "", title, "", picfilepath, "");
}

std::vector<uint8_t> WeiXinUtl::EncodeScreenJpeg(int width, int height, int quality) {
  // The pixels are read and encoded with the same width and height; if the two differed, the rows
  // would no longer line up.
  return bridges::EncodeJpeg(engine::render::ScreenFramebuffer::Get().Read(width, height), width, height, quality);
}

void WeiXinUtl::Update() {
  if (!screenshot) return;
  // Lowered before the routine starts, so the next Update does not start a second capture, while a
  // request made in the meantime raises it again and gets its own.
  screenshot = false;
  if (setToImg) {
    setToImg = false;
    StartRoutine(SetCaptureScreen());
  } else {
    StartRoutine(GetCaptureScreen());
  }
}

engine::Routine WeiXinUtl::GetCaptureScreen() {
  framework::Util::Log("GetCaptureScreen");
  // Waits until the frame has been drawn; reading the framebuffer from Update could give an
  // unfinished picture.
  co_await engine::Wait::EndOfFrame();
  const auto& screen = engine::Runtime::Get().screen();
  const std::string path = picfilepath;
  const std::vector<uint8_t> jpeg = EncodeScreenJpeg(screen.width(), screen.height(), picquality);
  framework::Util::WriteBytes(path, jpeg);
  framework::Util::Log("截屏完成：" + path);
  if (captureType == 1) ShareCaptureScreen(jpeg);
  else CaptureScreenSuccess();
}

engine::Routine WeiXinUtl::SetCaptureScreen() {
  framework::Util::Log("SetCaptureScreen");
  co_await engine::Wait::EndOfFrame();
  const auto& screen = engine::Runtime::Get().screen();
  const int w = screen.width(), h = screen.height();
  std::vector<uint8_t> jpeg = EncodeScreenJpeg(w, h, picquality);
  // An image destroyed since the request gets nothing; the shot is still written.
  if (engine::ui::Image* img = m_img.get()) {
    auto tex = std::make_unique<engine::res::Texture2D>();
    tex->width = w;
    tex->height = h;
    tex->format = "jpeg";
    // The texture takes a copy of the JPEG bytes still encoded, because the same bytes are written
    // to the file below.
    tex->encoded.assign(jpeg.begin(), jpeg.end());
    auto sprite = std::make_unique<engine::res::Sprite>();
    // The sprite only refers to the texture. Moving the unique_ptr into KeepShown later does not
    // move the texture itself, so this reference stays valid.
    sprite->texture = engine::Ref<engine::res::Texture2D>(tex.get());
    sprite->rect[2] = static_cast<float>(w);
    sprite->rect[3] = static_cast<float>(h);
    // 0.5 on both axes puts the pivot at the centre of the picture.
    sprite->pivot[0] = sprite->pivot[1] = 0.5f;
    img->SetOwnedSprite(std::move(sprite));
    // Must follow SetOwnedSprite: by then the image no longer shows its previous screenshot, so
    // the sweep in KeepShown can free that texture. In the other order it would stay until the
    // next capture.
    KeepShown(*img, std::move(tex));
  }
  framework::Util::WriteBytes(picfilepath, jpeg);
  framework::Util::Log("设置图片为截屏画面完成！！！");
}
