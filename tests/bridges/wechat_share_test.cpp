// WeChat shares as the scripts drive them through Cs: the pictures written under the data folder,
// the requests the Android side receives in order, the waiting tip before a screenshot share,
// the share result routed back to the scripts, and no request text in the log.
#include <gtest/gtest.h>
#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "bridges/qpwx.h"
#include "bridges/wei_xin_utl.h"
#include "engine/android/android_side.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/vm.h"
#include "engine/render/screen_framebuffer.h"
#include "engine/res/assets.h"
#include "engine/ui/graphic.h"
#include "exports/lua_binder.h"
#include "framework/core/config.h"
#include "framework/core/facade.h"
#include "framework/core/platform_facts.h"
#include "framework/lua/lua_manager.h"
#include "framework/resource/resource_manager.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"
#include "tests/engine/res/fixtures.h"
#include "tests/temp_dir.h"
#include "tools/bundle-pack/bundle_writer.h"

namespace {

namespace fs = std::filesystem;
using engine::android::AndroidSide;
using framework::PlatformFacts;
using framework::Util::DataPath;
constexpr const char* kKey = "Sh4r3!k9";

// 8x4, left half opaque red, right half fully transparent green: the written picture keeps the
// green (the alpha is dropped, not blended onto black).
std::string TwoColourPng() {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = 8;
  img.height = 4;
  img.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> px;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x)
      px.insert(px.end(), x < 4 ? std::initializer_list<uint8_t>{255, 0, 0, 255} : std::initializer_list<uint8_t>{0, 255, 0, 0});
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr);
  std::string out(size, '\0');
  png_image_write_to_memory(&img, out.data(), &size, 0, px.data(), 0, nullptr);
  out.resize(size);
  return out;
}

struct Jpeg {
  int width = 0, height = 0;
  int lumaQuant = 0;  // first entry of the first quantisation table: tells the quality apart
  std::vector<uint8_t> rgb;
  const uint8_t* At(int x, int y) const { return &rgb[(static_cast<size_t>(y) * width + x) * 3]; }
};

Jpeg ReadJpeg(const std::string& path) {
  std::ifstream in(framework::Util::MapPath(path), std::ios::binary);
  std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Jpeg j;
  for (size_t i = 0; i + 5 < b.size(); ++i)
    if (b[i] == 0xFF && b[i + 1] == 0xDB) {
      j.lumaQuant = b[i + 5];
      break;
    }
  tjhandle tj = tjInitDecompress();
  int sub = 0, space = 0;
  if (!b.empty() && tjDecompressHeader3(tj, b.data(), b.size(), &j.width, &j.height, &sub, &space) == 0) {
    j.rgb.resize(static_cast<size_t>(j.width) * j.height * 3);
    tjDecompress2(tj, b.data(), b.size(), j.rgb.data(), j.width, 0, j.height, TJPF_RGB, 0);
  }
  tjDestroy(tj);
  return j;
}

// Serves the scripts' hub module, whose ShowTip the bridge calls by file.
struct HubSource : engine::lua::LuaFileSource {
  std::optional<engine::lua::LuaBytes> ReadFile(const std::string& name) override {
    if (name != "CsLinkLua/Hub.lua") return std::nullopt;
    const std::string code = "function ShowTip(s, n) events[#events + 1] = 'tip:' .. s .. ':' .. n end";
    return engine::lua::LuaBytes(std::vector<uint8_t>(code.begin(), code.end()));
  }
};

class WeChatShare : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = PlatformFacts::Current();
    framework::AppInfoCfg::OpenLog = true;
    logSink = framework::Util::AttachToEngineLog();  // the bridge's lines reach the captured log
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", (dir.path() / "root").string(),
                                                         (dir.path() / "pkg").string()));
    AndroidSide::Get().Reset();
    AndroidSide::Get().SetActivity();
    // Each request the activity receives, with the number of tips shown before it.
    AndroidSide::Get().On(engine::android::kActivity, "WeiXin", {engine::android::JType::String},
                          engine::android::JType::Void, [this](std::span<const engine::android::JValue> args) {
                            sent.push_back(std::get<std::optional<std::string>>(args[0]).value_or(""));
                            tipsBefore.push_back(Eval("#events"));
                            return engine::android::JValue{};
                          });
    rt.AddHook(engine::FramePhase::Input, [] {
      AndroidSide::Get().DeliverMessages([](const engine::android::AndroidMessage& m) {
        if (engine::SceneObject* o = engine::SceneObject::Find(m.object)) o->SendMessage(m.method, m.text);
      });
    });

    tools::bundle_pack::BundleWriter w("res_component_share.bnd");
    w.Add("icon", engine::res::asset_type::kTexture, "icon.png", TwoColourPng());
    w.Add("photo", engine::res::asset_type::kTexture, "photo.jpg", test_fixtures::MakeJpeg(20, 10));
    std::string cut = test_fixtures::MakePng(16, 16);
    cut.resize(cut.size() - 30);  // the header reads, the pixels do not
    w.Add("cut", engine::res::asset_type::kTexture, "cut.png", cut);
    tools::bundle_pack::WriteFileAtomic((dir.path() / "res/component/res/res_component_share.bnd").string(),
                                        w.BuildScrambled(kKey));
    engine::SceneObject* gm = engine::SceneObject::Create("GameManager");
    auto* rm = gm->AddComponent<framework::ResourceManager>();
    rm->env().dataPath = [this] { return (dir.path() / "res").string() + "/"; };
    rm->env().scrambleKey = [] { return std::string(kKey); };
    auto& facade = framework::AppFacade::Instance();
    facade.RemoveManager(framework::ManagerName::Resource);
    facade.AddManager(framework::ManagerName::Resource, rm);

    exports::Install();
    facade.AddManager<framework::LuaManager>(framework::ManagerName::Lua);
    lua = facade.GetManager<framework::LuaManager>(framework::ManagerName::Lua);
    hub = std::make_unique<HubSource>();
    framework::LuaManager::isStartOk = true;
    lua->lua()->DoString(R"(
      events, shots = {}, 0
      Game = { OnCaptureScreenSuccess = function() shots = shots + 1 end }
      WeiXin = { OnShareCallBack = function(a, b) events[#events + 1] = 'result:' .. a .. b end })");
    bridge = engine::SceneObject::Create("Bridge")->AddComponent<WeiXinUtl>();
    rt.Step();  // its start finds or makes "QPWX"
    rt.screen().SetResolution(32, 16);
    std::vector<uint8_t> rgb;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 32; ++x) rgb.insert(rgb.end(), {uint8_t(y < 8 ? 255 : 0), 0, uint8_t(y < 8 ? 0 : 255)});
    engine::render::ScreenFramebuffer::Get().Write(32, 16, rgb);
  }
  void TearDown() override {
    // No request text reaches the log: the titles, texts and links below carry markers.
    for (const auto& r : rt.log().records()) EXPECT_EQ(r.message.find("SECRET"), std::string::npos) << r.message;
    hub.reset();
    framework::LuaManager::isStartOk = false;
    auto& facade = framework::AppFacade::Instance();
    facade.RemoveManager(framework::ManagerName::Lua);
    facade.RemoveManager(framework::ManagerName::Resource);
    PlatformFacts::SetCurrent(saved);
    framework::Util::DetachFromEngineLog(logSink);
    WeiXinUtl::picquality = 32;
    WeiXinUtl::sType = "friend";
    WeiXinUtl::title.clear();
    WeiXinUtl::picfilepath.clear();
    WeiXinUtl::captureType = 1;
    WeiXinUtl::screenshot = WeiXinUtl::setToImg = false;
    WeiXinUtl::m_img.reset();
    WeiXinUtl::set_wechatObj(nullptr);
  }
  std::string Eval(const std::string& expr) {
    auto res = lua->lua()->DoString("return tostring(" + expr + ")");
    return !res.empty() && res.front().is<std::string>() ? std::get<std::string>(res.front().v) : "";
  }
  std::string Request(const std::string& type, const std::string& way, const std::string& url,
                      const std::string& title, const std::string& text, const std::string& path) {
    return R"({"Type":")" + type + R"(","Way":")" + way + R"(","Url":")" + url + R"(","Title":")" + title +
           R"(","Text":")" + text + R"(","Path":")" + path + R"(","ReToken":""})";
  }
  std::string File(const std::string& name) { return DataPath() + name; }

  fhtest::TempDir dir{"fh_wechat_share"};
  PlatformFacts saved;
  engine::TestRuntime rt;
  int logSink = 0;
  framework::LuaManager* lua = nullptr;
  std::unique_ptr<HubSource> hub;
  WeiXinUtl* bridge = nullptr;
  std::vector<std::string> sent, tipsBefore;
};

TEST_F(WeChatShare, PictureSharesWriteTheirFileAtTheCurrentQualityThenSend) {
  lua->lua()->DoString(R"(
    Cs.WeiXinUtl.picquality = 90
    Cs.WeiXinUtl.WeiXinShare(1, "SECRET-title", "SECRET-text", "Component/Share/icon.png", "http://u/SECRET-1", 7)
    Cs.WeiXinUtl.SharePicture(2, "Component/Share/photo.jpg"))");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0], Request("friend", "Web", "http://u/SECRET-1", "SECRET-title", "SECRET-text", File("AppIcon.jpg")));
  EXPECT_EQ(sent[1], Request("friends", "Picture", "", "", "", File("sharepic.jpg")));
  const Jpeg icon = ReadJpeg(File("AppIcon.jpg"));
  ASSERT_EQ(icon.width, 8);
  ASSERT_EQ(icon.height, 4);
  EXPECT_EQ(icon.lumaQuant, 3);  // quality 90
  EXPECT_GT(icon.At(1, 1)[0], 200);
  EXPECT_GT(icon.At(6, 2)[1], 200);  // green kept although it was fully transparent
  EXPECT_LT(icon.At(6, 2)[0], 60);
  const Jpeg photo = ReadJpeg(File("sharepic.jpg"));
  EXPECT_EQ(photo.width, 20);
  EXPECT_EQ(photo.height, 10);

  // A screenshot request's quality stays for later pictures; out of range it is held to 1..100.
  struct Case {
    int quality, lumaQuant;
  } cases[] = {{75, 8}, {32, 25}, {150, 1}, {-4, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quality);
    WeiXinUtl::WeiXinShareGameResult(1, "t", c.quality, 0);
    WeiXinUtl::screenshot = false;
    lua->lua()->DoString(R"(Cs.WeiXinUtl.SharePicture(1, "Component/Share/photo.jpg"))");
    EXPECT_EQ(ReadJpeg(File("sharepic.jpg")).lumaQuant, c.lumaQuant);
  }
  EXPECT_EQ(AndroidSide::Get().CallCount("WeiXin"), 2u + 4u);
}

TEST_F(WeChatShare, TheSenderIsReadAndSetThroughCs) {
  // An object reaches the scripts before its class was asked for: it still shows its members.
  QPWX* started = engine::SceneObject::Find("QPWX")->GetComponent<QPWX>();
  auto* otherObj = engine::SceneObject::Create("OtherSender");
  QPWX* other = otherObj->AddComponent<QPWX>();
  lua->lua()->SetGlobal("other", engine::lua::Value(static_cast<engine::Object*>(other)));
  lua->lua()->SetGlobal("started", engine::lua::Value(static_cast<engine::Object*>(started)));
  struct Case {
    const char* step;
    QPWX* sender;  // where the share's request lands
  };
  const Case cases[] = {
      {"", started},                             // set at start
      {"Cs.WeiXinUtl.wechatObj = other", other},  // the scripts' choice
      {"Cs.WeiXinUtl.wechatObj = nil", started},  // found again on the next use
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    lua->lua()->DoString(c.step);
    started->QPJson.clear();
    other->QPJson.clear();
    lua->lua()->DoString(R"(Cs.WeiXinUtl.SharePicture(1, "Component/Share/photo.jpg"))");
    EXPECT_EQ(c.sender->QPJson, Request("friend", "Picture", "", "", "", File("sharepic.jpg")));
    EXPECT_EQ((c.sender == started ? other : started)->QPJson, "");
    EXPECT_EQ(Eval("Cs.WeiXinUtl.wechatObj == " + std::string(c.sender == other ? "other" : "started")), "true");
  }
  EXPECT_EQ(Eval("Cs.WeiXinUtl.wechatObj.QPJson"), started->QPJson);
}

TEST_F(WeChatShare, APictureThatDoesNotLoadIsAScriptErrorAndNothingIsWrittenOrSent) {
  lua->lua()->DoString(R"(Cs.WeiXinUtl.SharePicture(1, "Component/Share/photo.jpg"))");
  const auto before = fs::file_size(framework::Util::MapPath(File("sharepic.jpg")));
  const std::pair<const char*, const char*> cases[] = {
      {R"(Cs.WeiXinUtl.SharePicture(1, "Component/Share/none.png"))", "picture asset not found: Component/Share/none.png"},
      {R"(Cs.WeiXinUtl.SharePicture(1, "Component/Share/cut.png"))", "Component/Share/cut.png: picture: not a readable PNG"},
      {R"(Cs.WeiXinUtl.WeiXinShare(1, "t", "x", "Component/Share/none.png", "u", 0))", "picture asset not found"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    std::string error;
    try {
      lua->lua()->DoString(c.first);
    } catch (const std::exception& e) {
      error = e.what();
    }
    EXPECT_NE(error.find(c.second), std::string::npos) << error;
  }
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(fs::file_size(framework::Util::MapPath(File("sharepic.jpg"))), before);  // left as it was
  EXPECT_FALSE(fs::exists(framework::Util::MapPath(File("AppIcon.jpg"))));
}

TEST_F(WeChatShare, AGameResultShotIsSharedAfterTheTipAndItsResultRoutedBack) {
  lua->lua()->DoString(R"(Cs.WeiXinUtl.WeiXinShareGameResult(1, "SECRET-score", 75, 0))");
  EXPECT_TRUE(sent.empty());  // served at the end of the next frame
  rt.Step();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], Request("friend", "Picture", "", "SECRET-score", "", File("Screenshot.jpg")));
  EXPECT_EQ(tipsBefore[0], "1");
  EXPECT_EQ(Eval("events[1]"), "tip:请稍后...:2");
  EXPECT_EQ(Eval("shots"), "0");
  const Jpeg shot = ReadJpeg(File("Screenshot.jpg"));
  ASSERT_EQ(shot.width, 32);
  ASSERT_EQ(shot.height, 16);
  EXPECT_EQ(shot.lumaQuant, 8);
  EXPECT_GT(shot.At(16, 2)[0], 200);  // upright
  EXPECT_GT(shot.At(16, 13)[2], 200);
  rt.Step(2);
  EXPECT_EQ(sent.size(), 1u);  // served once

  // The Android side answers; the share codes are inverted: a "friend" share reports "2".
  AndroidSide::Get().Post("QPWX", "ResultAndType", R"({"ShareType":"friend","errCode":"0"})");
  AndroidSide::Get().Post("QPWX", "ResultAndType", R"({"ShareType":"friends","errCode":"-2"})");
  AndroidSide::Get().Post("QPWX", "ResultAndType", R"({"ShareType":"friends","errCode":"0"})");
  rt.Step();
  EXPECT_EQ(Eval("#events .. events[2] .. events[3]"), "3result:Success2result:Success1");

  // The other target, and a tip asked by the scripts directly.
  lua->lua()->DoString(R"(Cs.WeiXinUtl.WeiXinShareGameResult(2, "r", 75, 0); Cs.WeiXinUtl.ShowTip("hi", 3))");
  rt.Step();
  EXPECT_EQ(Eval("events[4] .. '|' .. events[5]"), "tip:hi:3|tip:请稍后...:2");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1], Request("friends", "Picture", "", "r", "", File("Screenshot.jpg")));
  // The scripts may also send the last shot themselves; its bytes are not used.
  lua->lua()->SetGlobal("bridge", engine::lua::Value(bridge));
  lua->lua()->DoString("bridge:ShareCaptureScreen('ignored')");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2], sent[1]);
  EXPECT_EQ(Eval("events[6]"), "tip:请稍后...:2");
}

TEST_F(WeChatShare, AnImageShotShowsInTheImageAndCallsNoScript) {
  auto* img = engine::SceneObject::Create("Shot")->AddComponent<engine::ui::Image>();
  lua->lua()->SetGlobal("img", engine::lua::Value(img));
  lua->lua()->DoString("Cs.WeiXinUtl.SetImageCaptureScreen(img, 75)");
  rt.Step();
  ASSERT_NE(img->sprite(), nullptr);
  const engine::res::Sprite& s = *img->sprite();
  ASSERT_NE(s.texture.get(), nullptr);
  EXPECT_EQ(s.texture->width, 32);
  EXPECT_EQ(s.texture->height, 16);
  EXPECT_EQ((std::vector<float>{s.rect[0], s.rect[1], s.rect[2], s.rect[3], s.pivot[0], s.pivot[1]}),
            (std::vector<float>{0, 0, 32, 16, 0.5f, 0.5f}));
  const Jpeg shot = ReadJpeg(File("Screenshot.jpg"));
  EXPECT_EQ(shot.width, 32);
  EXPECT_EQ(shot.lumaQuant, 8);
  EXPECT_EQ(Eval("#events .. shots"), "00");
  EXPECT_TRUE(sent.empty());
  EXPECT_TRUE(rt.log().Contains("设置图片为截屏画面完成！！！"));

  // A second shot replaces the first in the image; the first texture goes with it.
  const engine::Ref<engine::res::Texture2D> first(s.texture.get());
  WeiXinUtl::SetImageCaptureScreen(img, 75);
  rt.Step();
  EXPECT_FALSE(first.alive());
  ASSERT_NE(img->sprite(), nullptr);
  EXPECT_NE(img->sprite()->texture.get(), nullptr);

  // A plain request merged into an image request in the same frame takes its path and is
  // served as the image shot: nothing is called back. An image gone by then gets nothing,
  // and the shot is still written.
  WeiXinUtl::SetImageCaptureScreen(img, 75);
  WeiXinUtl::SaveCaptureScreen("merged");
  engine::Object::DestroyImmediate(img->sceneObject());
  rt.Step(2);
  EXPECT_TRUE(fs::exists(framework::Util::MapPath(File("merged.jpg"))));
  EXPECT_EQ(Eval("shots"), "0");
}

TEST_F(WeChatShare, OffAndroidAShareIsBuiltAndLoggedButNotSent) {
  PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("ios", (dir.path() / "root").string(),
                                                       (dir.path() / "pkg" / "Raw").string()));
  lua->lua()->DoString(R"(Cs.WeiXinUtl.SharePicture(1, "Component/Share/photo.jpg"))");
  EXPECT_EQ(ReadJpeg(File("sharepic.jpg")).width, 20);
  EXPECT_EQ(WeiXinUtl::wechatObj().QPJson, Request("friend", "Picture", "", "", "", File("sharepic.jpg")));
  EXPECT_TRUE(rt.log().Contains("微信开始"));
  EXPECT_EQ(AndroidSide::Get().CallCount("WeiXin"), 0u);
}

}  // namespace
