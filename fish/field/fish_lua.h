#pragma once

namespace engine::lua {
class Registry;
}

namespace fish {

// Script-facing members of the fish components (FishAttr, FishAttr2D), their lists
// (List_FishAttr, List_FishAttr2D) and the fish managers (FishManager, FishManager2D).
// Needs engine::Behaviour registered first.
void RegisterFishLua(engine::lua::Registry& r);

}  // namespace fish
