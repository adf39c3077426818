#pragma once
// The WeChat bridge's static state and its screenshot service: a capture request is one shared
// slot that the component's per-frame callback serves at the end of the frame.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/routine.h"
#include "engine/meta/value.h"

class QPWX;
namespace engine::ui {
class Image;
}

// The bridge's tip texts.
struct GameTip {
  static inline const std::string WEIXIN_AUTH_BEGIN = "开始微信授权";
  static inline const std::string WEIXIN_AUTH_ALREADY = "已经获取微信授权";
  static inline const std::string WEIXIN_AUTH_SUCCESS = "微信授权成功";
  static inline const std::string WEIXIN_AUTH_FAIL = "微信授权失败";
  static inline const std::string WEIXIN_AUTH_INFO = "获取微信授权信息";
  static inline const std::string WEIXIN_USER_SUCCESS = "获取用户信息成功";
  static inline const std::string WEIXIN_USER_FAIL = "获取用户信息失败";
  static inline const std::string WEIXIN_USER_INFO = "获取用户信息中";
  static inline const std::string WEIXIN_PROCESS_END = "微信流程完毕";
  static inline const std::string WEIXIN_CLIENT_INVALID = "未安装微信";
  static inline const std::string WEIXIN_WAITING = "请稍后...";
};

class WeiXinUtl : public engine::Behaviour {
 public:
  static inline int32_t _cbType = 0;
  static inline bool _isReconn = false;
  static inline std::string sType = "friend";
  static inline int32_t picquality = 32;
  static inline std::string picfilepath;
  static inline std::string title;
  static inline int32_t captureType = 1;
  static inline bool screenshot = false;
  static inline bool setToImg = false;
  static inline engine::Ref<engine::ui::Image> m_img;

  using OptText = std::optional<std::string>;

  // The request sender: set at start, or found or made on first use.
  static QPWX& wechatObj();
  // The sender as it stands (null before the first use), and a sender of the scripts' choosing
  // (null: found or made again on the next use).
  static QPWX* currentWechatObj();
  static void set_wechatObj(QPWX* sender);

  static void WeiXinLogin(int32_t type, bool isClearn, bool isReconn);
  // Shares a link with a picture asset (written as "AppIcon.jpg"); nDbtype is not used.
  static void WeiXinShare(int32_t nType, const std::string& title, const std::string& text,
                          const std::string& imageName, const std::string& url, int32_t nDbtype);
  // Shares a picture asset (written as "sharepic.jpg").
  static void SharePicture(int32_t nType, const std::string& imgpath);
  static void WeiXinInvite(const std::string& title, const std::string& text, const std::string& url);
  static void WeiXinInfoCallBack(const OptText& token, const OptText& refresh_token, const OptText& openid,
                                 const OptText& unionid, const OptText& nickname, const OptText& headimgurl);
  static void WeiXinProcessErr(const std::string& str);
  // The stored refresh token; one left as a plain preference moves into the enciphered store.
  static std::string StoredRefreshToken();
  // The dotted name call into the scripts; without a script state it is only logged.
  static void CallScripts(const std::string& dotted, const engine::lua::ValueList& args = {});

  // "friend" for type 1, "friends" for any other.
  static std::string ShareTarget(int32_t type) { return type == 1 ? "friend" : "friends"; }
  static void ShareSetImage(int32_t shareType, const std::string& title, const std::string& text);
  static void WeiXinShareGameResult(int32_t type_, const std::string& title_, int32_t picquality_, int32_t nDbtype_);
  static void SaveCaptureScreen(const std::string& name);
  // The next screenshot also shows in `img` (none: the shot is only written).
  static void SetImageCaptureScreen(engine::ui::Image* img, int32_t picquality_);
  static void CaptureScreenSuccess();
  // The script file call "ShowTip" of "CsLinkLua/Hub".
  static void ShowTip(const std::string& str, int32_t ntick);
  // Shows the waiting tip, then sends the screenshot share; the bytes are not used.
  void ShareCaptureScreen(const std::vector<uint8_t>& bytes);

  // The pixels of the screen as JPEG of this quality (held to 1..100).
  static std::vector<uint8_t> EncodeScreenJpeg(int width, int height, int quality);

 protected:
  void Start() override;
  void Update() override;

 private:
  engine::Routine GetCaptureScreen();
  engine::Routine SetCaptureScreen();
};
