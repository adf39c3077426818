/*
 * Runs the splash sequence through callbacks: Awake ties the video's loop point to OnVideoEnd,
 * which swaps the views and starts the framework, and the "LoadMainScene" message later brings up
 * the main view. Despite its name, isEnd is true until the video has ended. Show skips a view
 * whose reference yields null.
 */
#include "framework/startup/lanch.h"

#include "engine/core/runtime.h"
#include "engine/io/log.h"
#include "engine/io/preference_store.h"
#include "framework/core/facade.h"

namespace framework {

namespace {
void Show(const engine::Ref<engine::SceneObject>& o, bool on) {
  if (engine::SceneObject* p = o.get()) p->SetActive(on);
}
}  // namespace

engine::VideoPlayer* Lanch::videoPlayer() {
  // Looked up on first use and kept. While the camera object or its component is missing, the next
  // call searches again.
  if (!_videoPlayer)
    if (engine::SceneObject* cam = _videoCamera.get())
      _videoPlayer = engine::Ref<engine::VideoPlayer>(cam->GetComponent<engine::VideoPlayer>());
  return _videoPlayer.get();
}

engine::AudioSource* Lanch::audioSource() {
  if (!_audioSource)
    if (engine::SceneObject* cam = _videoCamera.get())
      _audioSource = engine::Ref<engine::AudioSource>(cam->GetComponent<engine::AudioSource>());
  return _audioSource.get();
}

void Lanch::Awake() {
  isEnd = true;
  auto& prefs = engine::PreferenceStore::Global();
  if (prefs.HasKey("backMusicIsOpen") && prefs.GetString("backMusicIsOpen") == "0")
    if (engine::AudioSource* a = audioSource()) a->mute = true;
  if (engine::VideoPlayer* v = videoPlayer()) {
    // The callback holds a Ref, so a video that ends after this object is gone does nothing.
    engine::Ref<Lanch> self(this);
    v->AddLoopPointReached([self](engine::VideoPlayer*) {
      if (Lanch* l = self.get()) l->OnVideoEnd();
    });
  }
}

void Lanch::Start() {
  Show(_loadingView, false);
  Show(_main, true);
  Show(_mainPic, false);
  Show(_videoCamera, true);
  engine::Log::Info("splash: video playing");
}

void Lanch::OnGUI() {
  if (!isEnd) return;
  const engine::GuiEvent& e = engine::Runtime::Get().gui().current();
  // Skipping only moves playback to its end; the view change is left to the loop-point callback.
  if (e.type == engine::GuiEventType::MouseDown && e.clickCount == 2)
    if (engine::VideoPlayer* v = videoPlayer()) v->set_frame(static_cast<int64_t>(v->frameCount()));
}

void Lanch::OnVideoEnd() {
  isEnd = false;
  engine::Log::Info("splash: video ended");
  Show(_main, false);
  Show(_mainPic, true);
  Show(_videoCamera, false);
  Show(_loadingView, true);
  // Comes last, so the loading view is already active when start-up begins.
  AppFacade::Instance().StartUp();
}

void Lanch::LoadMainScene() {
  Show(_main, true);
  Show(_mainPic, false);
  Show(_videoCamera, false);
  engine::Log::Info("splash: main view shown");
}

bool Lanch::ReceiveMessage(std::string_view method, const engine::MessageArg&) {
  if (method != "LoadMainScene") return false;
  LoadMainScene();
  return true;
}

}  // namespace framework
