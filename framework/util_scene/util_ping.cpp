/*
 * Measures the round-trip time to a host without blocking on the reply. Ping turns a name into an
 * address text and stores a new ping object, whose worker thread sends one echo and waits for the
 * answer. GetPingTime polls that object and drops it once it has given its time. The worker and
 * the polling side share only atomics.
 */
#include "framework/util_scene/util_ping.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "framework/startup/main_root.h"

namespace framework {

namespace {

// One echo request over an unprivileged ICMP datagram socket (IPv4), waited for up to 5 s.
class IcmpPing : public EnginePing {
 public:
  explicit IcmpPing(const std::string& ip) : EnginePing(ip) {
    thread_ = std::thread([this] { Run(); });
  }
  // A joinable thread must be joined before it is destroyed. The worker looks at stop_ at least
  // every 100 ms or so while waiting, so the join is short.
  ~IcmpPing() override {
    stop_ = true;
    thread_.join();
  }
  bool isDone() const override { return done_; }
  int time() const override { return time_; }

 private:
  void Run() {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    // An IPv6 address fails here, so its ping stays unfinished and GetPingTime keeps giving -1.
    if (inet_pton(AF_INET, ip().c_str(), &to.sin_addr) != 1) return;
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return;  // not permitted here: the ping never finishes
    // Identifier and checksum stay zero, as the kernel fills them in for ICMP datagram sockets.
    icmphdr req{};
    req.type = ICMP_ECHO;
    req.un.echo.sequence = htons(1);
    const auto t0 = std::chrono::steady_clock::now();
    if (::sendto(fd, &req, sizeof req, 0, reinterpret_cast<sockaddr*>(&to), sizeof to) == sizeof req) {
      while (!stop_ && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(5)) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        if (::recv(fd, buf, sizeof buf, 0) >= static_cast<ssize_t>(sizeof(icmphdr)) &&
            reinterpret_cast<icmphdr*>(buf)->type == ICMP_ECHOREPLY) {
          // The time is stored before done_, so whoever sees done_ set reads a valid time.
          time_ = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - t0)
                                       .count());
          done_ = true;
          break;
        }
      }
    }
    ::close(fd);
  }
  // These come before thread_ so that they are ready when the worker starts.
  std::atomic<bool> stop_{false}, done_{false};
  std::atomic<int> time_{-1};
  std::thread thread_;
};

}  // namespace

std::shared_ptr<EnginePing> EnginePing::Make(const std::string& ip) {
  if (factory) return factory(ip);
  return std::make_shared<IcmpPing>(ip);
}

}  // namespace framework

namespace framework::Util {

std::shared_ptr<EnginePing>& MyPing() {
  static std::shared_ptr<EnginePing> ping;
  return ping;
}

void Ping(const std::string& ipaddress) {
  if (!Main::inst) throw std::runtime_error("root object not created");
  Main::inst->pingValue = -1;
  std::string address = ipaddress;
  // Sixteen bytes hold either address family; the parse only tells a literal from a name.
  in6_addr any;
  if (inet_pton(AF_INET, ipaddress.c_str(), &any) != 1 && inet_pton(AF_INET6, ipaddress.c_str(), &any) != 1) {
    addrinfo* res = nullptr;
    // The lookup runs on the calling thread and blocks it until it ends.
    if (getaddrinfo(ipaddress.c_str(), nullptr, nullptr, &res) != 0 || !res)
      throw std::runtime_error("Util.Ping: the host " + ipaddress + " does not resolve");
    char text[INET6_ADDRSTRLEN] = {0};
    const void* where = res->ai_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(res->ai_addr)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(res->ai_addr)->sin_addr);
    // The address lies inside res, so it must become text before res is freed.
    inet_ntop(res->ai_family, where, text, sizeof text);
    freeaddrinfo(res);
    address = text;
  }
  // The new ping starts before the old one is released, and that release may wait for the old
  // worker.
  MyPing() = EnginePing::Make(address);
}

int GetPingTime() {
  auto& ping = MyPing();
  if (!ping || !ping->isDone()) return -1;
  const int t = ping->time();
  ping.reset();
  return t;
}

}  // namespace framework::Util
