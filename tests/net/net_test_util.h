#pragma once
// Loopback peers and helpers shared by the network tests: a scripted raw TCP server on
// 127.0.0.1, WebSocket server-side framing done by hand, and a host whose posts tests read.

#include <arpa/inet.h>
#include <boost/asio/post.hpp>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/io_thread.h"
#include "net/net_host.h"
#include "net/ws_frame.h"

namespace nettest {

using Bytes = std::vector<uint8_t>;

inline Bytes B(std::string_view s) { return Bytes(s.begin(), s.end()); }

// The overall limit of every wait: generous, so a loaded machine only makes a test slower. A
// wait ends as soon as its condition holds.
constexpr int kPatience = 60000;

// Listens on 127.0.0.1 (or ::1) port 0; each accepted connection runs the script on its own
// thread. The destructor closes everything and joins.
class RawServer {
 public:
  using Script = std::function<void(int fd)>;
  explicit RawServer(Script script, bool v6 = false, int backlog = 16) : script_(std::move(script)) {
    lfd_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM, 0);
    int one = 1;
    ::setsockopt(lfd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (v6) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_loopback;
      ok_ = ::bind(lfd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    } else {
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      ok_ = ::bind(lfd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ok_ = ok_ && ::listen(lfd_, backlog) == 0;
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    ::getsockname(lfd_, reinterpret_cast<sockaddr*>(&ss), &len);
    port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                     : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    if (script_) acceptor_ = std::thread([this] { AcceptLoop(); });
  }
  ~RawServer() { Stop(); }
  void Stop() {
    stop_ = true;
    if (lfd_ >= 0) ::shutdown(lfd_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    {
      std::lock_guard lk(mu_);
      for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : workers_)
      if (t.joinable()) t.join();
    workers_.clear();
    for (int fd : fds_) ::close(fd);
    fds_.clear();
    if (lfd_ >= 0) ::close(lfd_);
    lfd_ = -1;
  }
  int port() const { return port_; }
  bool ok() const { return ok_; }
  int accepted() const { return accepted_; }
  std::atomic<bool>& stopping() { return stop_; }

 private:
  void AcceptLoop() {
    while (!stop_) {
      pollfd pf{lfd_, POLLIN, 0};
      if (::poll(&pf, 1, 20) <= 0) continue;
      int fd = ::accept(lfd_, nullptr, nullptr);
      if (fd < 0) continue;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      ++accepted_;
      std::lock_guard lk(mu_);
      fds_.push_back(fd);
      workers_.emplace_back([this, fd] { script_(fd); });
    }
  }
  Script script_;
  int lfd_ = -1;
  int port_ = 0;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread acceptor_;
  std::mutex mu_;
  std::vector<int> fds_;
  std::vector<std::thread> workers_;
};

// A bound and closed port: connecting to it is refused.
inline int RefusedPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  ::close(fd);
  return ntohs(a.sin_port);
}

inline bool SendAll(int fd, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  while (n) {
    ssize_t k = ::send(fd, b, n, MSG_NOSIGNAL);
    if (k <= 0) return false;
    b += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}
inline bool SendAll(int fd, const Bytes& b) { return SendAll(fd, b.data(), b.size()); }
inline bool SendAll(int fd, std::string_view s) { return SendAll(fd, s.data(), s.size()); }

// Reads exactly n bytes within the time-out; false on close, error or time-out.
inline bool ReadExact(int fd, uint8_t* out, size_t n, int timeout_ms = kPatience) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (n) {
    pollfd pf{fd, POLLIN, 0};
    int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    deadline - std::chrono::steady_clock::now()).count());
    if (left <= 0 || ::poll(&pf, 1, left) <= 0) return false;
    ssize_t k = ::recv(fd, out, n, 0);
    if (k <= 0) return false;
    out += k;
    n -= static_cast<size_t>(k);
  }
  return true;
}

// Holds a server connection until the client ends it (or the server stops).
inline void Hold(int fd) {
  uint8_t b;
  while (ReadExact(fd, &b, 1)) {
  }
}

// Reads the upgrade request head; returns it (empty on failure).
inline std::string ReadHead(int fd) {
  std::string head;
  uint8_t c;
  while (head.size() < 8192 && ReadExact(fd, &c, 1)) {
    head += static_cast<char>(c);
    if (head.size() >= 4 && head.compare(head.size() - 4, 4, "\r\n\r\n") == 0) return head;
  }
  return {};
}

inline std::string KeyOf(const std::string& head) {
  auto p = head.find("Sec-WebSocket-Key: ");
  if (p == std::string::npos) return {};
  auto e = head.find("\r\n", p);
  return head.substr(p + 19, e - p - 19);
}

inline std::string AcceptReply(const std::string& key) {
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
         "Sec-WebSocket-Accept: " + net::WebSocketAcceptFor(key) + "\r\n\r\n";
}

// Reads the request and accepts it; false when the client went away.
inline bool Accept(int fd) {
  std::string head = ReadHead(fd);
  if (head.empty()) return false;
  return SendAll(fd, AcceptReply(KeyOf(head)));
}

// An unmasked server frame; `b0` is the whole first byte (FIN, RSV, opcode).
inline Bytes ServerFrame(uint8_t b0, const Bytes& payload) {
  Bytes f{b0};
  size_t n = payload.size();
  if (n < 126) {
    f.push_back(static_cast<uint8_t>(n));
  } else if (n <= 65535) {
    f.push_back(126);
    f.push_back(static_cast<uint8_t>(n >> 8));
    f.push_back(static_cast<uint8_t>(n));
  } else {
    f.push_back(127);
    for (int i = 7; i >= 0; --i) f.push_back(static_cast<uint8_t>(uint64_t(n) >> (8 * i)));
  }
  f.insert(f.end(), payload.begin(), payload.end());
  return f;
}

struct ClientFrame {
  uint8_t b0 = 0;
  bool masked = false;
  Bytes payload;
  int opcode() const { return b0 & 0x0F; }
};

// Reads one client frame and unmasks it.
inline bool ReadClientFrame(int fd, ClientFrame& f, int timeout_ms = kPatience) {
  uint8_t h[2];
  if (!ReadExact(fd, h, 2, timeout_ms)) return false;
  f.b0 = h[0];
  f.masked = h[1] & 0x80;
  uint64_t n = h[1] & 0x7F;
  if (n == 126) {
    uint8_t e[2];
    if (!ReadExact(fd, e, 2)) return false;
    n = (e[0] << 8) | e[1];
  } else if (n == 127) {
    uint8_t e[8];
    if (!ReadExact(fd, e, 8)) return false;
    n = 0;
    for (int i = 0; i < 8; ++i) n = (n << 8) | e[i];
  }
  uint8_t mask[4] = {0, 0, 0, 0};
  if (f.masked && !ReadExact(fd, mask, 4)) return false;
  f.payload.resize(n);
  if (n && !ReadExact(fd, f.payload.data(), n)) return false;
  for (size_t i = 0; i < n; ++i) f.payload[i] ^= mask[i & 3];
  return true;
}

// Waits until pred() holds, polling; false on time-out.
inline bool WaitUntil(const std::function<bool()>& pred, int timeout_ms = kPatience) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Returns once every completion that the network thread had queued has run, and those that
// they queued in turn: after it, a client that has ended posts nothing more.
inline bool DrainNetIo() {
  auto done = std::make_shared<std::promise<void>>();
  auto fut = done->get_future();
  boost::asio::post(net::NetIo(), [done] { boost::asio::post(net::NetIo(), [done] { done->set_value(); }); });
  return fut.wait_for(std::chrono::milliseconds(kPatience)) == std::future_status::ready;
}

// Installs a fresh LocalNetHost for one test and collects what is posted.
class HostFixture {
 public:
  HostFixture() : host(std::make_shared<net::LocalNetHost>()) { net::SetNetHost(host); }
  ~HostFixture() { net::SetNetHost(nullptr); }
  // Moves newly queued items into `posts` and returns how many there are now.
  size_t Collect() {
    auto got = host->TakeQueued();
    std::lock_guard lk(mu);
    for (auto& m : got) posts.push_back(std::move(m));
    return posts.size();
  }
  bool WaitPosts(size_t n, int timeout_ms = kPatience) {
    return WaitUntil([&] { return Collect() >= n; }, timeout_ms);
  }
  std::shared_ptr<net::LocalNetHost> host;
  std::mutex mu;
  std::vector<net::PostedMessage> posts;
};

}  // namespace nettest
