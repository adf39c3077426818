// Video control as the scripts drive it: opening, position and rate, the end callback, and
// the errors without a player or display.
#include <gtest/gtest.h>

#include "bridges/media_player_control.h"
#include "engine/audio/media_player.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/vm.h"
#include "exports/lua_binder.h"

namespace {

// Puts player, display and control on one object and hands them to Lua as globals, but leaves the
// control unconnected: each test sets mediaPlayer and uiDisplay itself from a script. The runtime
// is declared before the Lua machine, so it is built first and outlives the values the machine
// holds.
class VideoControl : public ::testing::Test {
 protected:
  VideoControl() {
    exports::Install();
    engine::lua::GetExportHook()(vm);
    // The table of video lengths is static and outlasts a test, so it is emptied both here and in
    // the destructor.
    engine::MediaPlayer::ClearVideoLengths();
    engine::MediaPlayer::SetVideoLength("/videos/intro.mp4", 500);
    auto* o = engine::SceneObject::Create("Video");
    player = o->AddComponent<engine::MediaPlayer>();
    display = o->AddComponent<engine::MediaDisplay>();
    control = o->AddComponent<MediaPlayerControl>();
    vm.SetGlobal("ctl", engine::lua::Value(control));
    vm.SetGlobal("player", engine::lua::Value(player));
    vm.SetGlobal("display", engine::lua::Value(display));
  }
  ~VideoControl() override { engine::MediaPlayer::ClearVideoLengths(); }
  // Results are compared as the text Lua prints, so "500" also shows that a time comes out as a
  // whole number.
  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return *res.at(0).get_if<std::string>();
  }
  // Gives an empty string when the script succeeds, so a search for an expected message then fails
  // the test.
  std::string ErrorOf(const std::string& code) {
    try {
      vm.DoString(code);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  engine::TestRuntime rt{0.125};  // 125 ms frames, exact in binary
  engine::lua::LuaVm vm;
  engine::MediaPlayer* player = nullptr;
  engine::MediaDisplay* display = nullptr;
  MediaPlayerControl* control = nullptr;
};

TEST_F(VideoControl, PlaysToTheEndAndCallsTheCallbackOnce) {
  vm.DoString("ctl.mediaPlayer = player; ctl.uiDisplay = display; ends = 0");
  rt.Step();  // the control starts and listens to its player
  vm.DoString("ctl:SendCompleteFunc(function() ends = ends + 1 end)");
  EXPECT_EQ(Eval("ctl:GetVideoLength()"), "0");  // nothing opened yet
  EXPECT_EQ(Eval("ctl:GetCurrentTime()"), "0");
  vm.DoString("ctl:SetMediaPlayerPath('/videos/intro.mp4')");
  EXPECT_EQ(Eval("ctl:GetVideoLength()"), "500");
  rt.Step();
  EXPECT_EQ(Eval("ctl:GetCurrentTime()"), "0");  // opened without playing
  vm.DoString("ctl:Play()");
  rt.Step();
  EXPECT_EQ(Eval("ctl:GetCurrentTime()"), "125");
  vm.DoString("ctl:UpdateSpeed(2)");
  // At double rate a 125 ms frame moves the video by 250 ms, from 125 to 375.
  rt.Step();
  EXPECT_EQ(Eval("ctl:GetCurrentTime()"), "375");
  EXPECT_EQ(Eval("ends"), "0");
  // The first of these frames would pass the end and stops at 500; the other two show that the
  // callback is not repeated while the video rests there.
  rt.Step(3);
  EXPECT_EQ(Eval("ends"), "1");
  EXPECT_EQ(Eval("ctl:GetCurrentTime()"), "500");

  // Seeking is kept within the video; a second callback replaces the first.
  const std::pair<const char*, const char*> seeks[] = {{"200", "200"}, {"9000", "500"}, {"-5", "0"}};
  for (const auto& s : seeks) {
    vm.DoString(std::string("ctl:Seek(") + s.first + ")");
    EXPECT_EQ(Eval("ctl:GetCurrentTime()"), s.second) << s.first;
  }
  vm.DoString("ctl:SendCompleteFunc(function() ends = ends + 10 end); ctl:UpdateSpeed(1); ctl:Play()");
  rt.Step(4);
  // The last seek left the position at 0, so four frames of 125 ms reach 500 exactly. The new
  // callback adds 10 to the earlier 1; had the old one run too, the sum would be 12.
  EXPECT_EQ(Eval("ends"), "11");
  vm.DoString("ctl:MuteAudio(true)");
  EXPECT_TRUE(player->IsMuted());
  EXPECT_EQ(rt.log().Count(engine::LogLevel::Error), 0u);
}

TEST_F(VideoControl, AnEndWithoutCallbackIsLoggedAndALoopNeverEnds) {
  vm.DoString("ctl.mediaPlayer = player");
  rt.Step();
  vm.DoString("ctl:SetMediaPlayerPath('/videos/intro.mp4'); ctl:Play()");
  // Four frames of 125 ms bring the video to its end once, which gives exactly one error.
  rt.Step(4);
  EXPECT_EQ(rt.log().Count(engine::LogLevel::Error), 1u);
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "没循环的视频，也没给回调？？？"));
  rt.log().Clear();
  player->m_Loop = true;  // set in the scene
  vm.DoString("ctl:Seek(0); ctl:Play()");
  // 20 frames are 2500 ms, five lengths of the video, and yet no end is reported at any log level.
  rt.Step(20);
  EXPECT_TRUE(player->IsPlaying());
  EXPECT_EQ(rt.log().Count(), 0u);
}

TEST_F(VideoControl, OperationsWithoutPlayerOrDisplayFail) {
  for (const char* call : {"ctl:Play()", "ctl:Stop()", "ctl:GetVideoLength()", "ctl:Seek(1)",
                           "ctl:SetMediaPlayerPath('/videos/intro.mp4')", "ctl:UpdateSpeed(1)"})
    EXPECT_NE(ErrorOf(call).find("mediaPlayer is not set"), std::string::npos) << call;
  EXPECT_NE(ErrorOf("ctl:SetDefaultTexTure(nil)").find("uiDisplay is not set"), std::string::npos);
  // The type is checked at the assignment, so a wrong component is refused there and not at the
  // first call that uses it.
  EXPECT_NE(ErrorOf("ctl.mediaPlayer = display").find("not a video player"), std::string::npos);
  EXPECT_NE(ErrorOf("ctl.uiDisplay = player").find("not a video display"), std::string::npos);
  vm.DoString("ctl.uiDisplay = display; ctl:SetDefaultTexTure(nil)");
  EXPECT_EQ(Eval("ctl.uiDisplay == display"), "true");
  // The player going away leaves the control failing cleanly.
  vm.DoString("ctl.mediaPlayer = player");
  // A destroyed player counts as not set, so the control gives the same error as before any player
  // was assigned.
  engine::Object::DestroyImmediate(player);
  EXPECT_NE(ErrorOf("ctl:Play()").find("mediaPlayer is not set"), std::string::npos);
}

}  // namespace
