#pragma once
namespace engine::lua {
class Registry;
}
namespace net::web {
// Script faces of WebRequest, WebHttp, WebForm and WebPartial, over the installed WebServices.
void RegisterWebLua(engine::lua::Registry& r);
}  // namespace net::web
