/*
 * Feeds Lua's module loading from a host-side file source. FileLoader turns the module name into a
 * file name, asks the current LuaFileSource for the bytes and compiles them into a chunk. The
 * source calls a script hook, then searches its directories in order and reads the first file that
 * opens. The current source is one process-wide pointer, set by the constructor and not owned by
 * the slot.
 */
#include "engine/lua/vm.h"

#include <fstream>
#include <iterator>

#include "engine/lua/boundary.h"
#include "engine/lua/vm_impl.h"

namespace engine::lua {

namespace {
// Dots become directory separators, so "ui.main" gives "ui/main.lua". A name that already ends in
// ".lua" is returned unchanged, which keeps its dots from being replaced.
std::string ModuleToFile(const std::string& name) {
  if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lua") == 0) return name;
  std::string f = name;
  for (auto& c : f)
    if (c == '.') c = '/';
  return f + ".lua";
}

}  // namespace

// package.loaders[2]: Lua files through the file source.
int detail::FileLoader(lua_State* L) {
  bool bad_chunk = false;
  const int n = Guarded(L, [&] {
    const char* name = lua_tostring(L, 1);
    if (!name) ThrowType(L, 1, "string");
    const std::string file = ModuleToFile(name);
    std::optional<LuaBytes> bytes;
    if (LuaFileSource* src = LuaFileSource::Instance()) {
      // Must come before ReadFile, which reaches the script hook through this pointer.
      src->vm = LuaVm::From(L);
      bytes = src->ReadFile(file);
    }
    if (!bytes) {
      // Not an error: Lua's require collects such strings from its loaders and goes on to the next
      // one.
      lua_pushfstring(L, "\n\tno file '%s' in the Lua file source", file.c_str());
      return 1;
    }
    // The "@" prefix makes Lua treat the chunk name as a file name in messages and tracebacks.
    const std::string chunk = "@" + file;
    bad_chunk = luaL_loadbuffer(L, reinterpret_cast<const char*>(bytes->data.data()), bytes->data.size(),
                                chunk.c_str()) != 0;
    return 1;
  });
  // A syntax error is raised once the host's copies of the file are gone.
  if (bad_chunk) return lua_error(L);
  return n;
}

// --- file source -------------------------------------------------------------------------------

namespace {
LuaFileSource*& InstanceSlot() {
  static LuaFileSource* s = nullptr;
  return s;
}
}  // namespace

LuaFileSource::LuaFileSource() { InstanceSlot() = this; }
LuaFileSource::~LuaFileSource() {
  // A newer source may have taken the slot, and destroying the older one must not clear it.
  if (InstanceSlot() == this) InstanceSlot() = nullptr;
}
LuaFileSource* LuaFileSource::Instance() { return InstanceSlot(); }
void LuaFileSource::SetInstance(LuaFileSource* s) { InstanceSlot() = s; }

void LuaFileSource::NotifyLoaded(const std::string& file_name) {
  if (vm && vm->IsOpen()) vm->CallFunction("_G._vLualoadedFinish", {Value(file_name)});
}

std::optional<std::string> LuaFileSource::FindFile(const std::string& file_name) const {
  std::string name = file_name;
  // Only the extension is completed here; dots in the name stay, so "a.b" is looked up as
  // "a.b.lua".
  if (name.size() < 4 || name.compare(name.size() - 4, 4, ".lua") != 0) name += ".lua";
  for (auto& dir : searchPaths) {
    std::string path = dir;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    std::ifstream f(path, std::ios::binary);
    if (f) return path;
  }
  return std::nullopt;
}

std::optional<LuaBytes> LuaFileSource::ReadFile(const std::string& file_name) {
  NotifyLoaded(file_name);
  auto path = FindFile(file_name);
  if (!path) return std::nullopt;
  std::ifstream f(*path, std::ios::binary);
  std::vector<uint8_t> data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  return LuaBytes(std::move(data));
}

std::string LuaFileSource::FindFileError(const std::string& file_name) {
  return "cannot open " + file_name;
}

}  // namespace engine::lua
