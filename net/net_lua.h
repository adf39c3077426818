#pragma once
namespace engine::lua {
class Registry;
}
namespace net {
// Script-facing classes of the network transports: ZelWebsocket (with MessageType),
// ByteBuffer, DataStream, DataHolder, SocketHelper and DnsService.
void RegisterNetLua(engine::lua::Registry& r);
// The module "SocketHelper": its delegate constructor ConnectCallback.
void RegisterSocketHelperModuleLua(engine::lua::Registry& r);
}  // namespace net
