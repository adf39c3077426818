// DownloadFile driven from Lua: made with Create, fed by a loopback server, its functions called.
#include <gtest/gtest.h>

#include "engine/core/lua/core_lua.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/web/web_lua.h"
#include "net/web/web_lua.h"
#include "net/web/web_services.h"
#include "tests/temp_dir.h"
#include "tests/web/web_peers.h"

namespace lua = engine::lua;

TEST(DownloadFileLua, CreateStartAndFinish) {
  fhtest::TempDir tmp{"fh_dl_lua"};
  webtest::HttpPeer peer;
  peer.server().Get("/f", [](const httplib::Request&, httplib::Response& r) { r.set_content("abcdef", "text/plain"); });
  peer.Start();
  // Frames are so short that 30 s of game time takes 300,000 of them, so waiting for the peer does
  // not use up the download's time limit.
  engine::TestRuntime rt{1e-4};
  auto services = std::make_shared<net::web::WebServices>();
  const std::string root = tmp.path().string();
  services->dataFolder = [root] { return root; };
  net::web::SetWebServices(services);
  // Replies move forward only when the driver is pumped, here once in each frame's Input phase.
  rt.AddHook(engine::FramePhase::Input, [services] { services->driver.PumpWait(2); });
  lua::LuaVm vm;
  {
    lua::Registry r(&vm);
    engine::core_lua::RegisterEngineCoreLua(r);
    engine::web::RegisterUrlFetchLua(r);
    net::web::RegisterDownloadFileLua(r);
  }
  // Results are left in Lua globals for the checks below. The second start differs just in its
  // save path, so the listed URL is what refuses it. The third uses a new downloader and a new
  // URL, so the path is what refuses it.
  vm.DoString("root = '" + root + "'; url = '" + peer.Url("/f") + "'; done = nil; d = DownloadFile.Create()\n"
              "r = d:StartDownload(url, root .. '/a.bin', function(f) last = f end, function(t) done = t end)\n"
              "again = d:StartDownload(url, root .. '/b.bin', print, print)\n"
              "outside = DownloadFile.Create():StartDownload(url .. '?x', '/etc/x.bin', print, print)\n"
              "latest = DownloadFile.Create(); isLatest = DownloadFile.downloadFile == latest");
  // Evaluates a Lua expression as text. A nil reads as "nil", which keeps an unset done apart from
  // the empty text that reports success.
  auto str = [&](const std::string& e) {
    auto v = vm.DoString("return tostring(" + e + ")");
    return v.empty() || !v[0].is<std::string>() ? std::string("<none>") : *v[0].get_if<std::string>();
  };
  EXPECT_NE(str("r"), "nil");
  EXPECT_EQ(str("again"), "nil");    // the URL is already listed
  EXPECT_EQ(str("outside"), "nil");  // the save path leaves the data folder
  EXPECT_EQ(str("isLatest"), "true");
  ASSERT_TRUE(rt.StepUntil([&] { return str("done") != "nil"; }, 1000000));
  EXPECT_EQ(str("done"), "");
  EXPECT_EQ(webtest::ReadFile(tmp.path() / "a.bin"), "abcdef");
  net::web::SetWebServices(nullptr);
}
