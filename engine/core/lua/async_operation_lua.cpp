/*
 * Makes AsyncOperation usable from Lua under that name, with isDone and progress bound as
 * properties, allowSceneActivation and priority as fields.
 */
#include "engine/core/lua/async_operation_lua.h"

#include "engine/core/async_operation.h"
#include "engine/lua/bind.h"

namespace engine::core_lua {

void RegisterAsyncOperationLua(lua::Registry& r) {
  r.Class<AsyncOperation>("AsyncOperation")
      .Property("isDone", &AsyncOperation::isDone)
      .Property("progress", &AsyncOperation::progress)
      .Field("allowSceneActivation", &AsyncOperation::allowSceneActivation)
      .Field("priority", &AsyncOperation::priority);
}

}  // namespace engine::core_lua
