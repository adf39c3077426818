/*
 * Exposes ZipHelper to Lua by wrapping its functions in lambdas that adapt the arguments: optional
 * values, numbers and callbacks. Calls go straight to ZipHelper, static or on an instance; the
 * file table is built by hand on the Lua stack.
 */
#include "framework/zip/zip_lua.h"

#include "engine/core/lua/core_lua.h"
#include "engine/lua/bind.h"
#include "framework/zip/zip_helper.h"

namespace framework {

using engine::lua::LuaCallback;
using engine::lua::Static;
using engine::lua::Value;

// Default arguments do not carry over to a binding, so the optional level and password appear as
// separate overloads, each with its own argument count.
void RegisterZipHelperLua(engine::lua::Registry& r) {
  using Z = ZipHelper;
  r.Class<Z>("ZipHelper")
      .Base<engine::Behaviour>()
      .With(engine::core_lua::AsComponent<Z>())
      .Method("Create", Static([] { return Z::Create(); }))
      .Overloads("ZipDir", Static([](const std::string& f, const std::string& t) { Z::ZipDir(f, t); }),
                 Static([](const std::string& f, const std::string& t, int level) { Z::ZipDir(f, t, level); }))
      .Overloads("ZipFile",
                 Static([](const std::string& target, const std::string& folder, const Value& types) {
                   // Taking a Value lets a script pass nil here: whatever holds no string means no
                   // filter, so all regular files are packed.
                   auto* s = types.get_if<std::string>();
                   Z::ZipFile(target, folder, s ? std::optional<std::string>(*s) : std::nullopt);
                 }),
                 [](Z& z, const std::string& s, const std::string& t) { z.ZipFile(s, t); },
                 [](Z& z, const std::string& s, const std::string& t, int level) { z.ZipFile(s, t, level); })
      .Overloads("ZipDirTree",
                 Static([](const std::string& f, const std::string& t, const std::string& split) {
                   Z::ZipDirTree(f, t, split);
                 }),
                 Static([](const std::string& f, const std::string& t, const std::string& split, int level) {
                   Z::ZipDirTree(f, t, split, level);
                 }))
      .Manual("GetAllFies",
              [](engine::lua::ManualCall& c) {
                const Z::FileTable files = Z::GetAllFies(engine::lua::Traits<std::string>::Get(c.L, 1));
                // Reserves room for the files in the hash part, since the keys are paths and not
                // array positions.
                lua_createtable(c.L, 0, static_cast<int>(files.size()));
                for (const auto& [path, time] : files) {
                  lua_pushlstring(c.L, path.data(), path.size());
                  lua_pushnumber(c.L, static_cast<lua_Number>(time));
                  // The stack holds the table, the key and the value, so the table is at -3;
                  // lua_rawset pops the other two and leaves it on top for the next round.
                  lua_rawset(c.L, -3);
                }
                // The table left on top is the one result.
                c.ret = 1;
              },
              true)
      .Method("UnZip", Static([](const std::string& a, const std::string& d) { Z::UnZip(a, d); }))
      .Overloads("ZipManyFilesOrDictorys",
                 [](Z& z, const std::vector<std::string>& paths, const std::string& t) {
                   return z.ZipManyFilesOrDictorys(paths, t);
                 },
                 [](Z& z, const std::vector<std::string>& paths, const std::string& t, const std::string& pw) {
                   return z.ZipManyFilesOrDictorys(paths, t, pw);
                 })
      .Method("AddUnzip", [](Z& z, const std::string& f, const std::string& out, double count) {
        // Converting a negative double to an unsigned type is undefined, so negative counts and
        // NaN become 0. Fractions are cut: 3.7 gives 3.
        z.AddUnzip(f, out, count > 0 ? static_cast<uint32_t>(count) : 0);
      })
      .Method("DoUnzip", [](Z& z, const LuaCallback& onProgress) {
        // The callback is captured by value because Update calls it in later frames, after this
        // call has returned. An empty callback is skipped, and extraction runs without reports.
        z.DoUnzip([onProgress](float cur, float total) {
          if (onProgress) onProgress.Call(static_cast<double>(cur), static_cast<double>(total));
        });
      })
      .Method("OnDispose", &Z::OnDispose);
}

}  // namespace framework
