#pragma once
// Script-facing declaration of the play field's pool front (root module).

namespace engine::lua {
class Registry;
}

namespace framework {

void RegisterPoolCtrlLua(engine::lua::Registry& r);

}  // namespace framework
