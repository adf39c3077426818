/*
 * Covers the way from launch to a running framework: the root object's callback lists and test
 * account, the splash, and the unpacking text. In the splash tests the end of the video or a
 * double click hides the video, shows the loading view and runs the start-up command, which
 * creates the managers provided for it. Objects are kept inactive while their fields are filled
 * in, because waking reads them. Static hooks and providers outlive a test and are reset by hand.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "engine/audio/video_player.h"
#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/io/preference_store.h"
#include "engine/ui/text.h"
#include "framework/core/config.h"
#include "framework/core/controller.h"
#include "framework/core/facade.h"
#include "framework/core/notification.h"
#include "framework/startup/game_manager.h"
#include "framework/startup/lanch.h"
#include "framework/startup/main_root.h"
#include "framework/startup/unpack_view.h"
#include "framework/util/util.h"
#include "tests/temp_dir.h"

namespace framework {
namespace {

namespace fs = std::filesystem;
using engine::SceneObject;

// Two methods on one object, so a test can offer a callback with the right target but the wrong
// name.
struct Counter {
  int runs = 0;
  void Tick() { ++runs; }
  void Other() {}
};

// A callback is identified by its target and name together. Adding the same pair twice keeps one
// entry, and removing a pair that is not there changes nothing.
TEST(Main, CallbackListsKeepOneEntryPerCallbackAndRunInOrder) {
  engine::TestRuntime rt;
  auto* o = SceneObject::Create("Main");
  Main* m = o->AddComponent<Main>();
  Counter a, b;
  m->AddUpdateEvent(BoundAction::Of(&a, "Tick", &Counter::Tick));
  m->AddUpdateEvent(BoundAction::Of(&a, "Tick", &Counter::Tick));
  m->AddUpdateEvent(BoundAction::Of(&b, "Tick", &Counter::Tick));
  EXPECT_EQ(m->UpdateEventCount(), 2u);
  m->RemoveUpdateEvent(BoundAction::Of(&a, "Other", &Counter::Other));  // not in the list
  rt.Step(2);
  EXPECT_EQ(a.runs, 2);
  EXPECT_EQ(b.runs, 2);
  m->RemoveUpdateEvent(BoundAction::Of(&b, "Tick", &Counter::Tick));
  rt.Step();
  EXPECT_EQ(a.runs, 3);
  EXPECT_EQ(b.runs, 2);

  std::vector<int> order;
  bool exited = false;
  // Replaces the real exit, since destroying the root would otherwise end the test program.
  Main::ExitProcess = [&] { exited = true; };
  m->AddCloseEvent({&order, "first", [&] { order.push_back(1); }});
  m->AddCloseEvent({&order, "second", [&] { order.push_back(2); }});
  engine::Object::Destroy(o);
  // Destroy takes effect with the frame, so the close callbacks have not run until this step.
  rt.Step();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  EXPECT_TRUE(exited);
  EXPECT_EQ(Main::inst, nullptr);
  Main::ExitProcess = nullptr;
}

// No value gives empty text. Reading takes two digits at a time in either case, and throws on
// characters that are not hex digits.
TEST(Main, HexTextRoundTrip) {
  EXPECT_EQ(Main::ToHexString(std::vector<uint8_t>{0x0A, 0xFF}), "0AFF");
  EXPECT_EQ(Main::ToHexString(std::nullopt), "");
  EXPECT_EQ(Main::GetBytes("0AFF"), (std::vector<uint8_t>{0x0A, 0xFF}));
  EXPECT_EQ(Main::GetBytes("0aF"), (std::vector<uint8_t>{0x0A}));  // the odd last digit is not read
  EXPECT_THROW(Main::GetBytes("zz"), std::invalid_argument);
}

TEST(Main, DesktopTestModeReadsAndAdvancesTheTestAccount) {
  fhtest::TempDir own("fh_main");
  const fs::path& dir = own.path();
  Util::SetDriveRoot(dir.string());
  fs::create_directories(dir / "D");
  std::ofstream(dir / "D/name.txt") << "1000";
  std::ofstream(dir / "D/room.txt") << "12@7";
  RootDefaults::TestPassword() = "135790";
  engine::TestRuntime rt;
  auto* o = SceneObject::Create("Main");
  // Keeps Awake from running until isPCPackage is set, as the test mode is chosen there.
  o->SetActive(false);
  Main* m = o->AddComponent<Main>();
  m->isPCPackage = true;
  o->SetActive(true);
  // Name and password come from name.txt and the defaults, and "12@7" splits into game 12 and
  // number 7. The account is then written back one higher, 1000 to 1001, for the next start.
  EXPECT_EQ(AppInfoCfg::Accountnum, "1000");
  EXPECT_EQ(AppInfoCfg::AccountPassword, "135790");
  EXPECT_EQ(AppInfoCfg::GameID, 12);
  EXPECT_EQ(AppInfoCfg::GameNo, 7);
  std::ifstream in(dir / "D/name.txt");
  std::string next;
  in >> next;
  EXPECT_EQ(next, "1001");
  EXPECT_FALSE(rt.log().Contains("135790"));  // the password is never logged
  fs::remove_all(dir);
}

// The splash and the loading view on a small scene: video, views, a GameManager with counters.
class Splash : public ::testing::Test {
 protected:
  void SetUp() override {
    // The start-up command runs once per process; each test starts a fresh "process".
    AppFacade::Instance().RegisterCommand(NotiConst::START_UP, CommandType::Of<StartUpCommand>("StartUpCommand"));
    // Providers are static, so those of an earlier test go first. Otherwise they would be created
    // alongside the probe.
    StartUpCommand::ClearProviders();
    started = 0;
    StartUpCommand::Provide<Probe>("LuaManager");
    root = SceneObject::Create("Launch");
    root->SetActive(false);
    auto mk = [&](const char* n) {
      auto* c = SceneObject::Create(n);
      c->transform()->SetParent(root->transform(), false);
      return c;
    };
    mainView = mk("MainView");
    pic = mk("MainPic");
    video = mk("VideoCamera");
    loading = mk("LoadingView");
    gmObject = mk("GameManager");
    auto* player = video->AddComponent<engine::VideoPlayer>();
    player->clip = {30, 30};  // one second
    lanch = root->AddComponent<Lanch>();
    lanch->_main = mainView;
    lanch->_mainPic = pic;
    lanch->_videoCamera = video;
    lanch->_loadingView = loading;
    // Waking the root last means Lanch finds its four views already connected.
    root->SetActive(true);
  }
  // Stands in for a real manager. Its Awake shows that the start-up command ran, and how often.
  struct Probe : Manager {
    void Awake() override { ++started; }
  };
  // Static because Probe has no link to the fixture, so SetUp sets it back to zero.
  static inline int started = 0;
  engine::TestRuntime rt{1.0 / 30.0};
  SceneObject *root, *mainView, *pic, *video, *loading, *gmObject;
  Lanch* lanch;
};

TEST_F(Splash, VideoEndStartsTheFrameworkOnce) {
  rt.Step();
  EXPECT_TRUE(mainView->activeSelf());
  EXPECT_FALSE(loading->activeSelf());
  // The clip is 30 frames long at one frame per step, so 40 steps run past its end.
  rt.Step(40);
  EXPECT_FALSE(lanch->isEnd);
  EXPECT_TRUE(loading->activeSelf());
  EXPECT_TRUE(pic->activeSelf());
  EXPECT_FALSE(video->activeSelf());
  EXPECT_EQ(started, 1);
  // Sent from the child object and travels up to Lanch on the root, which then swaps the picture
  // for the main view.
  gmObject->SendMessageUpwards("LoadMainScene");
  EXPECT_TRUE(mainView->activeSelf());
  EXPECT_FALSE(pic->activeSelf());
  EXPECT_TRUE(loading->activeSelf());
}

TEST_F(Splash, DoubleClickSkipsTheVideoAndASingleClickDoesNot) {
  rt.Step();
  auto click = [&] {
    rt.input().PressMouseButton(0);
    rt.Step();
    rt.input().ReleaseMouseButton(0);
    rt.Step();
  };
  click();
  // Ten frames are a third of a second, enough to keep the first click from pairing with the next
  // one. The whole test takes 17 frames, so the 30-frame video cannot be what ends the splash.
  rt.Step(10);
  EXPECT_TRUE(lanch->isEnd);
  click();
  click();
  EXPECT_FALSE(lanch->isEnd);
  EXPECT_EQ(started, 1);
}

// The opening text appears with the first frame. Values below 100 are shown as a percentage, a
// repeated value leaves the same text, and 100 switches to the closing message.
TEST(UnpackViewText, ShowsStartProgressAndEnd) {
  engine::TestRuntime rt;
  auto* o = SceneObject::Create("LoadingView");
  auto* text = o->AddComponent<engine::ui::Text>();
  auto* view = o->AddComponent<UnpackView>();
  view->ProgressText = text;
  rt.Step();
  EXPECT_EQ(text->text, "首次运行，准备解压文件。");
  EXPECT_EQ(view->percent(), 0);
  std::vector<std::string> shown;
  for (int v : {33, 33, 66, 100}) {
    view->set_numberValue(v);
    shown.push_back(text->text);
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"首次运行，正在解压文件33%", "首次运行，正在解压文件33%",
                                             "首次运行，正在解压文件66%", "解压完成，准备进入游戏。"}));
}

}  // namespace
}  // namespace framework
