// A screenshot request served at the end of the frame: the JPEG under the data folder, the size
// of the screen, the picture the right way up, the scripts told once.
#include "bridges/wei_xin_utl.h"

#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/render/screen_framebuffer.h"
#include "framework/core/config.h"
#include "framework/core/facade.h"
#include "framework/core/platform_facts.h"
#include "framework/lua/lua_manager.h"
#include "framework/util/util.h"
#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using framework::PlatformFacts;

// Width and height of 0 stand for a file that could not be read as a JPEG.
struct Decoded {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Decodes to tightly packed RGB, three bytes per pixel with the top row first, so an upside-down
// picture would show its halves swapped. An unreadable or empty file gives an empty result, and
// the decompressor is released on that path as well.
Decoded Decode(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Decoded d;
  tjhandle tj = tjInitDecompress();
  int sub = 0, space = 0;
  if (jpeg.empty() || tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &d.width, &d.height, &sub, &space) != 0) {
    tjDestroy(tj);
    return {};
  }
  d.rgb.resize(static_cast<size_t>(d.width) * static_cast<size_t>(d.height) * 3);
  tjDecompress2(tj, jpeg.data(), jpeg.size(), d.rgb.data(), d.width, 0, d.height, TJPF_RGB, 0);
  tjDestroy(tj);
  return d;
}

// Builds the whole path of a screenshot: an android profile rooted in a temporary folder, a Lua
// manager whose script counts the success calls, the WeiXinUtl component and a known picture on
// the screen.
class ScreenCapture : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = PlatformFacts::Current();
    framework::AppInfoCfg::OpenLog = true;
    PlatformFacts::SetCurrent(*PlatformFacts::ForProfile("android", (dir.path() / "root").string(),
                                                         (dir.path() / "pkg").string()));
    engine::SceneObject::Create("GameManager");
    framework::AppFacade::Instance().AddManager<framework::LuaManager>(framework::ManagerName::Lua);
    lua = framework::AppFacade::Instance().GetManager<framework::LuaManager>(framework::ManagerName::Lua);
    lua->lua()->DoString("shots = 0; Game = { OnCaptureScreenSuccess = function() shots = shots + 1 end }");
    engine::SceneObject::Create("WeiXin")->AddComponent<WeiXinUtl>();
    // The same 64 by 48 as the framebuffer written below.
    rt.screen().SetResolution(64, 48);
    // Top half red, bottom half blue.
    std::vector<uint8_t> rgb;
    // Rows 0 to 23 are red and rows 24 to 47 blue, so the picture is not symmetrical and a
    // vertical flip can be seen.
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 64; ++x) rgb.insert(rgb.end(), {uint8_t(y < 24 ? 255 : 0), 0, uint8_t(y < 24 ? 0 : 255)});
    engine::render::ScreenFramebuffer::Get().Write(64, 48, rgb);
  }
  void TearDown() override {
    framework::AppFacade::Instance().RemoveManager(framework::ManagerName::Lua);
    PlatformFacts::SetCurrent(saved);
    framework::AppInfoCfg::OpenLog = true;
  }
  // A Lua number may arrive as an integer or a double, so both are accepted. Anything else gives
  // -1, which no expected count can match.
  int Shots() {
    auto res = lua->lua()->DoString("return shots");
    if (res.empty()) return -1;
    if (res.front().is<int64_t>()) return static_cast<int>(std::get<int64_t>(res.front().v));
    return res.front().is<double>() ? static_cast<int>(std::get<double>(res.front().v)) : -1;
  }
  fhtest::TempDir dir{"fh_capture"};
  PlatformFacts saved;
  engine::TestRuntime rt;
  framework::LuaManager* lua = nullptr;
};

TEST_F(ScreenCapture, SaveCaptureScreenWritesTheScreenUprightAndCallsTheScriptsOnce) {
  WeiXinUtl::picquality = 150;  // held to 100 rather than refused
  WeiXinUtl::SaveCaptureScreen("other");
  // Both requests fall before the frame ends, so one picture is written, under the second name,
  // and the scripts hear of it once.
  WeiXinUtl::SaveCaptureScreen("shot1");  // the same frame: the later path wins
  const fs::path file = framework::Util::MapPath(framework::Util::DataPath() + "shot1.jpg");
  // The request is only recorded until the frame ends; this step is what writes the file.
  rt.Step();
  ASSERT_TRUE(fs::exists(file));
  EXPECT_FALSE(fs::exists(framework::Util::MapPath(framework::Util::DataPath() + "other.jpg")));
  EXPECT_EQ(Shots(), 1);
  // Further frames must not serve the same request again.
  rt.Step(3);
  EXPECT_EQ(Shots(), 1);
  const Decoded d = Decode(file);
  // Stops the test on a wrong size, since the pixel lookups below index by a width of 64.
  ASSERT_EQ(d.width, 64);
  ASSERT_EQ(d.height, 48);
  // Pixel (32, 5) starts at byte (5 * 64 + 32) * 3 = 1056.
  auto px = [&](int x, int y) { return &d.rgb[(static_cast<size_t>(y) * 64 + static_cast<size_t>(x)) * 3]; };
  // JPEG is lossy, so the colours are tested against wide limits and at rows 5 and 42, well away
  // from the edge at row 24.
  EXPECT_GT(px(32, 5)[0], 200);  // red on top
  EXPECT_LT(px(32, 5)[2], 60);
  EXPECT_GT(px(32, 42)[2], 200);  // blue below
  EXPECT_LT(px(32, 42)[0], 60);
  // The quality is static, so the 150 must not stay behind for other tests.
  WeiXinUtl::picquality = 32;
}

}  // namespace
