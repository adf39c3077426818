#pragma once
// What the host adds to the framework at start: the script export list, the scene types and
// the managers of the later subsystems.

namespace app {

// Declares the scene component types and installs the export list for every new Lua state.
void InstallScriptExports();
// Registers the network managers with the start-up command.
void ProvideNetworkManagers();

}  // namespace app
