/*
 * Gives scripts manager lookups by fixed name and two helpers that log a reply and pass it to a
 * script callback. Both helpers skip an unset callback but still log.
 */
#include "framework/core/lua_helper.h"

#include "engine/io/log.h"
#include "engine/io/redact.h"
#include "framework/core/message_center.h"

namespace framework {

namespace {
// Null when the name is unknown, the manager was destroyed or it is no Manager.
Manager* Lookup(const char* name) { return AppFacade::Instance().GetManager<Manager>(name); }
}  // namespace

Manager* LuaHelper::GetLuaManager() { return Lookup(ManagerName::Lua); }
Manager* LuaHelper::GetPanelManager() { return Lookup(ManagerName::Panel); }
Manager* LuaHelper::GetResManager() { return Lookup(ManagerName::Resource); }
Manager* LuaHelper::GetGameManager() { return Lookup(ManagerName::Game); }
Manager* LuaHelper::GetSoundManager() { return Lookup(ManagerName::Sound); }
Manager* LuaHelper::GetResourceManager() { return Lookup(ManagerName::Resource); }
Manager* LuaHelper::GetDnsService() { return Lookup(ManagerName::Dns); }

size_t Utf8Length(const std::string& text) {
  size_t n = 0;
  // Counts every byte except continuation bytes (binary 10xxxxxx). "é" is C3 A9: C3 counts, A9
  // does not, giving 1.
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

void LuaHelper::OnCallLuaFunc(const engine::lua::LuaBytes& data,
                              const engine::lua::LuaCallback& func) {
  if (func.cell()) MessageCenter::InvokeLua(func, {engine::lua::Value(data)});
  engine::Log::Warning("OnCallLuaFunc length:>>" + std::to_string(data.data.size()));
}

void LuaHelper::OnJsonCallFunc(const std::string& data, const engine::lua::LuaCallback& func) {
  // Replies routed here carry tokens: secret-looking members are masked in the log line.
  engine::Log::Warning("OnJsonCallback data:>>" + engine::io::MaskSecrets(data) + " lenght:>>" +
                       std::to_string(Utf8Length(data)));
  // The callback gets the unmasked text, and the logged length is also that of the unmasked text.
  if (func.cell()) MessageCenter::InvokeLua(func, {engine::lua::Value(data)});
}

}  // namespace framework
