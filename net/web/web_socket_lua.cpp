// Script faces of the second WebSocket client and of WebSocketDelegate, which makes such sockets
// with the program's ping settings and ties Lua functions to their events.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/lua/bind.h"
#include "engine/lua/delegate.h"
#include "net/web/web_lua.h"
#include "net/web/web_services.h"
#include "net/web/web_socket.h"

namespace net::web {

namespace lua = engine::lua;
using lua::LuaBytes;
using lua::LuaCallback;

namespace {

struct WebSocketDelegate {};

std::shared_ptr<WebSocket> Create(const std::string& url, bool pingOn, int32_t intervalMs, int32_t silenceMs) {
  WebServices& web = Web();
  auto ws = std::make_shared<WebSocket>(web.mainQueue, url, web.extraCaFile);  // a bad URL raises to the script
  ws->StartPingThread = pingOn;
  if (pingOn) {
    ws->PingFrequency = intervalMs;
    ws->CloseAfterNoMessage = silenceMs;
  }
  return ws;
}

std::shared_ptr<WebSocket> Self(WebSocket& s) { return s.shared_from_this(); }

// The text an error handler gets: "error!" without an error object, else its message, or its
// full form when the message is empty.
std::string ErrorText(const WebSocket::Error* e) { return !e ? "error!" : e->message.empty() ? e->full : e->message; }

using Ptr = std::shared_ptr<WebSocket>;
using OpenSig = void(Ptr);
using TextSig = void(Ptr, std::string);
using BytesSig = void(Ptr, LuaBytes);
using ClosedSig = void(Ptr, uint16_t, std::string);
using OpenFn = lua::Delegate<OpenSig>;
using TextFn = lua::Delegate<TextSig>;
using BytesFn = lua::Delegate<BytesSig>;
using ClosedFn = lua::Delegate<ClosedSig>;

// The client's event callback types, in the module's order: f(signature, name, names the type).
// One type per signature: the error texts share the message's, the fragments the binary's.
template <class F>
void ForEachEventType(F&& f) {
  f(std::type_identity<OpenSig>{}, "OnWebSocketOpen", true);
  f(std::type_identity<TextSig>{}, "OnWebSocketMessage", true);
  f(std::type_identity<BytesSig>{}, "OnWebSocketBinary", true);
  f(std::type_identity<ClosedSig>{}, "OnWebSocketClosed", true);
  f(std::type_identity<TextSig>{}, "OnWebSocketError", false);
  f(std::type_identity<TextSig>{}, "OnWebSocketErrorDescription", false);
  f(std::type_identity<BytesSig>{}, "OnWebSocketIncompleteFrame", false);
}

// The socket's event variables: one script callback per event, run after the handlers bound
// before the first variable was set. The client hands over whole messages only, so the
// incomplete-frame callback is kept but never called.
struct ScriptEvents {
  OpenFn open;
  TextFn message, error, errorDesc;
  BytesFn binary, incompleteFrame;
  ClosedFn closed;
};

ScriptEvents& EventsOf(WebSocket& w) {
  if (!w.scriptState) {
    auto e = std::make_shared<ScriptEvents>();
    ScriptEvents* p = e.get();  // owned by the socket, as the handlers are
    w.OnOpen.push_back([p](WebSocket& s) { p->open(Self(s)); });
    w.OnMessage.push_back([p](WebSocket& s, const std::string& t) { p->message(Self(s), t); });
    w.OnBinary.push_back([p](WebSocket& s, const WebSocket::Bytes& b) { p->binary(Self(s), LuaBytes(b)); });
    w.OnClosed.push_back([p](WebSocket& s, uint16_t code, const std::string& why) { p->closed(Self(s), code, why); });
    w.OnError.push_back([p](WebSocket& s, const WebSocket::Error* err) { p->error(Self(s), ErrorText(err)); });
    w.OnErrorDesc.push_back([p](WebSocket& s, const std::string& d) { p->errorDesc(Self(s), d); });
    w.scriptState = e;
  }
  return *static_cast<ScriptEvents*>(w.scriptState.get());
}

template <class D>
void EventVar(lua::ClassBuilder<WebSocket>& b, const char* name, D ScriptEvents::*slot) {
  b.Property(name, [slot](WebSocket& w) { return EventsOf(w).*slot; },
             [slot](WebSocket& w, D d) { EventsOf(w).*slot = std::move(d); });
}

}  // namespace

void RegisterWebSocketLua(lua::Registry& r) {
  {
    auto b = r.Class<WebSocket>("WebSocket");
    b.Method("Open", &WebSocket::Open)
        // Lua strings carry both, so text and bytes go through two names.
        .Method("Send", [](WebSocket& w, const std::string& t) { w.Send(t); })
        .Method("SendBytes", [](WebSocket& w, const LuaBytes& b) { w.Send(b.data); })
        .Overloads("Close", [](WebSocket& w) { w.Close(); },
                   [](WebSocket& w, int32_t code) { w.Close(static_cast<uint16_t>(code)); },
                   [](WebSocket& w, int32_t code, const std::string& reason) {
                     w.Close(static_cast<uint16_t>(code), reason);
                   })
        .Property("IsOpen", &WebSocket::IsOpen)
        .Property("Latency", &WebSocket::Latency)
        .Property("Url", [](WebSocket& w) { return w.Url(); })
        .Field("StartPingThread", &WebSocket::StartPingThread)
        .Field("PingFrequency", &WebSocket::PingFrequency)
        .Field("CloseAfterNoMessage", &WebSocket::CloseAfterNoMessage);
    EventVar(b, "OnOpen", &ScriptEvents::open);
    EventVar(b, "OnMessage", &ScriptEvents::message);
    EventVar(b, "OnBinary", &ScriptEvents::binary);
    EventVar(b, "OnClosed", &ScriptEvents::closed);
    EventVar(b, "OnError", &ScriptEvents::error);
    EventVar(b, "OnErrorDesc", &ScriptEvents::errorDesc);
    EventVar(b, "OnIncompleteFrame", &ScriptEvents::incompleteFrame);
  }
  ForEachEventType([&](auto sig, const char* name, bool names) {
    lua::DelegateCtor<typename decltype(sig)::type>(r, name, names);
  });
}

void RegisterWebSocketDelegateTypes(const char* module) {
  ForEachEventType([&](auto sig, const char* name, bool names) {
    if (names) lua::DelegateFactory::Register<typename decltype(sig)::type>(std::string(module) + "." + name);
  });
}

void RegisterWebSocketDelegateLua(lua::Registry& r) {
  r.Class<WebSocketDelegate>("WebSocketDelegate")
      .Ctor<>()
      .Overloads("CreateWebSocket", lua::Static([](const std::string& url) { return Create(url, true, 5000, 10000); }),
                 lua::Static(&Create))
      .Method("WebSocketOnOpenDelegate", lua::Static([](WebSocket* ws, LuaCallback f) {
                if (ws) ws->OnOpen.push_back([f](WebSocket& s) { lua::Invoke<void>(f, Self(s)); });
              }))
      .Method("WebSocketOnMessageDelegate", lua::Static([](WebSocket* ws, LuaCallback f) {
                if (ws)
                  ws->OnMessage.push_back([f](WebSocket& s, const std::string& t) { lua::Invoke<void>(f, Self(s), t); });
              }))
      .Method("WebSocketOnBinaryDelegate", lua::Static([](WebSocket* ws, LuaCallback f) {
                if (ws)
                  ws->OnBinary.push_back(
                      [f](WebSocket& s, const WebSocket::Bytes& b) { lua::Invoke<void>(f, Self(s), LuaBytes(b)); });
              }))
      .Method("WebSocketOnClosedDelegate", lua::Static([](WebSocket* ws, LuaCallback f) {
                if (ws)
                  ws->OnClosed.push_back([f](WebSocket& s, uint16_t code, const std::string& reason) {
                    lua::Invoke<void>(f, Self(s), static_cast<int32_t>(code), reason);
                  });
              }))
      .Method("WebSocketOnErrorDelegate", lua::Static([](WebSocket* ws, LuaCallback f) {
                if (ws)
                  ws->OnError.push_back(
                      [f](WebSocket& s, const WebSocket::Error* e) { lua::Invoke<void>(f, Self(s), ErrorText(e)); });
              }))
      .Method("WebSocketOnErrorDescDelegate", lua::Static([](WebSocket* ws, LuaCallback f) {
                if (ws)
                  ws->OnErrorDesc.push_back(
                      [f](WebSocket& s, const std::string& d) { lua::Invoke<void>(f, Self(s), d); });
              }));
}

}  // namespace net::web
