#pragma once
// The splash screen: plays the opening video (a double click skips it), then shows the loading
// view and starts the framework; "LoadMainScene" brings up the main view.

#include "engine/audio/audio_source.h"
#include "engine/audio/video_player.h"
#include "engine/core/behaviour.h"
#include "engine/core/scene_object.h"

namespace framework {

class Lanch : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> _main, _mainPic, _videoCamera, _loadingView;
  bool isEnd = true;

  engine::VideoPlayer* videoPlayer();
  engine::AudioSource* audioSource();

  void LoadMainScene();
  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;

 protected:
  void Awake() override;
  void Start() override;
  void OnGUI() override;

 private:
  void OnVideoEnd();
  engine::Ref<engine::VideoPlayer> _videoPlayer;
  engine::Ref<engine::AudioSource> _audioSource;
};

}  // namespace framework
