#pragma once
// The emulated phone screen; the host and tests set it.

namespace engine {

enum class ScreenOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  AutoRotation = 5,
};

enum class DeviceOrientation {
  Unknown = 0,
  Portrait = 1,
  PortraitUpsideDown = 2,
  LandscapeLeft = 3,
  LandscapeRight = 4,
  FaceUp = 5,
  FaceDown = 6,
};

struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

class Screen {
 public:
  int width() const { return width_; }
  int height() const { return height_; }
  float dpi() const { return dpi_; }
  void SetResolution(int width, int height) { width_ = width; height_ = height; }
  void set_dpi(float dpi) { dpi_ = dpi; }

  // Reads the concrete orientation. Setting AutoRotation turns the screen to the device's
  // orientation (when allowed by the autorotate flags) now and whenever the device turns.
  ScreenOrientation orientation() const { return orientation_; }
  void set_orientation(ScreenOrientation o);
  bool autorotateToPortrait = false;
  bool autorotateToPortraitUpsideDown = false;
  bool autorotateToLandscapeLeft = true;
  bool autorotateToLandscapeRight = true;

  // Device turned (host or tests); with AutoRotation the screen follows an allowed orientation.
  DeviceOrientation deviceOrientation() const { return device_orientation_; }
  void SetDeviceOrientation(DeviceOrientation o);

  int sleepTimeout() const { return sleep_timeout_; }
  void set_sleepTimeout(int t) { sleep_timeout_ = t; }
  bool fullScreen = true;

 private:
  int width_ = 1280;
  int height_ = 720;
  float dpi_ = 320;
  ScreenOrientation orientation_ = ScreenOrientation::LandscapeLeft;
  bool auto_rotation_ = false;
  DeviceOrientation device_orientation_ = DeviceOrientation::LandscapeLeft;
  int sleep_timeout_ = SleepTimeout::SystemSetting;
};

}  // namespace engine
