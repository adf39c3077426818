/*
 * Turns short brace lists into the point records that the text decoder would otherwise produce, so
 * tests can leave out fields they do not care about.
 */
#pragma once
// Builds road points in code for the sampling, stepper and clock tables.

#include <glm/vec3.hpp>
#include <memory>

#include "fish/road_records.h"

namespace fish::test {

struct P {
  glm::vec3 pos{0};
  // Stored as it is, without the seconds-to-milliseconds conversion of road texts.
  float span = 0;  // ms
  int cpc = 0;
  float scale = 1;
  int movieId = 0;
  float movieSpeed = 1;
  int isturn = 0;
};

inline fishPoint Make(const P& p) {
  fishPoint f;
  auto* pos = f.mutable_positioninfo()->mutable_position();
  pos->set_x(p.pos.x);
  pos->set_y(p.pos.y);
  pos->set_z(p.pos.z);
  f.mutable_positioninfo()->set_timespan(p.span);
  f.set_curvepointcount(p.cpc);
  // One number fills all three axes, so scales built here are uniform.
  auto* s = f.mutable_scaleinfo()->mutable_scale();
  s->set_x(p.scale);
  s->set_y(p.scale);
  s->set_z(p.scale);
  f.mutable_movinfo()->set_movieid(p.movieId);
  f.mutable_movinfo()->set_moviespeed(p.movieSpeed);
  f.set_isturn(p.isturn);
  return f;
}

inline SharedPoints Road(std::initializer_list<P> ps) {
  auto list = std::make_shared<FishPointList>();
  for (const P& p : ps) list->push_back(Make(p));
  return list;
}

}  // namespace fish::test
