#pragma once
// Script-facing declaration of the audio source (engine module).

#include <string>

namespace engine::lua {
class Registry;
}

namespace engine {

void RegisterAudioSourceLua(engine::lua::Registry& r);
// The video plug-in's player and display.
void RegisterMediaPlayerLua(engine::lua::Registry& r);
// The engine's video player (its video sub-module) with its four callback constructors in a
// module of the player's name; RegisterVideoDelegateTypes names their signatures for the delegate
// table under `videoModule`.
void RegisterVideoPlayerLua(engine::lua::Registry& r);
void RegisterVideoDelegateTypes(const std::string& videoModule);

}  // namespace engine
