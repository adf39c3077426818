#pragma once
// Script-facing declarations of Util's conversions, device facts and ciphers, and of the cipher
// classes CryptoPrefs (Skelvarn), Encryption (root module) and AES (reached through Cs).

namespace engine::lua {
class Registry;
}

namespace framework {

// Adds the members to class "Util" (module "Skelvarn"), after RegisterUtilFilesLua.
void RegisterUtilServicesLua(engine::lua::Registry& r);
// Module "Skelvarn".
void RegisterCryptoPrefsLua(engine::lua::Registry& r);
// Root module.
void RegisterEncryptionLua(engine::lua::Registry& r);

}  // namespace framework
