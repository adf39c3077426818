// Script faces of the second WebSocket client and of WebSocketDelegate, which makes such sockets
// with the program's ping settings and ties Lua functions to their events.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/lua/bind.h"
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
  auto ws = std::make_shared<WebSocket>(Web().mainQueue, url);  // a bad URL raises to the script
  ws->StartPingThread = pingOn;
  if (pingOn) {
    ws->PingFrequency = intervalMs;
    ws->CloseAfterNoMessage = silenceMs;
  }
  return ws;
}

std::shared_ptr<WebSocket> Self(WebSocket& s) { return s.shared_from_this(); }

}  // namespace

void RegisterWebSocketLua(lua::Registry& r) {
  r.Class<WebSocket>("WebSocket")
      .Method("Open", &WebSocket::Open)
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
                  ws->OnError.push_back([f](WebSocket& s, const WebSocket::Error* e) {
                    const std::string text = !e ? "error!" : e->message.empty() ? e->full : e->message;
                    lua::Invoke<void>(f, Self(s), text);
                  });
              }))
      .Method("WebSocketOnErrorDescDelegate", lua::Static([](WebSocket* ws, LuaCallback f) {
                if (ws)
                  ws->OnErrorDesc.push_back(
                      [f](WebSocket& s, const std::string& d) { lua::Invoke<void>(f, Self(s), d); });
              }));
}

}  // namespace net::web
