#pragma once
// Static manager lookups and small call helpers for the scripts.

#include <string>

#include "engine/meta/value.h"
#include "framework/core/base.h"

namespace engine::meta {
struct TypeInfo;
}

namespace framework {

struct LuaHelper {
  // A type of the program's own classes by its full name, or null.
  static const engine::meta::TypeInfo* GetType(const std::string& className);

  static Manager* GetLuaManager();
  static Manager* GetPanelManager();
  static Manager* GetResManager();
  static Manager* GetGameManager();
  static Manager* GetSoundManager();
  static Manager* GetResourceManager();
  static Manager* GetDnsService();

  // Calls `func` with the bytes when it is set, then warns "OnCallLuaFunc length:>>" + size.
  static void OnCallLuaFunc(const engine::lua::LuaBytes& data, const engine::lua::LuaCallback& func);
  // Warns "OnJsonCallback data:>>" + text + " lenght:>>" + length in characters, then calls
  // `func` with the text when it is set.
  static void OnJsonCallFunc(const std::string& data, const engine::lua::LuaCallback& func);
};

// Number of characters (code points) of a UTF-8 text.
size_t Utf8Length(const std::string& text);

}  // namespace framework
