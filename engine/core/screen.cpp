/*
 * Keeps the emulated screen's orientation: a direct setting fixes it, while auto rotation lets
 * device turns through when their autorotate flag allows.
 */
#include "engine/core/screen.h"

namespace engine {

namespace {
bool Concrete(DeviceOrientation o) {
  return o == DeviceOrientation::Portrait || o == DeviceOrientation::PortraitUpsideDown ||
         o == DeviceOrientation::LandscapeLeft || o == DeviceOrientation::LandscapeRight;
}
}  // namespace

void Screen::set_orientation(ScreenOrientation o) {
  if (o == ScreenOrientation::AutoRotation) {
    auto_rotation_ = true;
    // Needs the flag set first; replays the stored device orientation.
    SetDeviceOrientation(device_orientation_);
    return;
  }
  auto_rotation_ = false;
  // Unknown ends auto rotation but keeps the current orientation.
  if (o != ScreenOrientation::Unknown) orientation_ = o;
}

void Screen::SetDeviceOrientation(DeviceOrientation o) {
  device_orientation_ = o;
  if (!auto_rotation_ || !Concrete(o)) return;
  // Values 1 to 4 match in both enums; FaceUp (5) would become AutoRotation, so Concrete filters
  // it first.
  auto so = static_cast<ScreenOrientation>(static_cast<int>(o));
  bool allowed = (so == ScreenOrientation::Portrait && autorotateToPortrait) ||
                 (so == ScreenOrientation::PortraitUpsideDown && autorotateToPortraitUpsideDown) ||
                 (so == ScreenOrientation::LandscapeLeft && autorotateToLandscapeLeft) ||
                 (so == ScreenOrientation::LandscapeRight && autorotateToLandscapeRight);
  if (allowed) orientation_ = so;
}

}  // namespace engine
