#pragma once
// Script-facing declaration of the URL fetch handle (engine module): what scripts poll after a
// post (completion, reply text and bytes, error text, status).

namespace engine::lua {
class Registry;
}

namespace engine::web {

void RegisterUrlFetchLua(engine::lua::Registry& r);
// The engine's own GET of local (file:// and package) URLs, for its networking sub-module.
void RegisterWebRequestLua(engine::lua::Registry& r);

}  // namespace engine::web
