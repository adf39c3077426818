#pragma once

namespace engine::lua {
class Registry;
}

namespace fish {

// Script-facing members of the fish components (FishAttr, FishAttr2D), the hit boxes, the
// bullet trigger and the fish managers (FishManager, FishManager2D); the lists of fish are in
// fish_list_lua.h. Needs engine::Behaviour registered first.
void RegisterFishLua(engine::lua::Registry& r);

}  // namespace fish
