#pragma once
// Util's ping: one engine ping at a time, polled by the scripts for its round-trip time.

#include <functional>
#include <memory>
#include <string>

namespace framework {

// An echo to an address; finishes on its own thread.
class EnginePing {
 public:
  virtual ~EnginePing() = default;
  virtual bool isDone() const = 0;
  virtual int time() const = 0;  // milliseconds, once done
  const std::string& ip() const { return ip_; }

  // Makes the ping of an address text; an unprivileged ICMP echo by default, which never
  // finishes where the system refuses such sockets. Tests install their own.
  static inline std::function<std::shared_ptr<EnginePing>(const std::string&)> factory;
  static std::shared_ptr<EnginePing> Make(const std::string& ip);

 protected:
  explicit EnginePing(std::string ip) : ip_(std::move(ip)) {}

 private:
  std::string ip_;
};

}  // namespace framework

namespace framework::Util {

// Sets Main.inst.pingValue to -1 and starts a ping to the address (a literal, or the first
// address the name resolves to), replacing the running one. A name that does not resolve throws
// std::runtime_error and leaves the running ping as it was.
void Ping(const std::string& ipaddress);
// -1 while there is no ping or it has not finished; else its time, once (the ping is dropped).
int GetPingTime();
// The running ping (Main.inst.myPing), or null.
std::shared_ptr<EnginePing>& MyPing();

}  // namespace framework::Util
