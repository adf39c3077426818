#pragma once
// Loopback peers for the web tests: an in-process HTTP server (plain or TLS with a certificate
// made for the test), lighttpd serving a folder, and a pump loop that waits for a condition.

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/web/http_client.h"

namespace webtest {

// The overall limit of every wait; a wait ends as soon as its condition holds.
constexpr auto kPatience = std::chrono::seconds(60);

inline std::string Bytes(size_t n, unsigned seed = 7) {
  std::string s(n, '\0');
  unsigned x = seed;
  for (auto& c : s) {
    x = x * 1103515245u + 12345u;
    c = static_cast<char>(x >> 16);
  }
  return s;
}

// `s` as a gzip member (the tests that use it link zlib).
inline std::string Gzip(const std::string& s) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string out(s.size() + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
  z.avail_in = static_cast<uInt>(s.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

inline void WriteFile(const std::filesystem::path& p, const std::string& data) {
  std::ofstream(p, std::ios::binary) << data;
}

inline std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Pumps the driver until `cond` holds; false when the patience ran out.
inline bool PumpUntil(engine::web::WebDriver& driver, const std::function<bool()>& cond) {
  auto end = std::chrono::steady_clock::now() + kPatience;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    driver.PumpWait(10);
  }
  return true;
}

inline bool WaitUntil(const std::function<bool()>& cond) {
  auto end = std::chrono::steady_clock::now() + kPatience;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A self-signed certificate for 127.0.0.1, made with the openssl program in `dir`.
struct TestCertificate {
  std::string cert, key;
  explicit TestCertificate(const std::filesystem::path& dir) {
    cert = (dir / "peer.crt").string();
    key = (dir / "peer.key").string();
    std::string cmd = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 "
                      "-addext subjectAltName=IP:127.0.0.1 -keyout '" + key + "' -out '" + cert +
                      "' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("openssl req failed");
  }
};

// An httplib server on 127.0.0.1 and a port of its own, listening on its own thread.
class HttpPeer {
 public:
  HttpPeer() : server_(std::make_unique<httplib::Server>()) {}
  HttpPeer(const TestCertificate& c)
      : server_(std::make_unique<httplib::SSLServer>(c.cert.c_str(), c.key.c_str())), tls_(true) {}
  ~HttpPeer() { Stop(); }
  httplib::Server& server() { return *server_; }
  void Start() {
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    WaitUntil([this] { return server_->is_running(); });
  }
  void Stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  int port_ = 0;
  std::thread thread_;
};

// lighttpd serving `docroot` on 127.0.0.1, with its config, log and pid beside it in `dir`.
class Lighttpd {
 public:
  Lighttpd(const std::filesystem::path& dir, const std::filesystem::path& docroot) {
    for (int attempt = 0; attempt < 20 && pid_ <= 0; ++attempt) TryStart(dir, docroot);
    if (pid_ <= 0) throw std::runtime_error("lighttpd did not start");
  }
  ~Lighttpd() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  // A port that was free a moment ago; a start that loses it to another process is retried.
  static int FreePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
      port = ntohs(a.sin_port);
    ::close(fd);
    return port;
  }
  void TryStart(const std::filesystem::path& dir, const std::filesystem::path& docroot) {
    port_ = FreePort();
    auto conf = dir / "lighttpd.conf";
    std::ofstream(conf) << "server.document-root = \"" << docroot.string() << "\"\n"
                        << "server.bind = \"127.0.0.1\"\nserver.port = " << port_ << "\n"
                        << "server.errorlog = \"" << (dir / "lighttpd.log").string() << "\"\n"
                        << "server.max-keep-alive-requests = 1000\n";
    pid_t pid = ::fork();
    if (pid == 0) {
      ::execlp("lighttpd", "lighttpd", "-D", "-f", conf.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Ready once a request is answered; gone when the port was taken meanwhile.
    httplib::Client probe("127.0.0.1", port_);
    auto end = std::chrono::steady_clock::now() + kPatience;
    while (std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (::waitpid(pid, &status, WNOHANG) == pid) return;
      if (auto res = probe.Head("/")) {
        pid_ = pid;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
  pid_t pid_ = -1;
  int port_ = 0;
};

}  // namespace webtest
