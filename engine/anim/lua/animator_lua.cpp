/*
 * Exposes the animator to scripts as a component with its speed and a Play that takes only a state
 * name, starting it from time 0.
 */
#include "engine/anim/lua/animator_lua.h"

#include "engine/anim/animator.h"
#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"

namespace engine::anim_lua {

void RegisterAnimatorLua(engine::lua::Registry& r) {
  r.Class<Animator>("Animator")
      .Base<Behaviour>()
      .With(core_lua::AsComponent<Animator>())
      .Field("speed", &Animator::speed)
      .Method("Play", [](Animator& a, const std::string& state) { a.Play(state, 0, 0); });
}

}  // namespace engine::anim_lua
