/*
 * Gives scripts two request handles to poll. Each getter reads the C++ object at the moment of
 * access, so a script sees completion, reply and error change without any callback.
 */
#include "engine/web/web_lua.h"

#include "engine/lua/bind.h"
#include "engine/web/http_client.h"
#include "engine/web/web_request.h"

namespace engine::web {

// Binds getters only, with no constructor or send call, so the transfer has to be started and
// pumped from C++.
void RegisterUrlFetchLua(engine::lua::Registry& r) {
  r.Class<HttpRequest>("UrlFetch")
      .Property("isDone", [](HttpRequest& q) { return q.isDone(); })
      .Property("text", [](HttpRequest& q) { return q.text(); })
      .Property("bytes", [](HttpRequest& q) { return engine::lua::LuaBytes(q.body()); })
      .Property("error", [](HttpRequest& q) { return q.error(); })
      .Property("responseCode", [](HttpRequest& q) { return static_cast<double>(q.responseCode()); });
}

// Get is the one entry point here; its file is read before the call returns.
void RegisterWebRequestLua(engine::lua::Registry& r) {
  r.Class<WebRequest>("WebRequest")
      .Method("Get", engine::lua::Static([](std::string url) { return WebRequest::Get(std::move(url)); }))
      .Property("url", [](WebRequest& q) { return q.url(); })
      .Property("isDone", &WebRequest::isDone)
      .Property("error", [](WebRequest& q) { return q.error(); })
      .Property("text", &WebRequest::text)
      .Property("bytes", [](WebRequest& q) { return engine::lua::LuaBytes(q.bytes()); });
}

}  // namespace engine::web
