#pragma once
// Script-facing declaration of ZipHelper (root module).

namespace engine::lua {
class Registry;
}

namespace framework {
void RegisterZipHelperLua(engine::lua::Registry& r);
}  // namespace framework
