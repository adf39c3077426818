// The application's NetHost hands posts to the framework's queue, whose drain reaches the
// scripts' handler call, and writes log lines to the engine log.
#include <gtest/gtest.h>

#include "engine/io/log.h"
#include "framework/core/message_center.h"
#include "net/framework_host.h"

namespace {

TEST(FrameworkNetHost, PostsDrainThroughTheMessageQueueAndLogsToTheEngineLog) {
  std::vector<std::string> calls;
  framework::MessageCenter::SetScriptCall(
      [&](const std::string& file, const std::string& func, const engine::lua::ValueList& args) {
        calls.push_back(file + ":" + func + ":" + std::to_string(*args[1].get_if<int64_t>()));
      });
  const void* added = nullptr;
  net::FrameworkNetHost host({[&](const void* k, std::function<void()>) { added = k; }, nullptr,
                              nullptr, [] { return std::array<std::string, 8>{"00"}; }});
  host.Post("State", {engine::lua::Value("t"), engine::lua::Value(-2)});
  host.DealMessage();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0], "CsLinkLua/Message:OnStateSocketReceieveMessage:-2");
  int key = 0;
  host.AddUpdateEvent(&key, [] {});
  host.RemoveUpdateEvent(&key);  // no hook: nothing happens
  EXPECT_EQ(added, &key);
  EXPECT_EQ(host.MapTexts()[0], "00");
  engine::ScopedLogCapture cap;
  host.Log(net::LogLevel::Error, "数据包的长度小于5个字节");
  ASSERT_EQ(cap->records().size(), 1u);
  EXPECT_EQ(cap->records()[0].level, engine::LogLevel::Error);
  framework::MessageCenter::SetScriptCall(nullptr);
}

}  // namespace
