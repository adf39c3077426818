/*
 * Registers the second group of script bindings: platform, conversion, form post and cipher
 * members added to the class "Util", and the classes "CryptoPrefs" and "Encryption". The lambdas
 * adapt script values to C++ arguments and forward them. Small helpers hold the shared rules:
 * OptText and OrNil translate between nil and an absent text, HeaderTable reads a Lua table, and
 * PushPost returns a request handle or nil. RegisterUtilServicesLua reopens a class that
 * RegisterUtilFilesLua declares, so that one has to run first.
 */
#include "framework/util/util_services_lua.h"

#include <algorithm>

#include "engine/lua/bind.h"
#include "framework/util/crypto_prefs.h"
#include "framework/util/encryption.h"
#include "framework/util/util_convert.h"
#include "framework/util/util_device.h"
#include "framework/util/util_android.h"
#include "framework/util/util_lua.h"
#include "framework/util/util_native.h"
#include "framework/util/util_post.h"
#include "framework/util/xxtea.h"

namespace framework {

using engine::lua::LuaBytes;
using engine::lua::LuaCallback;
using engine::lua::Static;
using engine::lua::Value;

namespace {

// A text argument that scripts may pass as nil.
std::optional<std::string> OptText(const Value& v) {
  // Text and byte buffers are both accepted and copied into a string. Only nil counts as absent; a
  // value of another type, such as a table, raises an error instead of being turned into text.
  if (auto* s = v.get_if<std::string>()) return *s;
  if (auto* b = v.get_if<LuaBytes>()) return std::string(b->view());
  if (v.is_nil()) return std::nullopt;
  throw std::invalid_argument("string expected");
}

// Only an absent result becomes nil; an empty text stays a text, so scripts can tell the two
// apart.
Value OrNil(std::optional<std::string> s) { return s ? Value(std::move(*s)) : Value(); }

// A header table argument (nil: none), sorted by name since a Lua table has no order of its own.
Util::PostHeaders HeaderTable(engine::lua::ManualCall& c, int pos) {
  lua_State* L = c.L;
  Util::PostHeaders out;
  // A header argument that is nil or left out means no headers, while any other value that is not
  // a table is reported as a type error at this position.
  if (lua_isnoneornil(L, pos)) return out;
  if (!lua_istable(L, pos)) c.TypeError(pos, "table");
  // lua_next takes the previous key from the stack, and nil asks for the first pair.
  lua_pushnil(L);
  while (lua_next(L, pos)) {
    // Number 1 and text "1" are separate keys in a Lua table but can give the same text here.
    // PostHttp then finds the name twice and raises an error.
    std::string k = c.Vtext(-2);  // keys and values in their text form
    std::string v = c.Vtext(-1);
    out.emplace_back(std::move(k), std::move(v));
    // Pops the value only. The key has to stay on top, because lua_next uses it to find the next
    // pair; when none is left it pops the key and pushes nothing, so the stack ends as it began.
    lua_pop(L, 1);
  }
  // Pairs compare by name first and then by value, so the same table gives the same order on every
  // call.
  std::sort(out.begin(), out.end());
  return out;
}

// The handle is the engine module's URL fetch class.
void PushPost(engine::lua::ManualCall& c, std::shared_ptr<engine::web::HttpRequest> r) {
  // PostHttp and UploadPost return null when there is no form, and the script then sees nil
  // instead of a handle.
  if (r)
    engine::lua::Traits<std::shared_ptr<engine::web::HttpRequest>>::Push(c.L, r);
  else
    lua_pushnil(c.L);
  // Both branches push exactly one value, so the count is the same for a handle and for nil.
  c.ret = 1;
}

}  // namespace

// Some lambdas do more than forward. The two-argument Base64 calls take (e, s) from scripts and
// pass (s, e) on, so keep that swap when editing them. GetMacAddress and IsNullOrEmpty go through
// OptText, so nil reaches the Util function as an absent value and not as an error.
void RegisterUtilServicesLua(engine::lua::Registry& r) {
  r.Reopen<UtilClass>()
      .Ctor<>()
      // Platform and device.
      .Method("GetPlatform", Static([] { return Util::GetPlatform(); }))
      .Method("IsAndroid", Static([] { return Util::IsAndroid(); }))
      .Method("IsIOS", Static([] { return Util::IsIOS(); }))
      .Method("IsWindows", Static([] { return Util::IsWindows(); }))
      .Method("IsOSX", Static([] { return Util::IsOSX(); }))
      .Method("CheckEnvironment", Static([] { return Util::CheckEnvironment(); }))
      .StaticProperty("NetAvailable", [] { return Util::NetAvailable(); })
      .StaticProperty("IsWifi", [] { return Util::IsWifi(); })
      .Method("SetQuality", Static([](int level) { Util::SetQuality(level); }))
      .Method("MakeDeviceUniqueId", Static([] { return Util::MakeDeviceUniqueId(); }))
      .Method("GetGuid", Static([] { return Util::GetGuid(); }))
      .Overloads("GetMacAddress", Static([] { return Util::GetMacAddress(); }),
                 Static([](const Value& uuid) { return Util::GetMacAddress(OptText(uuid)); }))
      .Method("AndroidGetUtdid", Static([] { return Util::AndroidGetUtdid(); }))
      .Method("GetAndroidMacAddress", Static([] { return Util::GetAndroidMacAddress(); }))
      .Method("CheckPackageName", Static([](const std::string& p) { return Util::CheckPackageName(p); }))
      .Method("CheckInstallNewPackage", Static([](const std::string& p) { return Util::CheckInstallNewPackage(p); }))
      .Method("JumpOtherApk", Static([](const std::string& p) { Util::JumpOtherApk(p); }))
      .Method("RerorarInit",
              Static([](const std::string& k, const std::string& u) { return Util::RerorarInit(k, u); }))
      .Method("RerorarGetServerIPAndPort",
              Static([](const std::string& ip, int port) { return Util::RerorarGetServerIPAndPort(ip, port); }))
      // Numbers, time and texts.
      .Method("Int", Static([](const Value& o) { return Util::Int(o); }))
      .Method("Float", Static([](const Value& o) { return Util::Float(o); }))
      .Method("Long", Static([](const Value& o) { return Util::Long(o); }))
      // Scripts always get the real form: any Lua number qualifies for it.
      .Method("Random", Static([](double min, double max) {
                // Script numbers are doubles and lose precision in the cast: 16777217 arrives as
                // 16777216.
                return Util::Random(static_cast<float>(min), static_cast<float>(max));
              }))
      .Method("Uid", Static([](const std::string& uid) { return Util::Uid(uid); }))
      .Method("GetTime", Static([] { return Util::GetTime(); }))
      .Method("IsNullOrEmpty", Static([](const Value& s) { return Util::IsNullOrEmpty(OptText(s)); }))
      .Method("GetMd5", Static([](const std::string& s) { return Util::GetMd5(s); }))
      .Overloads("Base64Encode", Static([](const std::string& s) { return Util::Base64Encode(s); }),
                 Static([](const std::string& e, const std::string& s) { return Util::Base64Encode(s, e); }))
      .Overloads("Base64Decode", Static([](const std::string& s) { return Util::Base64Decode(s); }),
                 Static([](const std::string& e, const std::string& s) { return Util::Base64Decode(s, e); }))
      .Method("toUnicode", Static([](const std::string& s) { return Util::toUnicode(s); }))
      .Method("GetNickToUnicode", Static([](const std::string& s) { return Util::GetNickToUnicode(s); }))
      .Method("SpliceWxInfo", Static([](const std::string& id) { return Util::SpliceWxInfo(id); }))
      .Method("SaveToPrefs", Static([](const std::string& k, const std::string& d) { Util::SaveToPrefs(k, d); }))
      .Method("GetFromPrefs", Static([](const std::string& k) { return Util::GetFromPrefs(k); }))
      // Form posts.
      .Manual("PostHttp",
              [](engine::lua::ManualCall& c) {
                // Script arguments are 1 the address, 2 the form and 3 the headers. The header
                // table is read before the others, so a wrong type there is reported first, before
                // any request exists.
                Util::PostHeaders hash = HeaderTable(c, 3);
                auto* form = engine::lua::Traits<engine::web::WebForm*>::Get(c.L, 2);
                // A repeated header name raises inside PostHttp, before the request is created. On
                // success the request has already been handed to the driver when the script
                // receives the handle, so the script has nothing left to start.
                PushPost(c, Util::PostHttp(c.Vstring(1), form, hash));
              },
              true)
      .Manual("UploadPost",
              [](engine::lua::ManualCall& c) {
                // Takes no header argument; UploadPost passes an empty list, so the content type
                // of the form itself is used.
                auto* form = engine::lua::Traits<engine::web::WebForm*>::Get(c.L, 2);
                PushPost(c, Util::UploadPost(c.Vstring(1), form));
              },
              true)
      // Enciphered files and texts.
      .Method("LoadFileByXXTea", Static([](const std::string& p) { return XXTeaFile::LoadFileByXXTea(p); }))
      .Method("SaveFileByXXTea",
              Static([](const std::string& p, const std::string& c) { XXTeaFile::SaveFileByXXTea(p, c); }))
      .Method("AesEncrypt", Static([](const Value& s, const Value& k) {
                // A nil text or key is passed on as an empty text, so AesEncrypt cannot tell the
                // two apart. An absent result goes back as nil, and scripts should test for that
                // before using it. The two members below follow the same rule.
                return OrNil(Util::AesEncrypt(OptText(s).value_or(""), OptText(k).value_or("")));
              }))
      .Method("ToHexStrFromByte", Static([](const Value& s, const Value& k) {
                return OrNil(Util::ToHexStrFromByte(OptText(s).value_or(""), OptText(k).value_or("")));
              }))
      .Method("AesDecrypt", Static([](const Value& s, const Value& k) {
                return OrNil(Util::AesDecrypt(OptText(s).value_or(""), OptText(k).value_or("")));
              }));
}

// The getters are overloaded by argument count: with one argument CryptoPrefs applies its own
// fallback, with two the script's second argument is handed over as the default. Float values pass
// through a C++ float, so a script number such as 0.1 comes back with float precision only.
void RegisterCryptoPrefsLua(engine::lua::Registry& r) {
  r.Class<CryptoPrefs>("CryptoPrefs")
      .Ctor<>()
      .Method("SetString", Static([](const std::string& k, const std::string& v) { CryptoPrefs::SetString(k, v); }))
      .Overloads("GetString", Static([](const std::string& k) { return CryptoPrefs::GetString(k); }),
                 Static([](const std::string& k, const std::string& d) { return CryptoPrefs::GetString(k, d); }))
      .Method("SetInt", Static([](const std::string& k, int v) { CryptoPrefs::SetInt(k, v); }))
      .Overloads("GetInt", Static([](const std::string& k) { return CryptoPrefs::GetInt(k); }),
                 Static([](const std::string& k, int d) { return CryptoPrefs::GetInt(k, d); }))
      .Method("SetFloat", Static([](const std::string& k, float v) { CryptoPrefs::SetFloat(k, v); }))
      .Overloads("GetFloat", Static([](const std::string& k) { return CryptoPrefs::GetFloat(k); }),
                 Static([](const std::string& k, float d) { return CryptoPrefs::GetFloat(k, d); }))
      .Method("HasKey", Static([](const std::string& k) { return CryptoPrefs::HasKey(k); }))
      .Method("DeleteKey", Static([](const std::string& k) { CryptoPrefs::DeleteKey(k); }))
      .Method("DeleteAll", Static([] { CryptoPrefs::DeleteAll(); }))
      .Method("Save", Static([] { CryptoPrefs::Save(); }));
}

// The two calls that take a callback pass it on and return nothing to the script directly, whereas
// DoDecryption and DecryptStringFromBytes_Aes return their result.
void RegisterEncryptionLua(engine::lua::Registry& r) {
  r.Class<Encryption>("Encryption")
      .Ctor<>()
      .Method("AESDecryption",
              Static([](const std::string& d, const LuaCallback& cb) { Encryption::AESDecryption(d, cb); }))
      .Method("AESDecryptionByKey", Static([](const std::string& k, const std::string& s, const LuaCallback& cb) {
                Encryption::AESDecryptionByKey(k, s, cb);
              }))
      .Method("DoDecryption",
              Static([](const std::string& k, const std::string& s) { return Encryption::DoDecryption(k, s); }))
      .Method("DecryptStringFromBytes_Aes", Static([](const LuaBytes& c, const LuaBytes& k, const LuaBytes& iv) {
                // All three arguments travel as raw byte vectors and not as text, so zero bytes
                // inside them are kept.
                return Encryption::DecryptStringFromBytes_Aes(c.data, k.data, iv.data);
              }));
  // AES has no script binding of its own: scripts reach it through Cs.
  engine::lua::Registry meta_only(nullptr);
  // This second registry is built on nullptr instead of a Lua state, and AES is declared on it and
  // not on `r`, so `r` gains no AES entry. Using the module path of `r` puts AES under the same
  // module as Encryption.
  meta_only.BeginModule(r.ModulePath());
  // The first argument selects the overload: text goes to the Text functions and returns text,
  // while a byte buffer goes to the byte functions and comes back wrapped as a byte buffer. The
  // key is text in both cases.
  meta_only.Class<AES>("AES")
      .Overloads("AESEncrypt",
                 Static([](const std::string& t, const std::string& k) { return AES::AESEncryptText(t, k); }),
                 Static([](const LuaBytes& b, const std::string& k) { return LuaBytes(AES::AESEncrypt(b.data, k)); }))
      .Overloads("AESDecrypt",
                 Static([](const std::string& t, const std::string& k) { return AES::AESDecryptText(t, k); }),
                 Static([](const LuaBytes& b, const std::string& k) { return LuaBytes(AES::AESDecrypt(b.data, k)); }))
      .Method("AESFileEncrypt", Static([](const std::string& p, const std::string& k) { AES::AESFileEncrypt(p, k); }))
      .Method("AESFileDecrypt", Static([](const std::string& p, const std::string& k) { AES::AESFileDecrypt(p, k); }))
      .Method("AESFileByteDecrypt", Static([](const std::string& p, const std::string& k) -> Value {
                // As with ReadBytes, an absent result becomes nil and not an empty buffer.
                auto b = AES::AESFileByteDecrypt(p, k);
                return b ? Value(LuaBytes(std::move(*b))) : Value();
              }));
  // Closes the module opened above; the two calls have to stay paired around the class
  // declaration.
  meta_only.EndModule();
}

}  // namespace framework
