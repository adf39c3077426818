/*
 * Binds Util's path, file, folder and log functions to the script class "Util". Most entries are
 * thin lambdas that convert arguments and results and leave the work to the Util function of the
 * same name. LoadFilesMap is the exception: it builds its result table by hand on the Lua stack.
 * RegisterUtilServicesLua later reopens the same class to add the remaining members.
 */
#include "framework/util/util_lua.h"

#include "engine/lua/bind.h"
#include "framework/core/notification.h"
#include "framework/util/util.h"
#include "framework/util/util_log.h"

namespace framework {

using engine::lua::LuaBytes;
using engine::lua::Value;

namespace {
// Returns a copy, so the buffer that came from the script stays unchanged.
std::vector<uint8_t> Bytes(const LuaBytes& b) { return b.data; }
// Log texts: a nil from scripts is passed on as its text form.
std::string LogText(const Value& v) { return ValueText(v); }
}  // namespace

// The two data folder properties are getters, so each read works out the path afresh. Lengths go
// out as double, which holds whole numbers exactly up to 2^53 bytes.
void RegisterUtilFilesLua(engine::lua::Registry& r) {
  r.Class<UtilClass>("Util")
      .StaticProperty("DataPath", [] { return Util::DataPath(); })
      .StaticProperty("UpdateDataPath", [] { return Util::UpdateDataPath(); })
      .Method("AppContentPath", [] { return Util::AppContentPath(); })
      .Method("GetRelativePath", [] { return Util::GetRelativePath(); })
      .Method("HasFile", [](const std::string& p) { return Util::HasFile(p); })
      .Method("ReadBytes",
              [](const std::string& p) -> Value {
                // No result becomes nil, which a script can tell apart from an empty byte buffer.
                auto b = Util::ReadBytes(p);
                return b ? Value(LuaBytes(std::move(*b))) : Value();
              })
      .Method("GetFileBytes", [](const std::string& p) { return LuaBytes(Util::GetFileBytes(p)); })
      .Method("ReadFile", [](const std::string& p) { return Util::ReadFile(p); })
      .Method("GetFileText", [](const std::string& p) { return Util::GetFileText(p); })
      .Method("WriteFile", [](const std::string& p, const std::string& c) { Util::WriteFile(p, c); })
      .Method("WriteBytes", [](const std::string& p, const LuaBytes& c) { Util::WriteBytes(p, Bytes(c)); })
      .Method("WriteFileStream",
              [](const std::string& p, const LuaBytes& c) { Util::WriteFileStream(p, Bytes(c)); })
      .Method("RemoveFile", [](const std::string& p) { Util::RemoveFile(p); })
      .Method("RenameFile", [](const std::string& a, const std::string& b) { return Util::RenameFile(a, b); })
      .Method("FileLength", [](const std::string& p) { return static_cast<double>(Util::FileLength(p)); })
      .Method("GetFileNameFormPath", [](const std::string& p) { return Util::GetFileNameFormPath(p); })
      .Method("GetFileMD5", [](const std::string& p) { return Util::GetFileMD5(p); })
      .Manual("LoadFilesMap",
              [](engine::lua::ManualCall& c) {
                // Argument 1 is the list of text lines that LoadFilesMap splits into fields.
                auto lines = engine::lua::Traits<std::vector<std::string>>::Get(c.L, 1);
                Util::FilesMap map = Util::LoadFilesMap(lines);
                // Indexed by path; each entry is the pair {Key = field 2, Value = field 3}.
                lua_createtable(c.L, 0, static_cast<int>(map.size()));
                for (const auto& [path, pair] : map) {
                  // The path is pushed first and stays below the entry table, because lua_rawset
                  // expects the key under the value. Passing explicit lengths keeps text with
                  // embedded zero bytes whole.
                  lua_pushlstring(c.L, path.data(), path.size());
                  lua_createtable(c.L, 0, 2);
                  lua_pushlstring(c.L, pair.first.data(), pair.first.size());
                  // Index -2 is the entry table, just below the text on top; lua_setfield pops
                  // that text, so the next field finds the same layout.
                  lua_setfield(c.L, -2, "Key");
                  lua_pushlstring(c.L, pair.second.data(), pair.second.size());
                  lua_setfield(c.L, -2, "Value");
                  // The stack now holds result table, path, entry from bottom to top, so -3 is the
                  // result table. The call pops path and entry, which leaves the stack level for
                  // the next round.
                  lua_rawset(c.L, -3);
                }
                // Tells the binding that one value, the finished table on top of the stack, is the
                // result.
                c.ret = 1;
              },
              true)
      .Method("CreateDirectory", [](const std::string& p) { Util::CreateDirectory(p); })
      .Method("HasDirectory", [](const std::string& p) { return Util::HasDirectory(p); })
      .Method("DeleteDirectory", [](const std::string& p) { Util::DeleteDirectory(p); })
      .Method("ClearDirectory", [](const std::string& p) { Util::ClearDirectory(p); })
      .Method("GetDirectoryLength",
              [](const std::string& p) { return static_cast<double>(Util::GetDirectoryLength(p)); })
      .Method("GetDirectorySize", [](const std::string& p) { return Util::GetDirectorySize(p); })
      .Method("CopyFiles", [](const std::string& s, const std::string& t) { Util::CopyFiles(s, t); })
      .Method("CheckRuntimeFile", [] { return Util::CheckRuntimeFile(); })
      .Method("GetZipVersionNum", [] { return Util::GetZipVersionNum(); })
      .Method("Log", [](const Value& v) { Util::Log(LogText(v)); })
      .Method("LogWarning", [](const Value& v) { Util::LogWarning(LogText(v)); })
      .Method("LogError", [](const Value& v) { Util::LogError(LogText(v)); })
      .Method("WriteLogByName", [](const std::string& n) { Util::WriteLogByName(n); });
}

}  // namespace framework
