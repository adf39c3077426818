#include "net/io_thread.h"

#include <boost/asio/executor_work_guard.hpp>
#include <openssl/crypto.h>
#include <thread>

namespace net {

namespace {
struct IoThread {
  // OpenSSL starts first, so its clean-up at exit runs after this thread has stopped.
  int ssl = OPENSSL_init_crypto(OPENSSL_INIT_LOAD_CONFIG, nullptr);
  boost::asio::io_context ctx{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{ctx.get_executor()};
  std::thread thread{[this] {
    for (;;) {
      try {
        ctx.run();
        OPENSSL_thread_stop();  // the handshake check's digest leaves per-thread state behind
        return;
      } catch (...) {
        // A completion must never take the network thread down; keep serving the others.
      }
    }
  }};
  ~IoThread() {
    guard.reset();
    ctx.stop();
    thread.join();
  }
};
}  // namespace

boost::asio::io_context& NetIo() {
  static IoThread io;
  return io.ctx;
}

}  // namespace net
