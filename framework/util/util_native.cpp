/*
 * Loads a native library on first use and forwards two calls to its C entry points. Entry looks up
 * the function under a lock, and the wrappers cast the pointer to the signature they expect and
 * turn the status into their own result.
 */
#include "framework/util/util_native.h"

#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <stdexcept>

namespace framework::Util {

namespace {

std::mutex g_mu;
std::string g_path = "librerorar.so";
void* g_lib = nullptr;

void* Entry(const char* name) {
  std::lock_guard lock(g_mu);
  // A failed load leaves g_lib null, so the next call tries again.
  if (!g_lib) g_lib = ::dlopen(g_path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!g_lib) throw std::runtime_error(std::string("rerorar: cannot load ") + name + " from " + g_path);
  void* fn = ::dlsym(g_lib, name);
  if (!fn) throw std::runtime_error(std::string("rerorar: no entry ") + name);
  return fn;
}

}  // namespace

void SetRerorarLibrary(const std::string& path) {
  std::lock_guard lock(g_mu);
  // Closing can invalidate pointers that Entry returned, so switch libraries only while no call is
  // running.
  if (g_lib) ::dlclose(g_lib);
  g_lib = nullptr;
  g_path = path;
}

int RerorarInit(const std::string& key, const std::string& uuid) {
  auto init = reinterpret_cast<int (*)(const char*, const char*)>(Entry("init"));
  return init(key.c_str(), uuid.c_str()) == 0 ? 0 : -1;
}

std::string RerorarGetServerIPAndPort(const std::string& ip, int port) {
  auto get = reinterpret_cast<int (*)(securityConnection*, const char*, int)>(Entry("getServerIPAndPort"));
  securityConnection record{};
  if (get(&record, ip.c_str(), port) != 0) return "-1";
  // The library may fill all 32 bytes: never read past the buffer.
  return std::string(record.ip, ::strnlen(record.ip, sizeof record.ip)) + ":" + std::to_string(record.port);
}

}  // namespace framework::Util
