/*
 * Builds the reflection matrix and the two blur command lists that the camera components use. The
 * functions keep no state; each list only records steps, and the caller owns it and attaches it to
 * a camera.
 */
#include "presentation/effects/camera_effects.h"

#include <stdexcept>

#include "engine/math/mathf.h"

namespace presentation {

// Maps x to x - 2(n·x + w)n for the plane n·x + w = 0, so the normal must have length 1. With n =
// (0, 1, 0) and w = -2, height 5 becomes -1.
engine::Matrix4x4 CalculateReflectionMatrix(engine::Vector4 p) {
  engine::Matrix4x4 m;
  const float n[3] = {p.x, p.y, p.z};
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) m.m[r][c] = (r == c ? 1.0f : 0.0f) - 2 * n[r] * n[c];
    m.m[r][3] = -2 * p.w * n[r];
  }
  m.m[3][3] = 1;
  return m;
}

std::unique_ptr<engine::CommandBuffer> BuildReflectionBlur(int srcW, int srcH, float downsample, int iterations,
                                                           float blurSize) {
  if (!(downsample > 0)) throw std::invalid_argument("reflection blur: the down-sample must be above 0");
  auto buf = std::make_unique<engine::CommandBuffer>();
  buf->name = "Blur Reflection Texture";
  const int w = engine::Mathf::RoundToInt(static_cast<float>(srcW) / downsample);
  const int h = engine::Mathf::RoundToInt(static_cast<float>(srcH) / downsample);
  buf->GetTemporaryRT("_Temp1", w, h);
  buf->GetTemporaryRT("_Temp2", w, h);
  buf->Blit("source", "_Temp1");
  // Each round goes to _Temp2 and back, so the result is in _Temp1 even after 0 rounds. With
  // down-sample 2 and size 1 the offsets are 1, 1.5, 2.
  for (int i = 0; i < iterations; ++i) {
    buf->SetGlobalFloat("_Offset", static_cast<float>(i) / downsample + blurSize);
    buf->Blit("_Temp1", "_Temp2", "blur");
    buf->Blit("_Temp2", "_Temp1", "blur");
  }
  buf->Blit("_Temp1", "dest");
  buf->ReleaseTemporaryRT("_Temp1");
  buf->ReleaseTemporaryRT("_Temp2");
  return buf;
}

std::unique_ptr<engine::CommandBuffer> BuildGrabBlur(int w, int h, int screenW, int screenH) {
  if (screenW <= 0 || screenH <= 0) throw std::invalid_argument("refraction blur: the screen has no size");
  auto buf = std::make_unique<engine::CommandBuffer>();
  buf->name = "Grab screen and blur";
  buf->GetTemporaryRT("_ScreenCopyTexture", w, h);
  buf->Blit("camera", "_ScreenCopyTexture");
  // Blurring at half size leaves fewer pixels to process; the full copy can go once it has been
  // reduced.
  buf->GetTemporaryRT("_Temp1", w / 2, h / 2);
  buf->GetTemporaryRT("_Temp2", w / 2, h / 2);
  buf->Blit("_ScreenCopyTexture", "_Temp1");
  buf->ReleaseTemporaryRT("_ScreenCopyTexture");
  const float sw = static_cast<float>(screenW), sh = static_cast<float>(screenH);
  buf->SetGlobalVector("offsets", 2 / sw, 0, 0, 0);
  buf->Blit("_Temp1", "_Temp2", "blur");
  buf->SetGlobalVector("offsets", 0, 2 / sh, 0, 0);
  buf->Blit("_Temp2", "_Temp1", "blur");
  buf->SetGlobalVector("offsets", 4 / sw, 0, 0, 0);
  buf->Blit("_Temp1", "_Temp2", "blur");
  buf->SetGlobalVector("offsets", 0, 4 / sh, 0, 0);
  buf->Blit("_Temp2", "_Temp1", "blur");
  // _Temp1 is not released here, since the global texture still refers to it.
  buf->SetGlobalTexture("_GrabBlurTexture", "_Temp1");
  return buf;
}

}  // namespace presentation
