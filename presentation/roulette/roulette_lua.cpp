#include "presentation/roulette/roulette_lua.h"

#include "engine/core/lua/core_lua.h"
#include "presentation/roulette/ball_move.h"
#include "presentation/roulette/z_roulette.h"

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

void RegisterZRouletteLua(engine::lua::Registry& r) {
  using Z = ZRoulette;
  r.Class<Z>("ZRoulette")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<Z>())
      .Method("StartQuickRotateBall", &Z::StartQuickRotateBall)
      .Method("StartSlowRotateBall", &Z::StartSlowRotateBall)
      .Method("SetBallInTargetZone", &Z::SetBallInTargetZone)
      .Method("SetBallStop", &Z::SetBallStop)
      .Method("SetSound", &Z::SetSound)
      .Field("rouletteState", &Z::rouletteState)
      .Field("isCloseSound", &Z::isCloseSound)
      .Field("OpenBtn", &Z::OpenBtn)
      .Field("rotateData", &Z::rotateData)
      .Field("rotateEndCall", &Z::rotateEndCall);
}

}  // namespace presentation
