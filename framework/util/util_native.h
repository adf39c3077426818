#pragma once
// Util's calls into the native network-protection library "librerorar.so", loaded on first use.

#include <cstdint>
#include <string>

namespace framework {

// The record the library fills in; field order fixed.
struct securityConnection {
  char ip[32];
  int32_t port;
};

}  // namespace framework

namespace framework::Util {

// 0 when the library's `init` gives 0, else -1.
int RerorarInit(const std::string& key, const std::string& uuid);
// "-1" when `getServerIPAndPort` fails, else the record's ip + ":" + port.
std::string RerorarGetServerIPAndPort(const std::string& ip, int port);
// The library file to load (default "librerorar.so"); a missing library or entry raises an error
// naming the entry.
void SetRerorarLibrary(const std::string& path);

}  // namespace framework::Util
