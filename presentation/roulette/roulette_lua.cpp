#include "presentation/roulette/roulette_lua.h"

#include "engine/core/lua/core_lua.h"
#include "presentation/roulette/ball_move.h"

namespace presentation {

void RegisterBallMoveLua(engine::lua::Registry& r) {
  using B = BallMove;
  r.Class<B>("BallMove")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<B>())
      .Method("StartQuickRotateBall", &B::StartQuickRotateBall)
      .Method("StartSlowRotateBall", &B::StartSlowRotateBall)
      .Method("SetBallInTargetZone", &B::SetBallInTargetZone)
      .Method("SetBallStop", &B::SetBallStop)
      .Method("SetSound", &B::SetSound)
      .Method("GetLineSecond", &B::GetLineSecond)
      .Field("rouletteState", &B::rouletteState)
      .Field("isCloseSound", &B::isCloseSound)
      .Field("textButton", &B::textButton)
      .Field("rotateData", &B::rotateData)
      .Field("recordRotateData", &B::recordRotateData)
      .Field("rotateEndCall", &B::rotateEndCall);
}

}  // namespace presentation
