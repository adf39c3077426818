#pragma once
// Script-facing declarations of the bridges.

namespace engine::lua {
class Registry;
}

namespace bridges {

// Module "VelmarSDK": SDKWrapper and SDKLoginResult.
void RegisterVelmarSDKLua(engine::lua::Registry& r);
// The facade's callback types in the delegate table (the exports' table fills it at start).
void RegisterSdkDelegateTypes();
// Root: Native.
void RegisterNativeLua(engine::lua::Registry& r);
// Root: ClinkSDKForGame (Start answers the code and sysName).
void RegisterClinkSDKForGameLua(engine::lua::Registry& r);
// Classes scripts reach through Cs only: SpeexInterface, CrashReportService, IPushService.
void DeclareServicePlaceholders(engine::lua::Registry& r);
// Root: MediaPlayerControl (the player types go to Cs only).
void RegisterMediaPlayerControlLua(engine::lua::Registry& r);
// Root: OpenCameraOrAlbum.
void RegisterOpenCameraOrAlbumLua(engine::lua::Registry& r);
// Inside the OpenCameraOrAlbum module (registered last of the modules): its handler constructors.
void RegisterOpenCameraOrAlbumModuleLua(engine::lua::Registry& r);
// Classes scripts reach through Cs only: WeiXinUtl, QPWX, GameTip.
void DeclareWeiXinTypes(engine::lua::Registry& r);
// Skelvarn.Util: the quit, clipboard and permission forwarders (reopens Util).
void RegisterUtilBridgeLua(engine::lua::Registry& r);

}  // namespace bridges
