#pragma once

namespace engine::lua {
class Registry;
}

namespace fish {

// Script-facing members of FishModel and FishModel2D (and the line table class that their
// fishlineMgr field holds). Needs engine::Behaviour registered first.
void RegisterFishModelLua(engine::lua::Registry& r);

}  // namespace fish
