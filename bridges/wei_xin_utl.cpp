#include "bridges/wei_xin_utl.h"

#include <turbojpeg.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "engine/core/runtime.h"
#include "engine/io/log.h"
#include "engine/render/screen_framebuffer.h"
#include "framework/core/lua_helper.h"
#include "framework/lua/lua_manager.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"

namespace {

// The dotted name call into the scripts; without a script state it is only logged.
void CallScripts(const std::string& dotted) {
  auto* lua = dynamic_cast<framework::LuaManager*>(framework::LuaHelper::GetLuaManager());
  if (!lua) {
    engine::Log::Error(dotted + ": no script state");
    return;
  }
  lua->CallFunction(dotted, {});
}

}  // namespace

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
