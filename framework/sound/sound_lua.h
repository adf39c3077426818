#pragma once
// Script-facing declaration of SoundManager (module Skelvarn; Manager must be declared first).

namespace engine::lua {
class Registry;
}

namespace framework {

void RegisterSoundManagerLua(engine::lua::Registry& r);

}  // namespace framework
