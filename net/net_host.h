#pragma once
// What the network clients need of the application around them, behind one small interface so
// that the clients build and test before (and without) the framework: the message queue to Lua,
// the root object's per-frame and close lists, the engine log, the substitution map texts and
// the host-name resolver. The application installs its own NetHost at start-up.

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/meta/value.h"

namespace net {

enum class LogLevel { Info, Warning, Error };

// One queued post: (message name, argument list).
struct PostedMessage {
  std::string name;
  engine::lua::ValueList args;
};

class NetHost {
 public:
  virtual ~NetHost() = default;
  // Message queue to Lua: Post from any thread; DealMessage on the main thread.
  virtual void Post(std::string name, engine::lua::ValueList args) = 0;
  virtual void DealMessage() = 0;
  // Root object's per-frame list (no duplicates per key) and close list.
  virtual void AddUpdateEvent(const void* key, std::function<void()> fn) = 0;
  virtual void RemoveUpdateEvent(const void* key) = 0;
  virtual void AddCloseEvent(const void* key, std::function<void()> fn) = 0;
  // Engine log.
  virtual void Log(LogLevel level, std::string_view text) = 0;
  // The eight map texts of the root object, in the order of DataHolder::MapNames.
  virtual std::array<std::string, 8> MapTexts() = 0;
};

// A self-contained host: an in-process queue whose DealMessage hands each item to a handler, an
// update list run by RunFrame, and a log that keeps its lines. Used until the application
// installs its own, and by the tests.
class LocalNetHost : public NetHost {
 public:
  using Handler = std::function<void(const PostedMessage&)>;

  void Post(std::string name, engine::lua::ValueList args) override;
  void DealMessage() override;
  void AddUpdateEvent(const void* key, std::function<void()> fn) override;
  void RemoveUpdateEvent(const void* key) override;
  void AddCloseEvent(const void* key, std::function<void()> fn) override;
  void Log(LogLevel level, std::string_view text) override;
  std::array<std::string, 8> MapTexts() override;

  void SetHandler(Handler h);
  void SetMapTexts(std::array<std::string, 8> texts);
  // Runs every per-frame callback once; callbacks may add or remove entries meanwhile.
  void RunFrame();
  // Runs the close list once (application end).
  void RunClose();
  bool HasUpdateEvent(const void* key);
  std::vector<PostedMessage> TakeQueued();
  std::vector<std::string> LogLines();
  void ClearLog();

 private:
  std::mutex mu_;
  std::vector<PostedMessage> queue_;
  Handler handler_;
  struct Entry {
    const void* key;
    std::function<void()> fn;
  };
  std::vector<Entry> updates_;
  std::vector<Entry> closes_;
  std::vector<std::string> log_;
  std::array<std::string, 8> maps_;
};

void SetNetHost(std::shared_ptr<NetHost> host);
std::shared_ptr<NetHost> Host();
void NetLog(LogLevel level, std::string_view text);

// Host-name resolution: every client resolves through here, so tests never reach the system
// resolver for anything but what they install.
struct ResolvedAddress {
  bool v6 = false;
  std::string text;  // numeric form, no brackets
};
using ResolverFn = std::function<std::vector<ResolvedAddress>(const std::string& host)>;
void SetResolver(ResolverFn fn);  // empty restores the system resolver
// Blocking; throws std::runtime_error with the resolver's text on failure or an empty list.
std::vector<ResolvedAddress> ResolveHost(const std::string& host);
// Numeric IPv4 or IPv6 literal (brackets allowed around IPv6).
bool ParseAddressLiteral(std::string_view host, ResolvedAddress* out);

}  // namespace net
