#pragma once
// Receives the picture that the user took or picked on the phone: the Android side sends its file
// name (relative to the persistent data folder) and the bytes go to the script handlers.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/component.h"
#include "engine/lua/delegate.h"
#include "engine/meta/value.h"

class OpenCameraOrAlbum : public engine::Component {
 public:
  using GetFilePathDelegate = engine::lua::Delegate<void(engine::lua::LuaBytes)>;
  using CloseCamereaControl = engine::lua::Delegate<void()>;

  // A picture of this many bytes or more is not read.
  static constexpr int64_t kMaxPictureBytes = 10485760;

  GetFilePathDelegate OnGetFilePath;
  CloseCamereaControl OnCloseCameraControl;
  engine::Ref<engine::Object> _openCamera, _openAlbum;  // stored only

  void SetCameraBtn(engine::Object* btn) { _openCamera = engine::Ref<engine::Object>(btn); }
  void SetAlbumBtn(engine::Object* btn) { _openAlbum = engine::Ref<engine::Object>(btn); }
  void BindBtnAction() {}
  static void AddMessageReceived() {}
  void KillEvent() {
    OnGetFilePath = {};
    OnCloseCameraControl = {};
  }

  // The picture named by `name` under the persistent data folder.
  void Message(const std::string& name);
  void CloseCameraController(const std::string& unused);

  bool ReceiveMessage(std::string_view method, const engine::MessageArg& arg) override;
};
