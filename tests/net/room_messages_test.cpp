// The room's path from the wire to the scripts: a WebSocket client on the application's host,
// its posts drained by the framework's message queue into the scripts' handler calls, against a
// raw peer on 127.0.0.1 that writes its frames back to back. A framed TCP client made before
// the WebSocket one changes nothing.
#include <gtest/gtest.h>

#include "framework/core/message_center.h"
#include "net/framework_host.h"
#include "net/socket_helper.h"
#include "net/zel_websocket.h"
#include "tests/net/net_test_util.h"

using namespace nettest;

namespace {

TEST(RoomMessages, FramesWrittenBackToBackEachReachTheScriptsInOrder) {
  struct Case {
    const char* name;
    bool sameWriteAsHandshake;
    bool helperFirst;  // a framed TCP client made before the WebSocket one drains the queue
  } cases[] = {{"frames in the handshake's write", true, false},
               {"frames in one later write", false, false},
               {"a framed client made first drains", true, true}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Names of this client's own: an ended client's outstanding read may still post its code.
    const std::string msg = "RoomMsg" + std::to_string(++n), state = "RoomState" + std::to_string(n);
    std::vector<std::string> calls;  // only touched by the drain, on this thread
    framework::MessageCenter::SetScriptCall(
        [&](const std::string&, const std::string& func, const engine::lua::ValueList& args) {
          if (func == "On" + msg + "SocketReceieveMessage") {
            const auto& data = args.at(2).get_if<engine::lua::LuaBytes>()->data;
            calls.push_back(std::string(data.begin(), data.end()));
          } else if (func == "On" + state + "SocketReceieveMessage") {
            calls.push_back("state " + std::to_string(*args.at(1).get_if<int64_t>()));
          }
        });
    auto host = std::make_shared<net::FrameworkNetHost>(net::FrameworkNetHost::Hooks{});
    net::SetNetHost(host);
    RawServer server([&](int fd) {
      Bytes out = B(AcceptReply(KeyOf(ReadHead(fd))));
      if (!c.sameWriteAsHandshake) {
        SendAll(fd, out);
        out.clear();
      }
      for (const char* p : {"loginResult", "joinRoomResult", "onRoomFishOut"}) {
        Bytes f = ServerFrame(0x82, B(p));
        out.insert(out.end(), f.begin(), f.end());
      }
      SendAll(fd, out);
      Hold(fd);
    });
    std::shared_ptr<net::SocketHelper> helper = c.helperFirst ? net::SocketHelper::New() : nullptr;
    auto ws = net::ZelWebsocket::New("ws://127.0.0.1:" + std::to_string(server.port()) + "/room", msg, state,
                                     engine::lua::Value());
    ws->StartConnect();
    // The frame loop's drain, run here until every frame has reached the scripts.
    EXPECT_TRUE(WaitUntil([&] {
      if (helper) helper->NotifyClientToReceieveData();
      else framework::MessageCenter::DealMessage();
      return calls.size() >= 4;
    }));
    EXPECT_EQ(calls, (std::vector<std::string>{"state 0", "loginResult",
                                               "joinRoomResult", "onRoomFishOut"}));
    ws->Destroy();
    ws.reset();
    framework::MessageCenter::DealMessage();
    framework::MessageCenter::SetScriptCall(nullptr);
    net::SetNetHost(nullptr);
  }
}

}  // namespace
