#pragma once
// Script-facing declarations of Util's folder, file and log members.

namespace engine::lua {
class Registry;
}

namespace framework {

// The class that stands for `Util` in scripts; other Util members reopen it.
struct UtilClass {};

// Declares class "Util" (module "Skelvarn") with the folder, file and log members.
void RegisterUtilFilesLua(engine::lua::Registry& r);

}  // namespace framework
