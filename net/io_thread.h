#pragma once
// The one io_context on which the asynchronous network clients run their socket completions
// and timers, driven by one background thread for the life of the process.

#include <boost/asio/io_context.hpp>

namespace net {
boost::asio::io_context& NetIo();
}
