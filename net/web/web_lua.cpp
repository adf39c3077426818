// Script faces of the web requests. Members keep the names the scripts use.
#include "net/web/web_lua.h"

#include <algorithm>
#include <stdexcept>

#include "engine/lua/bind.h"
#include "engine/res/assets.h"
#include "engine/res/bundle.h"
#include "net/web/web_http.h"
#include "net/web/web_partial.h"
#include "net/web/web_services.h"
#include "net/web/www_request.h"
#include "net/web/download_file.h"

namespace net::web {

namespace lua = engine::lua;
using lua::LuaBytes;
using lua::ManualCall;

namespace {

// Holds the one services instance that the script faces share. It is built on the first call, so
// no static initialisation order matters, and it stays empty until SetWebServices fills it; Web()
// is the accessor that checks for that.
std::shared_ptr<WebServices>& Slot() {
  static std::shared_ptr<WebServices> s;
  return s;
}

// A header table argument: nil, or a Lua table of name -> value. A Lua table has no order of
// its own, so the entries are applied sorted by name.
std::optional<HeaderTable> Headers(ManualCall& c, int pos) {
  lua_State* L = c.L;
  // An absent table gives nullopt while an empty table gives an empty list, so callers can hand on
  // a null pointer for the first. The index must count from the bottom of the stack, because the
  // pushes below would shift a negative one.
  if (lua_isnoneornil(L, pos)) return std::nullopt;
  if (!lua_istable(L, pos)) c.TypeError(pos, "table");
  HeaderTable t;
  // A nil key starts the traversal: lua_next takes the key on top of the stack and pushes the
  // following key with its value, or pushes nothing at the end.
  lua_pushnil(L);
  while (lua_next(L, pos)) {
    auto text = [&](int i) -> std::optional<std::string> {
      if (lua_isnil(L, i)) return std::nullopt;
      return c.Vtext(i);
    };
    auto k = text(-2);
    auto v = text(-1);
    t.emplace_back(k, v);
    // Drops the value and leaves the key, which the next lua_next call needs to find its place.
    lua_pop(L, 1);
  }
  // Pairs compare by name first and by value second, so the same table gives the same order on
  // each call whatever order Lua walked it in.
  std::sort(t.begin(), t.end());
  return t;
}

// Leaves the request on the Lua stack and sets c.ret to 1, the count of results the script call
// hands back.
void PushWeb(ManualCall& c, std::shared_ptr<WebHttp> w) {
  lua::Traits<std::shared_ptr<WebHttp>>::Push(c.L, w);
  c.ret = 1;
}

// A header table as name/value texts, entries without a name or value left out.
WWWRequest::Headers PlainHeaders(ManualCall& c, int pos) {
  WWWRequest::Headers out;
  // A nil argument skips the loop and comes out as an empty list, so here absent and empty headers
  // look the same. The entries keep the sorted order Headers gave them.
  if (auto t = Headers(c, pos))
    for (auto& [k, v] : *t)
      if (k && v) out.emplace_back(*k, *v);
  return out;
}

// Starts a download whose callbacks are Lua functions. Each closure captures its function by
// value, so it does not depend on this call's arguments once the function returns. Progress gets a
// fraction and two byte counts; each fragment goes through LuaBytes and reaches the script as a
// string.
std::shared_ptr<WWWRequest> StreamedDownload(const std::string& url, lua::LuaCallback progress,
                                             lua::LuaCallback fragment, int64_t offset, const std::string& host) {
  return WWWRequest::Download(
      Web().driver, url,
      [progress](float f, int32_t got, int32_t total) { lua::Invoke<void>(progress, f, got, total); },
      [fragment](const WWWRequest::Bytes& b) { lua::Invoke<void>(fragment, LuaBytes(b)); }, offset, host);
}

// The upload counterpart of StreamedDownload: the file is named by path, and there is a progress
// callback but no fragment one.
std::shared_ptr<WWWRequest> ScriptUpload(const std::string& url, const std::string& path, lua::LuaCallback progress,
                                         const std::string& host) {
  return WWWRequest::Upload(
      Web().driver, url, path,
      [progress](float f, int32_t sent, int32_t total) { lua::Invoke<void>(progress, f, sent, total); }, host);
}

// A progress function argument, or none for nil.
WWWRequest::Progress ScriptProgress(ManualCall& c, int pos) {
  if (lua_isnoneornil(c.L, pos)) return nullptr;
  // The Lua function is fetched in the capture, while the script's call is still running. Fetching
  // it inside the body would use c and its stack position after that call had ended.
  return [f = c.Vfunction(pos)](float p, int32_t done, int32_t total) { lua::Invoke<void>(f, p, done, total); };
}

void PushWWW(ManualCall& c, std::shared_ptr<WWWRequest> w) {
  lua::Traits<std::shared_ptr<WWWRequest>>::Push(c.L, w);
  c.ret = 1;
}

}  // namespace

void RegisterWWWRequestLua(lua::Registry& r) {
  using Bytes = WWWRequest::Bytes;
  r.Class<WWWRequest>("WWWRequest")
      // The forms differ in their second argument: a connect time-out (number) or the path of a
      // file to upload (text).
      .Manual("New",
              [](ManualCall& c) {
                const std::string url = c.Vstring(1);
                const int n = c.ArgsCount();
                // Tests the exact type because lua_isstring also accepts numbers: with it,
                // New(url, 30) would take the time-out for a file path.
                if (n >= 2 && lua_type(c.L, 2) == LUA_TSTRING)
                  return PushWWW(c, std::make_shared<WWWRequest>(Web().driver, url, WWWRequest::UploadFile{c.Vstring(2)},
                                                                 PlainHeaders(c, 3), ScriptProgress(c, 4)));
                const int timeout = n >= 2 ? c.Vint(2) : 30;
                // Up to three arguments use the short constructor. A missing third one is fine,
                // since PlainHeaders reads an absent position as no headers.
                if (n <= 3) return PushWWW(c, std::make_shared<WWWRequest>(Web().driver, url, timeout, PlainHeaders(c, 3)));
                std::optional<Bytes> body;
                // Nil leaves the body unset, whereas an empty string gives a body that is present
                // with zero bytes.
                if (!lua_isnoneornil(c.L, 4)) body = lua::Traits<LuaBytes>::Get(c.L, 4).data;
                WWWRequest::Fragment fragment;
                // Positions past the last argument read as none, so a call with four arguments
                // passes through these checks without counting them again.
                if (!lua_isnoneornil(c.L, 7))
                  fragment = [f = c.Vfunction(7)](const Bytes& b) { lua::Invoke<void>(f, LuaBytes(b)); };
                const int64_t offset = lua_isnoneornil(c.L, 8) ? 0 : lua::Traits<int64_t>::Get(c.L, 8);
                // The long form takes url, time-out, headers, body, method, progress, fragment and
                // offset. For example, New(url, 30, nil, nil, nil, nil, f, 1024) sends a GET
                // without a body, hands fragments to f and passes offset 1024.
                PushWWW(c, std::make_shared<WWWRequest>(Web().driver, url, timeout, PlainHeaders(c, 3), std::move(body),
                                                        lua_isnoneornil(c.L, 5) ? "GET" : c.Vstring(5),
                                                        ScriptProgress(c, 6), std::move(fragment), offset));
              })
      // Lua strings carry both a host and body bytes: a string second argument is the host
      // when it is the last one, the body when a host follows it.
      .Manual("WWWSafe",
              [](ManualCall& c) {
                const std::string url = c.Vstring(1);
                const int n = c.ArgsCount();
                // A table in third place means the second argument is the host, which is merged
                // into the table as its Host entry. This test must come before the plain n >= 3
                // case, which would read the second argument as a body.
                if (n >= 3 && lua_istable(c.L, 3)) {
                  const std::string host = c.Vstring(2);
                  if (!host.empty()) {
                    lua_getfield(c.L, 3, "Host");
                    const bool has = !lua_isnil(c.L, -1);
                    lua_pop(c.L, 1);
                    // Thrown before the table is changed. Because the entry added below stays in
                    // the script's table, passing that same table again with a non-empty host ends
                    // here too. The lookup is for the exact spelling "Host".
                    if (has) throw std::runtime_error("An item with the same key has already been added. Key: Host");
                    lua_pushlstring(c.L, host.data(), host.size());
                    lua_setfield(c.L, 3, "Host");  // the scripts' table takes the entry, as they expect
                  }
                  // The host parameter stays empty because the name already travels among the
                  // headers, read back from the table just extended.
                  return PushWWW(c, WWWRequest::WWWSafe(Web().driver, url, {}, PlainHeaders(c, 3)));
                }
                if (n >= 3) {
                  const auto b = lua::Traits<LuaBytes>::Get(c.L, 2);
                  // With WWWSafe(url, "a=1", "h") the body is the three bytes "a=1" and the host
                  // is "h"; with WWWSafe(url, "h") the last line below takes "h" as the host.
                  return PushWWW(c, WWWRequest::WWWSafe(Web().driver, url, c.Vstring(3), {}, Bytes(b.data)));
                }
                PushWWW(c, WWWRequest::WWWSafe(Web().driver, url, n >= 2 ? c.Vstring(2) : std::string()));
              })
      .Overloads("Download", lua::Static([](const std::string& url, lua::LuaCallback progress,
                                            lua::LuaCallback fragment, int64_t offset) {
                   // An empty host stands for none given, so both overloads share one
                   // implementation.
                   return StreamedDownload(url, progress, fragment, offset, {});
                 }),
                 lua::Static(&StreamedDownload))
      .Overloads("Upload", lua::Static([](const std::string& url, const std::string& path, lua::LuaCallback progress) {
                   return ScriptUpload(url, path, progress, {});
                 }),
                 lua::Static(&ScriptUpload))
      .Property("isDone", &WWWRequest::isDone)
      .Property("error", &WWWRequest::error)
      .Property("statusCode", &WWWRequest::statusCode)
      .Property("text", &WWWRequest::text)
      .Property("bytes",
                [](WWWRequest& w) -> std::optional<LuaBytes> {
                  auto b = w.bytes();
                  // No bytes becomes nil for the script, which can thus tell it from an empty
                  // string.
                  if (!b) return std::nullopt;
                  return LuaBytes(*b);
                })
      .Property("texture", &WWWRequest::texture)
      .Property("url", [](WWWRequest& w) { return w.url(); })
      .Property("progress", &WWWRequest::progress)
      .Property("downloaded", &WWWRequest::downloaded)
      .Property("downloadLength", &WWWRequest::downloadLength)
      .Property("uploaded", &WWWRequest::uploaded)
      .Property("uploadLength", &WWWRequest::uploadLength)
      .Method("Dispose", &WWWRequest::Dispose);
}

void RegisterDownloadFileLua(lua::Registry& r) {
  r.Class<DownloadFile>("DownloadFile")
      .Base<engine::Behaviour>()
      .Method("Create", lua::Static([] {
                WebServices& s = Web();
                // The folder callback is optional; without it the component is created with an
                // empty folder text.
                return DownloadFile::Create(s.driver, s.dataFolder ? s.dataFolder() : std::string());
              }))
      .Method("StartDownload",
              [](DownloadFile& d, const std::string& url, const std::string& savePath, lua::LuaCallback progress,
                 lua::LuaCallback finish) {
                // Wraps both Lua functions by value, so they remain usable for as long as the
                // component keeps the closures.
                return d.StartDownload(
                    url, savePath, [progress](float f) { lua::Invoke<void>(progress, f); },
                    [finish](const std::string& text) { lua::Invoke<void>(finish, text); });
              })
      .Method("StopDownload", &DownloadFile::StopDownload)
      .StaticProperty("downloadFile", [] { return DownloadFile::downloadFile; });
}

// Replaces whatever was installed before and drops this slot's share of it, so a reference
// obtained from Web() must not be kept across this call. Passing null uninstalls the services,
// after which Web() throws.
void SetWebServices(std::shared_ptr<WebServices> services) { Slot() = std::move(services); }

// Looks the services up afresh on each call. The bindings call it when a script runs them and not
// while registering, so the classes can be registered before the services are installed.
WebServices& Web() {
  if (!Slot()) throw std::runtime_error("web services not installed");
  return *Slot();
}

void RegisterWebFormLua(lua::Registry& r) {
  r.Class<engine::web::WebForm>("WebForm")
      .Ctor<>()
      .Method("AddField", &engine::web::WebForm::AddField)
      .Method("AddBinaryData", [](engine::web::WebForm& f, const std::string& name, const LuaBytes& b,
                                  std::optional<std::string> file, std::optional<std::string> mime) {
        // File name and MIME type are optional for scripts; a nil one is passed on as empty text.
        f.AddBinaryData(name, b.data, file.value_or(""), mime.value_or(""));
      });
}

void RegisterWebLua(lua::Registry& r) {
  r.Class<WebHttp>("WebHttp")
      .CtorWith([](const std::string& url) { return std::make_shared<WebHttp>(Web().driver, url); })
      .Property("url", &WebHttp::url, &WebHttp::set_url)
      .Property("method", &WebHttp::method, &WebHttp::set_method)
      .Property("timeout", &WebHttp::timeout, &WebHttp::set_timeout)
      .Property("uploadRaw",
                [](WebHttp& w) -> std::optional<LuaBytes> {
                  // Copies the body out as an optional, so a request without an upload reads as
                  // nil and not as an empty string.
                  auto b = w.uploadRaw();
                  if (!b) return std::nullopt;
                  return LuaBytes(*b);
                },
                [](WebHttp& w, const LuaBytes& b) { w.set_uploadRaw(b.data); })
      .Method("SetHandler", &WebHttp::SetHandler)
      .Method("SetRequestHeader", &WebHttp::SetRequestHeader)
      .Method("GetRequestHeader", &WebHttp::GetRequestHeader)
      .Method("GetResponseHeader", &WebHttp::GetResponseHeader)
      .Manual("GetResponseHeaders",
              [](ManualCall& c) {
                auto* w = c.Self<WebHttp>();
                // The table is made before the object is checked, so a call without a valid object
                // still returns a table, an empty one.
                lua_newtable(c.L);
                if (w)
                  for (const auto& [k, v] : w->GetResponseHeaders()) {
                    // The value is pushed with its length and may hold zero bytes; the name goes
                    // through c_str and would end at the first one.
                    lua_pushlstring(c.L, v.data(), v.size());
                    lua_setfield(c.L, -2, k.c_str());
                  }
                c.ret = 1;
              })
      .Manual("SendWebRequest",
              [](ManualCall& c) {
                auto* w = c.Self<WebHttp>();
                if (w) w->SendWebRequest();
                // Returns the very Lua value the method was called on, so calls can be chained
                // without making a second wrapper for the same request.
                lua_pushvalue(c.L, 1);
                c.ret = 1;
              })
      .Property("isDone", [](WebHttp& w) { return w.isDone(); })
      .Property("responseCode", &WebHttp::responseCode)
      .Property("error", &WebHttp::error)
      .Property("text", &WebHttp::text)
      .Property("data", [](WebHttp& w) { return LuaBytes(w.data()); })
      .Property("okData",
                [](WebHttp& w) -> std::optional<LuaBytes> {
                  if (!w.okData) return std::nullopt;
                  return LuaBytes(*w.okData);
                })
      .Property("okText", &WebHttp::okText)
      .Property("ContentLength", [](WebHttp& w) { return w.ContentLength; })
      .Property("texture", &WebHttp::texture)
      .Property("assetBundle", &WebHttp::assetBundle)
      .Property("audioClip", &WebHttp::audioClip)
      .Method("Dispose", &WebHttp::Dispose);

  r.Class<WebPartial>("WebPartial")
      .CtorWith([] {
        // Both settings are read once, at construction. Services installed later do not change a
        // WebPartial that already exists.
        WebServices& s = Web();
        return std::make_shared<WebPartial>(s.updateDataPath ? s.updateDataPath() : std::string(), s.extraCaFile);
      })
      .Field("SaveName", &WebPartial::SaveName)
      .Field("Url", &WebPartial::Url)
      .Property("EverySize", [](WebPartial& w) { return w.EverySize.load(); },
                [](WebPartial& w, int32_t v) { w.EverySize = v; })
      .Property("Timeout", [](WebPartial& w) { return w.Timeout.load(); },
                [](WebPartial& w, int32_t v) { w.Timeout = v; })
      .Property("ReadTimeout", [](WebPartial& w) { return w.ReadTimeout.load(); },
                [](WebPartial& w, int32_t v) { w.ReadTimeout = v; })
      .Property("From", &WebPartial::From, &WebPartial::set_From)
      .Property("To", &WebPartial::To)
      .Property("TailSize", &WebPartial::TailSize)
      .Property("Code", &WebPartial::Code)
      .Property("Error", &WebPartial::Error)
      .Property("FileName", &WebPartial::FileName)
      .Property("PathDirectory", &WebPartial::PathDirectory)
      .Property("Position", &WebPartial::Position)
      .Property("StreamName", &WebPartial::StreamName)
      .Overloads("Download", [](WebPartial& w) { w.Download(); }, [](WebPartial& w, int32_t t) { w.Download(t); })
      .Method("Dispose", &WebPartial::Dispose);

  r.Class<WebRequest>("WebRequest")
      .Method("GetUrl", lua::Static([](const std::string& url) { return WebRequest::GetUrl(url); }))
      .Manual("Get",
              [](ManualCall& c) {
                // The optional must stay alive in this scope, because the factory receives a
                // pointer into it. Nil headers turn into a null pointer, an empty table into a
                // pointer to an empty list.
                auto h = Headers(c, 2);
                PushWeb(c, WebRequest::Get(Web().driver, c.Vstring(1), h ? &*h : nullptr));
              })
      .Manual("Post",
              [](ManualCall& c) {
                auto* form = lua::Traits<engine::web::WebForm*>::Get(c.L, 2);
                auto h = Headers(c, 3);
                // A missing form is replaced by a fresh empty one, which lives until the full call
                // expression ends.
                PushWeb(c, WebRequest::Post(Web().driver, c.Vstring(1), form ? *form : engine::web::WebForm(),
                                            h ? &*h : nullptr));
              })
      .Manual("Put",
              [](ManualCall& c) {
                auto b = lua::Traits<LuaBytes>::Get(c.L, 2);
                auto h = Headers(c, 3);
                PushWeb(c, WebRequest::Put(Web().driver, c.Vstring(1), b.data, h ? &*h : nullptr));
              })
      .Method("Download", lua::Static([](WebPartial* w) {
                // Starts the worker without opening the work file, unlike the object's own
                // Download. If no file is open, HandleHead drops the reply and reports nothing, so
                // Download has to come first.
                if (w) w->SendChunk();
              }));
}

}  // namespace net::web
