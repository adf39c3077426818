#include "net/io_thread.h"

#include <boost/asio/executor_work_guard.hpp>
#include <thread>

namespace net {

namespace {
struct IoThread {
  boost::asio::io_context ctx{1};
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> guard{ctx.get_executor()};
  std::thread thread{[this] {
    for (;;) {
      try {
        ctx.run();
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
