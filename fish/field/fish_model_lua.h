#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/lua/vm.h"
#include "fish/road_records.h"

namespace engine::lua {
class Registry;
}

namespace fish {

// Readers of the catalogue records that scripts hold as tables: a 32-bit integer member given
// as a number or a numeric text, and a list of fish id records ({fishId, fishAlive}). A bad
// entry throws std::invalid_argument naming it (`where` is its path).
int32_t RecordInt(const engine::lua::LuaTableRef& t, const char* key, const std::string& where);
std::vector<protos::fishproto::fishIdInfo> FishIdRecords(const engine::lua::LuaTableRef& list, const std::string& where);

// Script-facing members of FishModel and FishModel2D (and the line table class that their
// fishlineMgr field holds). Needs engine::Behaviour registered first.
void RegisterFishModelLua(engine::lua::Registry& r);

}  // namespace fish
