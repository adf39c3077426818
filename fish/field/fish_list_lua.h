#pragma once

namespace engine::lua {
class Registry;
}

namespace fish {

// The lists of fish components the target queries hand to the scripts: List_FishAttr and
// List_FishAttr2D, with [i] and the list methods. Needs FishAttr and FishAttr2D registered first.
void RegisterFishListsLua(engine::lua::Registry& r);

}  // namespace fish
