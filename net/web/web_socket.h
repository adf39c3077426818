#pragma once
// The scripts' second WebSocket client: Beast on an io thread of its own per socket, with a
// ping every interval and a close once nothing has arrived for the silence limit. Its events
// are queued for the main thread and run there by MainQueue::Drain, one frame at a time, so the
// handlers may call Lua. wss:// checks the server's certificate and name against the system's
// authorities (and one extra authority file, when given) without exception.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace net::web {

// Work handed from other threads to the main thread; Drain runs it in posting order. A throwing
// item does not drop the ones after it: the first exception is rethrown once all have run.
class MainQueue {
 public:
  void Post(std::function<void()> fn);
  void Drain();

 private:
  std::mutex mu_;
  std::vector<std::function<void()>> items_;
};

class WebSocket : public std::enable_shared_from_this<WebSocket> {
 public:
  using Bytes = std::vector<uint8_t>;
  static constexpr int32_t kDefaultPingFrequency = 1000;  // ms
  static constexpr int32_t kDefaultCloseAfter = 0;        // ms; 0: never

  struct Address {
    std::string host, port, target;
    bool tls = false;
  };
  // Throws std::invalid_argument for a URL that is not ws[s]://host[:port][/path].
  static Address Parse(const std::string& url);

  // `extraCaFile`: a PEM file of authorities trusted beside the system's (wss:// only).
  WebSocket(std::shared_ptr<MainQueue> queue, const std::string& url, const std::string& extraCaFile = {});
  ~WebSocket();
  WebSocket(const WebSocket&) = delete;
  WebSocket& operator=(const WebSocket&) = delete;

  // Settings read when the socket opens.
  bool StartPingThread = false;
  int32_t PingFrequency = kDefaultPingFrequency;
  int32_t CloseAfterNoMessage = kDefaultCloseAfter;

  void Open();
  void Send(const std::string& text);
  void Send(const Bytes& bytes);
  void Close(uint16_t code = 1000, const std::string& reason = {});
  // Main-thread view: true from the open event until the closed or error event.
  bool IsOpen() const { return open_; }
  // Round trip of the last answered ping in ms; -1 before one.
  int32_t Latency() const { return latency_.load(); }
  const std::string& Url() const { return url_; }

  // Event lists; each handler runs on the main thread, in the order added.
  std::vector<std::function<void(WebSocket&)>> OnOpen;
  std::vector<std::function<void(WebSocket&, const std::string&)>> OnMessage;
  std::vector<std::function<void(WebSocket&, const Bytes&)>> OnBinary;
  std::vector<std::function<void(WebSocket&, uint16_t, const std::string&)>> OnClosed;
  // An error object: its message (may be empty) and its full text form.
  struct Error {
    std::string message, full;
  };
  // Null when there is no error object.
  std::vector<std::function<void(WebSocket&, const Error*)>> OnError;
  std::vector<std::function<void(WebSocket&, const std::string&)>> OnErrorDesc;

  // Delivers an error event as the io side would (for failures found outside the transport).
  void RaiseError(const Error* error);

  // What the script face keeps with the socket (its event variables), so it lives as long.
  std::shared_ptr<void> scriptState;

 private:
  struct Io;
  template <class Stream>
  friend struct SocketIo;
  void Deliver(std::function<void(WebSocket&)> fn);
  std::shared_ptr<MainQueue> queue_;
  std::string url_;
  Address address_;
  bool open_ = false;
  bool opened_ = false;
  std::atomic<int32_t> latency_{-1};
  std::unique_ptr<Io> io_;
  std::thread thread_;
};

}  // namespace net::web
