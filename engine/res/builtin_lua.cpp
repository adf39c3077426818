#include "engine/lua/bind.h"
#include "engine/res/builtin.h"
#include "engine/res/res_lua.h"

namespace engine::res {

void RegisterBuiltinResourcesLua(engine::lua::Registry& r) {
  // Loads from the program's own set; nil when there is no such asset or no set is open.
  r.Class<BuiltinResources>("BuiltinResources")
      .Method("Load", engine::lua::Static([](const std::string& path) -> Asset* {
                BuiltinResources* b = BuiltinResources::Current();
                return b ? b->Load<Asset>(path) : nullptr;
              }));
}

}  // namespace engine::res
