#pragma once
// Script-facing declarations of SkinBehaviour and SkinManager (root module).

namespace engine::lua {
class Registry;
}

namespace framework {

void RegisterSkinLua(engine::lua::Registry& r);

}  // namespace framework
