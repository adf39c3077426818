#pragma once
namespace engine::lua {
class Registry;
}
namespace net::web {
// Script faces of WebRequest, WebHttp and WebPartial, over the installed WebServices.
void RegisterWebLua(engine::lua::Registry& r);
// WebForm, the form those requests post.
void RegisterWebFormLua(engine::lua::Registry& r);
// The second WebSocket client's own face (module "WebSocket"), and WebSocketDelegate, which makes
// such sockets over the installed WebServices' main queue.
void RegisterWebSocketLua(engine::lua::Registry& r);
// WWWRequest, in the module the scripts reach it in.
void RegisterWWWRequestLua(engine::lua::Registry& r);
// DownloadFile, a component, at the root.
void RegisterDownloadFileLua(engine::lua::Registry& r);
void RegisterWebSocketDelegateLua(engine::lua::Registry& r);
// The WebSocket module's event callback types in the delegate table, under `module`.
void RegisterWebSocketDelegateTypes(const char* module);
}  // namespace net::web
