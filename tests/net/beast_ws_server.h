#pragma once
// An in-process WebSocket server on 127.0.0.1 built on Boost.Beast: echoes every message with
// its kind; "frag" is answered by a text message in two fragments, "close:N" by a close with
// code N. One thread per connection; the destructor closes everything and joins. Given a
// certificate and its key it speaks TLS (wss://).

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

class BeastWsServer {
 public:
  BeastWsServer(const std::string& certFile = {}, const std::string& keyFile = {})
      : acceptor_(io_, {boost::asio::ip::make_address("127.0.0.1"), 0}) {
    if (!certFile.empty()) {
      tls_ = std::make_unique<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
      tls_->use_certificate_chain_file(certFile);
      tls_->use_private_key_file(keyFile, boost::asio::ssl::context::pem);
    }
    port_ = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { AcceptLoop(); });
  }
  ~BeastWsServer() {
    stop_ = true;
    boost::system::error_code ec;
    {
      // Wake the blocking accept with one last connection, then let the thread see stop_.
      tcp::socket poke(io_);
      poke.connect({boost::asio::ip::make_address("127.0.0.1"), static_cast<uint16_t>(port_)}, ec);
      if (thread_.joinable()) thread_.join();
    }
    acceptor_.close(ec);
    {
      // Shut the connections down by their descriptors: the socket objects belong to their
      // worker threads, and touching one from here while its worker writes it is a data race.
      std::lock_guard lk(mu_);
      for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
    }
    if (thread_.joinable()) thread_.join();
    for (auto& t : workers_) t.join();
  }
  int port() const { return port_; }

 private:
  using tcp = boost::asio::ip::tcp;
  void AcceptLoop() {
    while (!stop_) {
      auto sock = std::make_shared<tcp::socket>(io_);
      boost::system::error_code ec;
      acceptor_.accept(*sock, ec);
      if (ec || stop_) return;
      std::lock_guard lk(mu_);
      socks_.push_back(sock);
      fds_.push_back(sock->native_handle());
      if (tls_) {
        workers_.emplace_back([sock, c = tls_.get()] {
          try {
            boost::beast::ssl_stream<tcp::socket&> tls(*sock, *c);
            tls.handshake(boost::asio::ssl::stream_base::server);
            Serve(boost::beast::websocket::stream<boost::beast::ssl_stream<tcp::socket&>&>(tls));
          } catch (...) {
          }
        });
      } else {
        workers_.emplace_back([sock] { Serve(boost::beast::websocket::stream<tcp::socket&>(*sock)); });
      }
    }
  }
  template <class Stream>
  static void Serve(Stream&& s) {
    namespace ws = boost::beast::websocket;
    try {
      s.auto_fragment(false);
      s.read_message_max(64 * 1024 * 1024);
      s.accept();
      boost::beast::flat_buffer buf;
      for (;;) {
        s.read(buf);
        std::string msg = boost::beast::buffers_to_string(buf.data());
        bool text = s.got_text();
        buf.consume(buf.size());
        if (msg == "frag") {
          s.text(true);
          s.write_some(false, boost::asio::buffer(std::string("ab")));
          s.write_some(true, boost::asio::buffer(std::string("cd")));
        } else if (msg.rfind("close:", 0) == 0) {
          s.close(ws::close_reason(static_cast<uint16_t>(std::stoi(msg.substr(6)))));
          for (;;) s.read(buf);  // until the client goes away
        } else {
          s.text(text);
          s.write(boost::asio::buffer(msg));
        }
      }
    } catch (...) {
    }
  }
  boost::asio::io_context io_;
  std::unique_ptr<boost::asio::ssl::context> tls_;
  tcp::acceptor acceptor_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::shared_ptr<tcp::socket>> socks_;  // kept open until the workers are joined
  std::vector<int> fds_;
  std::vector<std::thread> workers_;
};

}  // namespace nettest
