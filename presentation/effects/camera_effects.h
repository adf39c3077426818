#pragma once
// The mirror and blur parts of the camera effects: the reflection matrix of a plane and the
// recorded blur command lists of the reflection and of the refraction grab.

#include <memory>

#include "engine/math/matrix4x4.h"
#include "engine/math/vector4.h"
#include "engine/render/command_buffer.h"

namespace presentation {

// The reflection about the plane (n, d) with n.x*x + n.y*y + n.z*z + d = 0: linear part
// I - 2 n n^T, translation -2 d n.
engine::Matrix4x4 CalculateReflectionMatrix(engine::Vector4 plane);

// "Blur Reflection Texture": the source of srcW x srcH blurred at its size divided by
// `downsample` into "dest"; a downsample of 0 or less throws std::invalid_argument.
std::unique_ptr<engine::CommandBuffer> BuildReflectionBlur(int srcW, int srcH, float downsample, int iterations,
                                                           float blurSize);

// "Grab screen and blur": the camera's image at w x h, blurred at half size in four passes into
// the global texture "_GrabBlurTexture".
std::unique_ptr<engine::CommandBuffer> BuildGrabBlur(int w, int h, int screenW, int screenH);

}  // namespace presentation
