/*
 * Hands both roulette balls to the scripts: their state enums, the preset and path records they
 * read, and the components themselves. Scripts build the records, put them in a holder's
 * AllDataList, assign the holder and rotateEndCall to the component, and then start a roll. The
 * chosen number is not a field here; it enters through StartQuickRotateBall.
 */
#include "presentation/roulette/roulette_lua.h"

#include "engine/core/lua/core_lua.h"
#include "presentation/roulette/ball_move.h"
#include "presentation/roulette/z_roulette.h"

namespace presentation {

void RegisterBallMoveLua(engine::lua::Registry& r) {
  using S = RouletteState;
  r.Enum<S>("RouletteState")
      .Value("StandBy", S::StandBy)
      .Value("Quick", S::Quick)
      .Value("Velocity", S::Velocity)
      .Value("Finish", S::Finish)
      .Value("Jump", S::Jump);
  using RI = RecordRotateDataItem;
  r.Class<RI>("RecordRotateDataItem")
      .Ctor<>()
      .Field("frames", &RI::frames)
      .Field("rotateDirection", &RI::rotateDirection)
      .Field("angle", &RI::angle)
      .Field("endNumber", &RI::endNumber)
      .Field("endStr", &RI::endStr)
      .Field("pos", &RI::pos);
  r.Class<RecordRotateData>("RecordRotateData").Ctor<>().Field("AllDataList", &RecordRotateData::AllDataList);
  using T = BallTrajectory;
  r.Class<T>("BallTrajectory")
      .Ctor<>()
      .Field("lineType", &T::lineType)
      .Field("pointOfBall", &T::pointOfBall)
      .Field("pos1", &T::pos1)
      .Field("pos2", &T::pos2);
  r.Class<NewRotateData>("NewRotateData").Ctor<>().Field("AllDataList", &NewRotateData::AllDataList);
  using B = BallMove;
  // StartSlowRotateBall has an empty body in BallMove, so a script may call it on this ball
  // without effect. StartQuickRotateBall takes five arguments here and returns the state.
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
  using S = ZRouletteState;
  // The numbers differ from RouletteState: Finish is 5 here and 3 there, Jump is 3 here and 4
  // there. Scripts must compare with the enum that belongs to their ball.
  r.Enum<S>("ZRouletteState")
      .Value("StandBy", S::StandBy)
      .Value("Quick", S::Quick)
      .Value("Slow", S::Slow)
      .Value("Jump", S::Jump)
      .Value("MoveToTarget", S::MoveToTarget)
      .Value("Finish", S::Finish);
  using I = RotateDataItem;
  // A new item starts with heightLimit 0 while the ball's own field starts at 0.21. ApplyPreset
  // copies the whole tuning except memo, so a field the script leaves unset still replaces the
  // ball's value.
  r.Class<I>("RotateDataItem")
      .Ctor<>()
      .Field("memo", &I::memo)
      .Field("ballWaitingFrame", &I::ballWaitingFrame)
      .Field("heightLimit", &I::heightLimit)
      .Field("heightLimitJumpStepRatio", &I::heightLimitJumpStepRatio)
      .Field("eulerAngleOffset", &I::eulerAngleOffset)
      .Field("bounciness", &I::bounciness)
      .Field("openWinZoneOut", &I::openWinZoneOut)
      .Field("distanceCountLimit", &I::distanceCountLimit);
  r.Class<RotateData>("RotateData").Ctor<>().Field("AllDataList", &RotateData::AllDataList);
  using Z = ZRoulette;
  // StartQuickRotateBall takes four arguments here, the second being the table's start angle, so
  // calls cannot be swapped with BallMove's. SetSound(true) mutes, since the argument is stored in
  // isCloseSound.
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
