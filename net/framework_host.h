#pragma once
// The NetHost of the running application: posts go to the framework's message queue, log
// lines to the engine log; the root object's per-frame and close lists and its map texts come
// through hooks that the start-up code fills from the root object.

#include <functional>

#include "net/net_host.h"

namespace net {

class FrameworkNetHost : public NetHost {
 public:
  struct Hooks {
    std::function<void(const void* key, std::function<void()> fn)> addUpdate;
    std::function<void(const void* key)> removeUpdate;
    std::function<void(const void* key, std::function<void()> fn)> addClose;
    std::function<std::array<std::string, 8>()> mapTexts;
  };
  explicit FrameworkNetHost(Hooks hooks) : hooks_(std::move(hooks)) {}

  void Post(std::string name, engine::lua::ValueList args) override;
  void DealMessage() override;
  void AddUpdateEvent(const void* key, std::function<void()> fn) override;
  void RemoveUpdateEvent(const void* key) override;
  void AddCloseEvent(const void* key, std::function<void()> fn) override;
  void Log(LogLevel level, std::string_view text) override;
  std::array<std::string, 8> MapTexts() override;

 private:
  Hooks hooks_;
};

}  // namespace net
