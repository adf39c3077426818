#include "engine/web/web_lua.h"

#include "engine/lua/bind.h"
#include "engine/web/http_client.h"

namespace engine::web {

void RegisterUrlFetchLua(engine::lua::Registry& r) {
  r.Class<HttpRequest>("UrlFetch")
      .Property("isDone", [](HttpRequest& q) { return q.isDone(); })
      .Property("text", [](HttpRequest& q) { return q.text(); })
      .Property("bytes", [](HttpRequest& q) { return engine::lua::LuaBytes(q.body()); })
      .Property("error", [](HttpRequest& q) { return q.error(); })
      .Property("responseCode", [](HttpRequest& q) { return static_cast<double>(q.responseCode()); });
}

}  // namespace engine::web
