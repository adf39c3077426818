#pragma once
// Easing functions by the numeric codes the scripts pass. Every function maps 0 to 0 and 1 to 1.

#include <optional>

namespace engine::tween {

enum class Ease : int {
  Unset = 0,
  Linear = 1,
  InSine, OutSine, InOutSine,
  InQuad, OutQuad, InOutQuad,
  InCubic, OutCubic, InOutCubic,
  InQuart, OutQuart, InOutQuart,
  InQuint, OutQuint, InOutQuint,
  InExpo, OutExpo, InOutExpo,
  InCirc, OutCirc, InOutCirc,
  InElastic, OutElastic, InOutElastic,
  InBack, OutBack, InOutBack,
  InBounce, OutBounce, InOutBounce,
  Flash, InFlash, OutFlash, InOutFlash,  // 32..35
};

constexpr int kFirstEaseCode = 1;
constexpr int kLastEaseCode = 35;

// The eased value at normalised time t (0..1). Unset reads as linear.
float Evaluate(Ease ease, float t);

// The ease of a script code; nullopt for 0, the reserved 36 and 37, and anything else outside
// 1..35.
std::optional<Ease> EaseFromCode(int code);

}  // namespace engine::tween
