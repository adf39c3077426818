#pragma once
// Script-facing declarations of Util's scene and memory helpers (class "Util", after
// RegisterUtilFilesLua).

namespace engine::lua {
class Registry;
}

namespace framework {
void RegisterUtilSceneLua(engine::lua::Registry& r);
}  // namespace framework
