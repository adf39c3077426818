#pragma once
// The WeChat bridge's static state and its screenshot service: a capture request is one shared
// slot that the component's per-frame callback serves at the end of the frame.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/routine.h"

class WeiXinUtl : public engine::Behaviour {
 public:
  static inline int32_t _cbType = 0;
  static inline bool _isReconn = false;
  static inline std::string sType = "friend";
  static inline int32_t picquality = 32;
  static inline std::string picfilepath;
  static inline std::string title;
  static inline int32_t captureType = 1;
  static inline bool screenshot = false;
  static inline bool setToImg = false;

  static void SaveCaptureScreen(const std::string& name);
  static void CaptureScreenSuccess();

  // The pixels of the screen as JPEG of this quality (held to 1..100).
  static std::vector<uint8_t> EncodeScreenJpeg(int width, int height, int quality);

 protected:
  void Update() override;

 private:
  engine::Routine GetCaptureScreen();
};
