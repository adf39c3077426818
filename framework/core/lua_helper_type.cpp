/*
 * Looks a class name up in the engine's registry and returns the entry only when its group is app,
 * otherwise null.
 */
#include "engine/meta/type_info.h"
#include "framework/core/lua_helper.h"

namespace framework {

const engine::meta::TypeInfo* LuaHelper::GetType(const std::string& className) {
  const engine::meta::TypeInfo* t = engine::meta::Registry::Get().FindByName(className);
  return t && t->group == engine::meta::Group::app ? t : nullptr;
}

}  // namespace framework
