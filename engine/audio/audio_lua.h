#pragma once
// Script-facing declaration of the audio source (engine module).

namespace engine::lua {
class Registry;
}

namespace engine {

void RegisterAudioSourceLua(engine::lua::Registry& r);
// The video plug-in's player and display.
void RegisterMediaPlayerLua(engine::lua::Registry& r);

}  // namespace engine
