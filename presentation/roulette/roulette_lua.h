#pragma once
// Script surfaces of the roulettes.

#include "engine/lua/bind.h"

namespace presentation {

void RegisterBallMoveLua(engine::lua::Registry& r);
void RegisterZRouletteLua(engine::lua::Registry& r);

}  // namespace presentation
