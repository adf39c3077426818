/*
 * Resolves, connects, upgrades and serves a WebSocket connection on a thread of its own, and hands
 * its events back through a queue. Public calls post copies of their arguments to the io thread,
 * where the callbacks started by Open lead to one read that renews itself. Results return through
 * Deliver, which queues a closure for MainQueue::Drain. After construction the stream, timers and
 * flags are used on the io thread alone, so they need no lock, while open_ and the handler lists
 * belong to the drained closures. Without Open nothing connects, and without Drain no handler
 * runs.
 */
#include "net/web/web_socket.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <chrono>
#include <deque>
#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "engine/web/http_client.h"

namespace net::web {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

void MainQueue::Post(std::function<void()> fn) {
  std::lock_guard lk(mu_);
  items_.push_back(std::move(fn));
}

// The list is swapped out under the lock and run without it, so an item may call Post without
// deadlock. What it posts waits for the next Drain.
void MainQueue::Drain() {
  std::vector<std::function<void()>> items;
  {
    std::lock_guard lk(mu_);
    items.swap(items_);
  }
  std::exception_ptr first;
  for (auto& fn : items) {
    try {
      fn();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

WebSocket::Address WebSocket::Parse(const std::string& url) {
  Address a;
  std::string rest;
  if (url.rfind("ws://", 0) == 0) {
    rest = url.substr(5);
  } else if (url.rfind("wss://", 0) == 0) {
    rest = url.substr(6);
    a.tls = true;
  } else {
    throw std::invalid_argument("not a ws:// or wss:// URL: " + url);
  }
  const auto slash = rest.find_first_of("/?");
  std::string authority = rest.substr(0, slash);
  a.target = slash == std::string::npos ? "/" : rest.substr(slash);
  if (a.target[0] == '?') a.target = "/" + a.target;
  const auto colon = authority.rfind(':');
  a.host = authority.substr(0, colon);
  a.port = colon == std::string::npos ? (a.tls ? "443" : "80") : authority.substr(colon + 1);
  // The order matters: std::stoi is reached only for one to five digits, so it can neither throw
  // nor overflow. "99999" is parsed and refused as above 65535. Excluding "@", "[" and "]" refuses
  // user names and bracketed IPv6 addresses.
  if (a.host.empty() || a.port.empty() || a.host.find_first_of(" @[]") != std::string::npos ||
      a.port.find_first_not_of("0123456789") != std::string::npos || a.port.size() > 5 || std::stoi(a.port) > 65535 ||
      std::stoi(a.port) == 0)
    throw std::invalid_argument("bad WebSocket URL: " + url);
  return a;
}

// What the main thread hands over to the socket's io thread. Everything behind it runs there.
struct WebSocket::Io {
  // The work guard keeps run() from returning while nothing is pending, as between construction
  // and Open.
  Io() : work(ctx.get_executor()) {}
  virtual ~Io() = default;
  asio::io_context ctx;
  asio::executor_work_guard<asio::io_context::executor_type> work;
  virtual void Start(const Address& a, bool pingOn, int32_t interval, int32_t limit) = 0;
  virtual void Send(bool text, std::string data) = 0;
  virtual void Close(uint16_t code, std::string reason) = 0;
};

namespace {

using PlainStream = websocket::stream<beast::tcp_stream>;
using TlsStream = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

// Certificates are checked against the system's authorities and the extra one, always.
std::unique_ptr<ssl::context> ClientTlsContext(const std::string& extraCaFile) {
  auto c = std::make_unique<ssl::context>(ssl::context::tls_client);
  c->set_default_verify_paths();
  c->set_verify_mode(ssl::verify_peer);
  if (!extraCaFile.empty() && !engine::web::TrustCertificatesIn(c->native_handle(), extraCaFile))
    throw std::runtime_error("no authority certificate in " + extraCaFile);
  return c;
}

}  // namespace

// One implementation for both transports, chosen by the constructor. The io_context sits in the
// base, so it is destroyed after the resolver, stream and timers that use it.
template <class Stream>
struct SocketIo final : WebSocket::Io {
  static constexpr bool kTls = std::is_same_v<Stream, TlsStream>;

  SocketIo(WebSocket& o, std::unique_ptr<ssl::context> tls)
      : owner(o), tlsContext(std::move(tls)), resolver(ctx), ws(MakeStream()), ping(ctx), silence(ctx) {}

  Stream MakeStream() {
    if constexpr (kTls)
      return Stream(ctx, *tlsContext);
    else
      return Stream(ctx);
  }

  WebSocket& owner;
  std::unique_ptr<ssl::context> tlsContext;  // before the stream, which refers to it
  tcp::resolver resolver;
  Stream ws;
  asio::steady_timer ping, silence;
  beast::flat_buffer buffer;
  // Each entry is a text flag and its payload. The front entry is the one being written and must
  // stay in place until that write completes, since the stream reads straight from its bytes.
  std::deque<std::pair<bool, std::string>> writes;
  bool open = false, ended = false, pinging = false, closing = false;
  bool pingOn = false;
  int32_t interval = 0, limit = 0;
  // lastMessage is renewed by control frames as well as messages, so an answered ping also counts
  // against the silence limit.
  Clock::time_point lastMessage, pingAt;

  void Start(const WebSocket::Address& a, bool on, int32_t every, int32_t silenceLimit) override {
    pingOn = on;
    interval = every;
    limit = silenceLimit;
    resolver.async_resolve(a.host, a.port, [this, a](beast::error_code ec, tcp::resolver::results_type r) {
      if (ec) return Fail(ec);
      // This deadline stays in force through the TLS handshake, so connecting and securing the
      // connection share the 30 seconds. Name resolution is outside it.
      beast::get_lowest_layer(ws).expires_after(std::chrono::seconds(30));
      beast::get_lowest_layer(ws).async_connect(r, [this, a](beast::error_code ec2, tcp::endpoint ep) {
        if (ec2) return Fail(ec2);
        const std::string host = a.host + ":" + std::to_string(ep.port());
        if constexpr (kTls) {
          auto& tls = ws.next_layer();
          beast::error_code notIp;
          asio::ip::make_address(a.host, notIp);
          // The server's name goes out for it to choose its certificate (never an address), and
          // the certificate must be for the name or address that was dialled.
          if (notIp && !SSL_set_tlsext_host_name(tls.native_handle(), a.host.c_str()))
            return Fail(beast::error_code(static_cast<int>(::ERR_get_error()), asio::error::get_ssl_category()));
          tls.set_verify_callback(ssl::host_name_verification(a.host));
          tls.async_handshake(ssl::stream_base::client, [this, a, host](beast::error_code ec3) {
            if (ec3) return Fail(ec3);
            Upgrade(a, host);
          });
        } else {
          Upgrade(a, host);
        }
      });
    });
  }

  void Upgrade(const WebSocket::Address& a, const std::string& host) {
    // The websocket stream keeps its own timeouts, so the TCP deadline has to be lifted or it
    // would cut off a working connection. The 30 seconds set next bound the upgrade and the
    // closing handshake; idle checks are left to the timers here.
    beast::get_lowest_layer(ws).expires_never();
    ws.set_option(websocket::stream_base::timeout{std::chrono::seconds(30), websocket::stream_base::none(), false});
    ws.control_callback([this](websocket::frame_type kind, beast::string_view) {
      lastMessage = Clock::now();
      // Only one ping is outstanding at a time, so a pong that arrives while pinging is set is
      // taken as its answer without comparing payloads.
      if (kind == websocket::frame_type::pong && pinging) {
        pinging = false;
        owner.latency_ = static_cast<int32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - pingAt).count());
      }
    });
    ws.async_handshake(host, a.target, [this](beast::error_code ec) {
      if (ec) return Fail(ec);
      open = true;
      lastMessage = Clock::now();
      // Queued before the first Read, so the open handlers run ahead of any message. The handler
      // list is copied because a handler may add to it while it is being walked.
      owner.Deliver([](WebSocket& s) {
        s.open_ = true;
        for (auto& f : std::vector(s.OnOpen)) f(s);
      });
      Read();
      // Starts on the messages that were sent before the connection was open.
      Write();
      if (pingOn) {
        ArmPing();
        // The silence limit works only together with pings; with pingOn false it has no effect.
        if (limit > 0) ArmSilence(lastMessage + std::chrono::milliseconds(limit));
      }
    });
  }

  void Read() {
    ws.async_read(buffer, [this](beast::error_code ec, size_t) {
      if (ec) {
        if (ec == websocket::error::closed) {
          const auto r = ws.reason();
          return End(static_cast<uint16_t>(r.code), std::string(r.reason.data(), r.reason.size()));
        }
        return Fail(ec);
      }
      lastMessage = Clock::now();
      std::string data = beast::buffers_to_string(buffer.data());
      // Empties the buffer, or the next message would be appended to this one.
      buffer.consume(buffer.size());
      if (ws.got_text()) {
        owner.Deliver([data](WebSocket& s) {
          for (auto& f : std::vector(s.OnMessage)) f(s, data);
        });
      } else {
        WebSocket::Bytes bytes(data.begin(), data.end());
        owner.Deliver([bytes](WebSocket& s) {
          for (auto& f : std::vector(s.OnBinary)) f(s, bytes);
        });
      }
      Read();
    });
  }

  // The interval is raised to at least 1 ms so that zero or less does not spin. A tick with a ping
  // still unanswered sends nothing: at interval 1000, a ping sent at 1000 and answered at 2500
  // skips the tick at 2000, and the next goes out at 3000.
  void ArmPing() {
    ping.expires_after(std::chrono::milliseconds(std::max(interval, 1)));
    ping.async_wait([this](beast::error_code ec) {
      if (ec || ended) return;
      if (!pinging && !closing) {
        pinging = true;
        pingAt = Clock::now();
        ws.async_ping({}, [](beast::error_code) {});
      }
      ArmPing();
    });
  }

  // Messages do not touch the timer; when it fires, the deadline is worked out again. With a limit
  // of 10000 and a last message at 7000, the timer firing at 10000 is set again for 17000.
  void ArmSilence(Clock::time_point at) {
    silence.expires_at(at);
    silence.async_wait([this](beast::error_code ec) {
      if (ec || ended) return;
      const auto due = lastMessage + std::chrono::milliseconds(limit);
      if (Clock::now() < due) return ArmSilence(due);
      // The peer may not read any more, so no closing handshake is waited for.
      End(static_cast<uint16_t>(websocket::close_code::abnormal), "no message within the silence limit");
    });
  }

  // The stream allows one write at a time, so each completion starts the next. Once closing is set
  // no further entry is started.
  void Write() {
    if (writes.empty() || closing || !open) return;
    ws.text(writes.front().first);
    ws.async_write(asio::buffer(writes.front().second), [this](beast::error_code ec, size_t) {
      if (ec) return Fail(ec);
      writes.pop_front();
      Write();
    });
  }

  void Send(bool text, std::string data) override {
    if (ended) return;
    writes.emplace_back(text, std::move(data));
    // A size of 1 means no write was in flight. Otherwise the running write's completion, or the
    // open step, gets to this entry.
    if (writes.size() == 1) Write();
  }

  void Close(uint16_t code, std::string reason) override {
    if (ended || closing) return;
    // Before the upgrade there is no closing handshake to make, so the caller's own code and
    // reason are reported directly.
    if (!open) return End(code, reason);
    closing = true;
    websocket::close_reason cr;
    cr.code = code;
    cr.reason = reason;
    ws.async_close(cr, [this, code, reason](beast::error_code ec) {
      if (ec) End(code, reason);  // the read side reports the peer's answer otherwise
    });
  }

  // The socket is over: stop the timers, drop the connection, report it once.
  void End(uint16_t code, std::string reason) {
    if (ended) return;
    // Set before the cancellations, so timer callbacks and aborted operations that still arrive
    // find it and return without reporting again.
    ended = true;
    ping.cancel();
    silence.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
    owner.Deliver([code, reason](WebSocket& s) {
      s.open_ = false;
      for (auto& f : std::vector(s.OnClosed)) f(s, code, reason);
    });
  }

  void Fail(beast::error_code ec) {
    if (ended) return;
    // An aborted read during a close is no error of its own; the completion of async_close does
    // the reporting.
    if (closing && (ec == asio::error::operation_aborted)) return;
    const std::string message = ec.message();
    owner.Deliver([message](WebSocket& s) {
      for (auto& f : std::vector(s.OnErrorDesc)) f(s, message);
    });
    // The full form is category, value and message: category "c", value 5 and message "m" give
    // "c:5 m". Handlers see OnErrorDesc, then OnError, then OnClosed with the abnormal code.
    const WebSocket::Error e{message, std::string(ec.category().name()) + ":" + std::to_string(ec.value()) + " " + message};
    owner.RaiseError(&e);
    End(static_cast<uint16_t>(websocket::close_code::abnormal), message);
  }
};

// A bad URL or authority file throws here, before the thread exists. io_ must be complete before
// the thread starts, since the thread uses it at once.
WebSocket::WebSocket(std::shared_ptr<MainQueue> queue, const std::string& url, const std::string& extraCaFile)
    : queue_(std::move(queue)), url_(url), address_(Parse(url)) {
  if (address_.tls)
    io_ = std::make_unique<SocketIo<TlsStream>>(*this, ClientTlsContext(extraCaFile));
  else
    io_ = std::make_unique<SocketIo<PlainStream>>(*this, nullptr);
  thread_ = std::thread([this] { io_->ctx.run(); });
}

// Stopping abandons pending operations, so no close frame is sent and no closed event follows. The
// join must come before the members go, because io callbacks use them, and it must not happen on
// the io thread itself.
WebSocket::~WebSocket() {
  io_->work.reset();
  io_->ctx.stop();
  thread_.join();
}

// The weak pointer lets queued events outlive the socket: they are skipped once it is gone, and
// the lock keeps it alive while a handler runs. The socket must be owned by a shared_ptr, or every
// event is dropped.
void WebSocket::Deliver(std::function<void(WebSocket&)> fn) {
  std::weak_ptr<WebSocket> weak = weak_from_this();
  queue_->Post([weak, fn = std::move(fn)] {
    if (auto s = weak.lock()) fn(*s);
  });
}

void WebSocket::RaiseError(const Error* error) {
  // Copied because the caller's object may be gone by the time the queue is drained; null stays
  // null.
  std::optional<Error> m;
  if (error) m = *error;
  Deliver([m](WebSocket& s) {
    for (auto& f : std::vector(s.OnError)) f(s, m ? &*m : nullptr);
  });
}

void WebSocket::Open() {
  if (opened_) return;  // one connection per socket; nothing is reopened
  opened_ = true;
  // The settings are read here on the calling thread, so later changes to them do not reach this
  // connection.
  const bool on = StartPingThread;
  const int32_t interval = PingFrequency, limit = CloseAfterNoMessage;
  asio::post(io_->ctx, [io = io_.get(), a = address_, on, interval, limit] { io->Start(a, on, interval, limit); });
}

void WebSocket::Send(const std::string& text) {
  asio::post(io_->ctx, [io = io_.get(), text] { io->Send(true, text); });
}

void WebSocket::Send(const Bytes& bytes) {
  // Bytes travel as a string so that both kinds of message share one queue and keep their order.
  asio::post(io_->ctx, [io = io_.get(), data = std::string(bytes.begin(), bytes.end())] { io->Send(false, data); });
}

void WebSocket::Close(uint16_t code, const std::string& reason) {
  asio::post(io_->ctx, [io = io_.get(), code, reason] { io->Close(code, reason); });
}

}  // namespace net::web
