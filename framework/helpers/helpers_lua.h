#pragma once
// Script-facing declarations of the small helpers: ByteBuffer (module "Skelvarn"), and
// Properties and LineReader, which scripts reach only through Cs.

namespace engine::lua {
class Registry;
}

namespace framework {

void RegisterByteBufferLua(engine::lua::Registry& r);
// Declares Properties and LineReader for the type registry only (module "Skelvarn").
void DeclarePropertiesTypes(engine::lua::Registry& r);
// Declares the scene components Delay and ss for scene loading (in the current module).
void DeclareSceneComponentTypes(engine::lua::Registry& r);

}  // namespace framework
