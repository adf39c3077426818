/*
 * Provides an in-process NetHost, the process-wide choice of host, and name resolution. Posts,
 * callbacks and log lines sit in lists under one mutex, and handlers and callbacks are called with
 * that mutex released, so they can call back into the host. The installed host and resolver are
 * globals with a mutex each, and are copied out before use for the same reason.
 */
#include "net/net_host.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace net {

void LocalNetHost::Post(std::string name, engine::lua::ValueList args) {
  std::lock_guard lk(mu_);
  queue_.push_back({std::move(name), std::move(args)});
}

void LocalNetHost::DealMessage() {
  // Each item is removed under the lock and handled outside it, so a handler may post or send.
  for (;;) {
    PostedMessage m;
    Handler h;
    {
      std::lock_guard lk(mu_);
      if (queue_.empty()) return;
      m = std::move(queue_.front());
      queue_.erase(queue_.begin());
      h = handler_;
    }
    if (h) h(m);
  }
}

void LocalNetHost::AddUpdateEvent(const void* key, std::function<void()> fn) {
  std::lock_guard lk(mu_);
  // The first registration for a key stays; a second one is ignored, even with a different
  // function.
  for (auto& e : updates_)
    if (e.key == key) return;
  updates_.push_back({key, std::move(fn)});
}

void LocalNetHost::RemoveUpdateEvent(const void* key) {
  std::lock_guard lk(mu_);
  std::erase_if(updates_, [&](const Entry& e) { return e.key == key; });
}

void LocalNetHost::AddCloseEvent(const void* key, std::function<void()> fn) {
  std::lock_guard lk(mu_);
  for (auto& e : closes_)
    if (e.key == key) return;
  closes_.push_back({key, std::move(fn)});
}

void LocalNetHost::Log(LogLevel level, std::string_view text) {
  std::lock_guard lk(mu_);
  const char* tag = level == LogLevel::Error ? "E " : level == LogLevel::Warning ? "W " : "I ";
  log_.push_back(tag + std::string(text));
}

std::array<std::string, 8> LocalNetHost::MapTexts() {
  std::lock_guard lk(mu_);
  return maps_;
}

void LocalNetHost::SetHandler(Handler h) {
  std::lock_guard lk(mu_);
  handler_ = std::move(h);
}

void LocalNetHost::SetMapTexts(std::array<std::string, 8> texts) {
  std::lock_guard lk(mu_);
  maps_ = std::move(texts);
}

void LocalNetHost::RunFrame() {
  // Only the keys are copied here, and each is looked up again before its call. An entry added by
  // a callback therefore waits for the next frame, and fn is a copy, so a callback may remove its
  // own entry while running.
  std::vector<const void*> keys;
  {
    std::lock_guard lk(mu_);
    for (auto& e : updates_) keys.push_back(e.key);
  }
  for (const void* k : keys) {
    std::function<void()> fn;
    {
      std::lock_guard lk(mu_);
      auto it = std::find_if(updates_.begin(), updates_.end(),
                             [&](const Entry& e) { return e.key == k; });
      if (it == updates_.end()) continue;  // removed by an earlier callback this frame
      fn = it->fn;
    }
    fn();
  }
}

void LocalNetHost::RunClose() {
  std::vector<Entry> c;
  {
    std::lock_guard lk(mu_);
    // Taking the whole list empties it, so a second RunClose does not repeat these callbacks.
    c.swap(closes_);
  }
  for (auto& e : c) e.fn();
}

bool LocalNetHost::HasUpdateEvent(const void* key) {
  std::lock_guard lk(mu_);
  return std::any_of(updates_.begin(), updates_.end(), [&](const Entry& e) { return e.key == key; });
}

std::vector<PostedMessage> LocalNetHost::TakeQueued() {
  std::lock_guard lk(mu_);
  std::vector<PostedMessage> out;
  out.swap(queue_);
  return out;
}

std::vector<std::string> LocalNetHost::LogLines() {
  std::lock_guard lk(mu_);
  return log_;
}

void LocalNetHost::ClearLog() {
  std::lock_guard lk(mu_);
  log_.clear();
}

namespace {
std::mutex g_host_mu;
std::shared_ptr<NetHost> g_host;
std::mutex g_resolver_mu;
ResolverFn g_resolver;
}  // namespace

void SetNetHost(std::shared_ptr<NetHost> host) {
  std::lock_guard lk(g_host_mu);
  g_host = std::move(host);
}

std::shared_ptr<NetHost> Host() {
  std::lock_guard lk(g_host_mu);
  // The fallback is created once and kept until SetNetHost replaces it. Callers hold a shared
  // pointer, so a replaced host lives on until they let go.
  if (!g_host) g_host = std::make_shared<LocalNetHost>();
  return g_host;
}

void NetLog(LogLevel level, std::string_view text) { Host()->Log(level, text); }

void SetResolver(ResolverFn fn) {
  std::lock_guard lk(g_resolver_mu);
  g_resolver = std::move(fn);
}

bool ParseAddressLiteral(std::string_view host, ResolvedAddress* out) {
  std::string h(host);
  // Brackets are stripped before both tests, and out receives the text without them.
  if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  unsigned char buf[16];
  if (inet_pton(AF_INET, h.c_str(), buf) == 1) {
    if (out) *out = {false, h};
    return true;
  }
  if (inet_pton(AF_INET6, h.c_str(), buf) == 1) {
    if (out) *out = {true, h};
    return true;
  }
  return false;
}

static std::vector<ResolvedAddress> SystemResolve(const std::string& host) {
  // The zeroed family asks for both IPv4 and IPv6, and fixing the socket type avoids the same
  // address coming back once per type.
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  int rc = getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (rc != 0) throw std::runtime_error(std::string("resolve ") + host + ": " + gai_strerror(rc));
  std::vector<ResolvedAddress> out;
  for (addrinfo* p = res; p; p = p->ai_next) {
    char text[INET6_ADDRSTRLEN] = {};
    if (p->ai_family == AF_INET) {
      inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(p->ai_addr)->sin_addr, text, sizeof text);
      out.push_back({false, text});
    } else if (p->ai_family == AF_INET6) {
      inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(p->ai_addr)->sin6_addr, text,
                sizeof text);
      out.push_back({true, text});
    }
  }
  freeaddrinfo(res);
  return out;
}

std::vector<ResolvedAddress> ResolveHost(const std::string& host) {
  ResolverFn fn;
  {
    std::lock_guard lk(g_resolver_mu);
    // Copied so that a slow lookup does not hold the mutex and block SetResolver or other lookups.
    fn = g_resolver;
  }
  auto list = fn ? fn(host) : SystemResolve(host);
  // Applies to an installed resolver as well, so callers can rely on at least one entry.
  if (list.empty()) throw std::runtime_error("resolve " + host + ": no address");
  return list;
}

}  // namespace net
