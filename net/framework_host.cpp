/*
 * Forwards each NetHost call to the framework's message queue, the engine log or a start-up hook.
 * The hooks are optional: without one, a registration or removal is silently dropped and its
 * callback never runs.
 */
#include "net/framework_host.h"

#include "engine/io/log.h"
#include "framework/core/message_center.h"

namespace net {

void FrameworkNetHost::Post(std::string name, engine::lua::ValueList args) {
  framework::MessageCenter::Post(name, std::move(args));
}

void FrameworkNetHost::DealMessage() { framework::MessageCenter::DealMessage(); }

void FrameworkNetHost::AddUpdateEvent(const void* key, std::function<void()> fn) {
  if (hooks_.addUpdate) hooks_.addUpdate(key, std::move(fn));
}

void FrameworkNetHost::RemoveUpdateEvent(const void* key) {
  if (hooks_.removeUpdate) hooks_.removeUpdate(key);
}

void FrameworkNetHost::AddCloseEvent(const void* key, std::function<void()> fn) {
  if (hooks_.addClose) hooks_.addClose(key, std::move(fn));
}

void FrameworkNetHost::Log(LogLevel level, std::string_view text) {
  engine::Log::Write(level == LogLevel::Error     ? engine::LogLevel::Error
                     : level == LogLevel::Warning ? engine::LogLevel::Warning
                                                  : engine::LogLevel::Info,
                     text);
}

std::array<std::string, 8> FrameworkNetHost::MapTexts() {
  // Without the hook the caller gets eight empty texts rather than an error, so the result alone
  // does not show that no tables were supplied.
  return hooks_.mapTexts ? hooks_.mapTexts() : std::array<std::string, 8>{};
}

}  // namespace net
