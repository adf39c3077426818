#pragma once
// Script-facing declaration of ThreadManager (module "Skelvarn"); ThreadEvent is
// declared for the type registry only, so scripts make it through Cs.

namespace engine::lua {
class Registry;
}

namespace framework {
void RegisterThreadManagerLua(engine::lua::Registry& r);
}  // namespace framework
