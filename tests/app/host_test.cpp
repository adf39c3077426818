#include "app/host.h"

#include <gtest/gtest.h>

#include "bridges/sdk_interface_default.h"
#include "engine/io/log.h"
#include "framework/sound/sound_manager.h"
#include "framework/startup/game_manager.h"
#include "framework/startup/main_root.h"
#include "tests/temp_dir.h"

namespace app {
namespace {

// The hooks the host hands to the framework and the bridges; a destroyed host must leave none
// behind (three of them reach the host itself).
TEST(Host, DestructionTakesBackEveryHookItInstalled) {
  fhtest::TempDir dir("host_test");
  engine::ScopedLogCapture log;
  {
    HostOptions options;
    options.content = FISHHOST_PACKAGE;
    options.root = (dir.path() / "run").string();
    Host host(options);
    // The test program has no built-in resources beside it: start-up stops there, with the
    // services already installed.
    EXPECT_FALSE(host.Start());
    EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "the built-in resources"));
    EXPECT_TRUE(framework::GameManager::InitBridges);
    EXPECT_TRUE(framework::GameManager::OnStartupFailed);
    EXPECT_TRUE(VelmarSDK::SDKInterfaceDefault::EndApplication);
    EXPECT_TRUE(framework::Main::ExitProcess);
    EXPECT_TRUE(framework::SoundManager::BuiltinClip);
  }
  EXPECT_FALSE(framework::GameManager::InitBridges);
  EXPECT_FALSE(framework::GameManager::OnStartupFailed);
  EXPECT_FALSE(VelmarSDK::SDKInterfaceDefault::EndApplication);
  EXPECT_FALSE(framework::Main::ExitProcess);
  EXPECT_FALSE(framework::SoundManager::BuiltinClip);
}

}  // namespace
}  // namespace app
