/*
 * Runs a WebSocket client on NetIo() and reports to Lua by posting to named functions. An object
 * from New() has no open connection; StartConnect resolves the host and opens a Conn, OnConnect
 * sends the upgrade request, OnHandshakeRead checks the reply, and from then on OnFrameRead feeds
 * the reader, whose frames pass through OnFrame to Dispatch. Failures lead to End, which posts a
 * state code and makes a new StartConnect possible. mu_ guards the shared state and is taken again
 * by nested calls, so it has to be recursive. One timer serves first as connect deadline, then as
 * keep-alive tick.
 */
#include "net/zel_websocket.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <sys/socket.h>
#include <sys/time.h>

#include <chrono>
#include <cstring>
#include <deque>
#include <stdexcept>

#include "net/gzip.h"
#include "net/io_thread.h"

namespace net {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using engine::lua::HostObject;
using engine::lua::LuaBytes;
using engine::lua::Value;
using engine::lua::ValueList;

namespace {
std::mutex g_clock_mu;
std::function<int64_t()> g_clock;

int64_t NowMs() {
  {
    std::lock_guard lk(g_clock_mu);
    // Called with g_clock_mu held, so a clock function that calls SetClock would lock up.
    if (g_clock) return g_clock();
  }
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

void SetSockTimeout(int fd, int opt, int32_t ms) {
  // Zero or less leaves the system's own setting; 1500 ms becomes 1 s and 500000 microseconds.
  if (ms <= 0) return;
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  ::setsockopt(fd, SOL_SOCKET, opt, &tv, sizeof tv);
}
}  // namespace

// One TCP connection attempt and everything that belongs to it; handlers hold it, so a late
// completion finds its own connection and never a newer one.
struct ZelWebsocket::Conn {
  explicit Conn(asio::io_context& io) : sock(io) {}
  tcp::socket sock;
  bool alive = true;       // false once ended; nothing of it touches the object's state again
  bool connected = false;  // TCP connect succeeded and not yet ended
  bool ready = false;      // handshake accepted
  // Key of the request that was sent; the reply's accept value is checked against it.
  std::string key;
  std::vector<uint8_t> hs;  // handshake buffer
  size_t hs_received = 0;
  WsFrameReader reader;
  std::deque<std::vector<uint8_t>> outq;  // one write outstanding, the rest wait in order
  bool writing = false;
  // The scripts' value for the posts of this connection once Destroy let go of it; released
  // with the connection's last outstanding completion.
  std::optional<Value> table;
};

struct ZelWebsocket::Timer {
  explicit Timer(asio::io_context& io) : t(io) {}
  asio::steady_timer t;
  TimerType kind = TimerType::DNS;
  int32_t period = 0;
  // Marks one start of the timer, so that a late completion of an earlier start can be told apart.
  uint64_t id = 0;
};

void ZelWebsocket::SetClock(std::function<int64_t()> now) {
  std::lock_guard lk(g_clock_mu);
  g_clock = std::move(now);
}

// Splits the URL by hand and throws std::invalid_argument for one it cannot use; nothing is
// resolved or opened yet. For the scheme "ws", colon is 2 and the authority begins at 5. The path
// is everything from the first slash on, query included, and is required.
std::shared_ptr<ZelWebsocket> ZelWebsocket::New(const std::string& url, std::string msgFuncName,
                                                std::string stateFuncName, Value luaTable) {
  // Absolute URI: scheme ":" "//" authority, then the path (required here).
  size_t colon = url.find(':');
  auto bad = [&](const char* why) {
    return std::invalid_argument("Invalid URI: " + std::string(why) + ": " + url);
  };
  if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(url[0])))
    throw bad("no scheme");
  for (size_t i = 1; i < colon; ++i) {
    char ch = url[i];
    if (!std::isalnum(static_cast<unsigned char>(ch)) && ch != '+' && ch != '-' && ch != '.')
      throw bad("bad scheme");
  }
  if (url.compare(colon + 1, 2, "//") != 0) throw bad("no authority");
  const size_t auth_start = colon + 3;
  size_t slash = url.find('/', auth_start);
  size_t auth_end = url.find_first_of("/?#", auth_start);
  if (auth_end == std::string::npos) auth_end = url.size();
  std::string authority = url.substr(auth_start, auth_end - auth_start);
  if (size_t at = authority.rfind('@'); at != std::string::npos) authority = authority.substr(at + 1);
  std::string host;
  std::string port_text;
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    if (close == std::string::npos) throw bad("unterminated IPv6 host");
    host = authority.substr(0, close + 1);
    std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') throw bad("bad port");
      port_text = rest.substr(1);
    }
  } else {
    size_t pc = authority.rfind(':');
    host = authority.substr(0, pc);
    if (pc != std::string::npos) port_text = authority.substr(pc + 1);
  }
  if (host.empty()) throw bad("no host");
  // -1 means that the URL named no port. No default is derived from the scheme, and StartConnect
  // makes no connection for -1.
  int32_t port = -1;
  if (!port_text.empty()) {
    // Five digits keep stoi within range; 99999 passes here and fails the limit below.
    if (port_text.size() > 5) throw bad("bad port");
    for (char ch : port_text)
      if (!std::isdigit(static_cast<unsigned char>(ch))) throw bad("bad port");
    port = std::stoi(port_text);
    if (port > 65535) throw bad("bad port");
  }
  if (slash == std::string::npos) throw bad("no path");

  // Has to be owned by a shared_ptr: the handlers take their weak reference from weak_from_this().
  std::shared_ptr<ZelWebsocket> ws(new ZelWebsocket());
  ws->msg_func_name_ = std::move(msgFuncName);
  ws->state_func_name_ = std::move(stateFuncName);
  ws->url_ = url;
  ws->host_name_ = host;
  ws->port_ = port;
  ws->path_ = url.substr(slash);
  ws->lua_table_ = std::move(luaTable);
  ws->host_ = net::Host();
  ws->conn_ = std::make_shared<Conn>(NetIo());
  ws->conn_->alive = false;
  return ws;
}

// Completions still pending keep their own Conn but find the weak reference expired and do
// nothing.
ZelWebsocket::~ZelWebsocket() {
  // Nobody can reach the object any more: end its connection quietly.
  if (conn_ && conn_->alive) {
    conn_->alive = false;
    boost::system::error_code ec;
    conn_->sock.close(ec);
  }
  if (timer_) timer_->t.cancel();
}

// The interval is read when the handshake ends, so a change waits for the next connection; the
// count is read on each tick and acts at once.
void ZelWebsocket::SetKeepAliveCfg(int32_t interval, int32_t times) {
  std::lock_guard lk(mu_);
  keep_alive_interval_ = interval;
  keep_alive_times_ = times;
}
// Put on the socket when StartConnect opens it; a socket already open is not changed.
void ZelWebsocket::SetSendRecvTimeout(int32_t s, int32_t r) {
  std::lock_guard lk(mu_);
  send_timeout_ = s;
  recv_timeout_ = r;
}
void ZelWebsocket::SetConnectTimeout(int32_t t) {
  std::lock_guard lk(mu_);
  connect_timeout_ = t;
}
// Covers more than the lookup: the timer runs from StartConnect until the TCP connect completes.
void ZelWebsocket::SetDNSTimeout(int32_t t) {
  std::lock_guard lk(mu_);
  dns_timeout_ = t;
}

std::optional<ResolvedAddress> ZelWebsocket::ParseIpFromHost(const std::string& host) {
  ResolvedAddress a;
  if (ParseAddressLiteral(host, &a)) return a;
  try {
    auto list = ResolveHost(host);
    // The first IPv6 address wins; without one, the first entry is taken. An exception from the
    // lookup becomes nullopt.
    for (auto& r : list)
      if (r.v6) return r;
    return list.front();
  } catch (...) {
    return std::nullopt;
  }
}

int32_t ZelWebsocket::connState() {
  std::lock_guard lk(mu_);
  return conn_state_;
}
// Changes only the number that StartConnect tests; socket, timer and attempt stay as they are.
void ZelWebsocket::set_connState(int32_t v) {
  std::lock_guard lk(mu_);
  conn_state_ = v;
}
std::optional<ZelWebsocket::HeaderList> ZelWebsocket::Headers() {
  std::lock_guard lk(mu_);
  return headers_;
}
void ZelWebsocket::SetHeaders(std::optional<HeaderList> h) {
  std::lock_guard lk(mu_);
  headers_ = std::move(h);
}
ZelWebsocket::WsState ZelWebsocket::wsState() {
  std::lock_guard lk(mu_);
  return ws_state_;
}
int32_t ZelWebsocket::TimeOutNumber() {
  std::lock_guard lk(mu_);
  return timeouts_;
}
size_t ZelWebsocket::RecvBufferBytes() {
  std::lock_guard lk(mu_);
  return conn_ ? conn_->reader.BufferSize() : 0;
}
bool ZelWebsocket::HasOpenMessage() {
  std::lock_guard lk(mu_);
  return fragments_.has_value();
}

bool ZelWebsocket::IsConnected() {
  std::lock_guard lk(mu_);
  return conn_ && conn_->alive && conn_->connected;
}

// Call with mu_ held. The pointer compare rules out a connection that was replaced, the flag one
// that was ended.
bool ZelWebsocket::CurrentAndAlive(const std::shared_ptr<Conn>& c) const {
  return c == conn_ && c->alive;
}

void ZelWebsocket::PostState(int32_t code, const Value& table) {
  if (auto host = host_.lock()) host->Post(state_func_name_, ValueList{table, Value(code)});
}

std::string ZelWebsocket::BuildHttpHeader() {
  std::lock_guard lk(mu_);
  // Each call replaces the key that the reply is checked against, so a call between sending the
  // request and reading the reply would make the check fail.
  std::string key = MakeWebSocketKey();
  if (conn_) conn_->key = key;
  return BuildUpgradeRequest(path_, host_name_, port_, key, headers_ ? *headers_ : HeaderList{});
}

// ---- timers -------------------------------------------------------------------------------

void ZelWebsocket::StartTimer(TimerType kind, int32_t period_ms) {
  if (!timer_) timer_ = std::make_unique<Timer>(NetIo());
  timer_->t.cancel();
  timer_->kind = kind;
  timer_->period = period_ms > 0 ? period_ms : 1;
  // The new id makes completions of the previous start stale, even those already queued when
  // cancel() came too late to stop them.
  timer_->id = ++timer_seq_;
  timer_->t.expires_after(std::chrono::milliseconds(timer_->period));
  ArmTimer(timer_->id);
}

void ZelWebsocket::ArmTimer(uint64_t id) {
  std::weak_ptr<ZelWebsocket> weak = weak_from_this();
  // The error code is ignored because OnTimer tells a cancelled wait by its id.
  timer_->t.async_wait([weak, id](const boost::system::error_code&) {
    if (auto self = weak.lock()) self->OnTimer(id);
  });
}

void ZelWebsocket::StopTimer() {
  timeouts_ = 0;
  if (timer_) {
    timer_->t.cancel();  // never waits, so a handler may stop its own timer
    timer_->id = 0;
    timer_.reset();
  }
}

void ZelWebsocket::OnTimer(uint64_t id) {
  std::lock_guard lk(mu_);
  if (!timer_ || timer_->id != id) return;  // stopped or restarted meanwhile
  if (timer_->kind == TimerType::DNS) {
    StopTimer();
    if (!(conn_ && conn_->alive && conn_->connected)) End(Protocal::Disconnect);
    return;
  }
  if (timer_->kind == TimerType::KEEPALIVE) {
    // Rearm first: the tick may end the connection, which drops the timer.
    timer_->t.expires_at(timer_->t.expiry() + std::chrono::milliseconds(timer_->period));
    // The next expiry counts from the last one rather than from now, so late handlers do not make
    // the ticks drift.
    ArmTimer(id);
    // A pong sets timeouts_ back to 0. With keep_alive_times_ = 3 and no pong, ticks one to three
    // each send a ping and the fourth ends the connection.
    if (timeouts_ < keep_alive_times_) {
      ++timeouts_;
      SendPing();
    } else {
      End(Protocal::Disconnect);
    }
  }
}

// ---- connection ---------------------------------------------------------------------------

void ZelWebsocket::StartConnect() {
  uint64_t attempt;
  std::string host;
  {
    std::lock_guard lk(mu_);
    // A call in any other state is ignored, so an attempt under way is not started twice.
    if (conn_state_ != ConnStateInit && conn_state_ != ConnStateClosed) return;
    StartTimer(TimerType::DNS, dns_timeout_);
    conn_state_ = ConnStateConnecting;
    attempt = ++attempt_;
    host = host_name_;
  }
  // Resolution blocks the caller but runs outside the lock, so the DNS timer can end the
  // attempt on time; the attempt number then tells us not to go on.
  auto addr = ParseIpFromHost(host);
  std::lock_guard lk(mu_);
  // A failed lookup ends nothing here; the DNS timer, still running, leads to the Disconnect.
  if (!addr || attempt != attempt_ || conn_state_ != ConnStateConnecting) return;
  try {
    if (port_ < 0 || port_ > 65535) return;  // the DNS timer ends the attempt
    auto ip = asio::ip::make_address(addr->text);
    auto c = std::make_shared<Conn>(NetIo());
    c->sock.open(ip.is_v6() ? tcp::v6() : tcp::v4());
    c->sock.set_option(tcp::no_delay(true));
    SetSockTimeout(c->sock.native_handle(), SO_SNDTIMEO, send_timeout_);
    SetSockTimeout(c->sock.native_handle(), SO_RCVTIMEO, recv_timeout_);
    if (conn_ && conn_->alive) {
      // Its aborted read then counts as late: it may still post a state but cannot end the new
      // attempt.
      conn_->alive = false;
      boost::system::error_code ec;
      conn_->sock.close(ec);
    }
    conn_ = c;
    std::weak_ptr<ZelWebsocket> weak = weak_from_this();
    c->sock.async_connect(tcp::endpoint(ip, static_cast<uint16_t>(port_)),
                          [weak, c](const boost::system::error_code& ec) {
                            if (auto self = weak.lock()) self->OnConnect(c, !ec);
                          });
  } catch (...) {
    // Swallowed: the DNS timer ends the attempt.
  }
}

void ZelWebsocket::OnConnect(const std::shared_ptr<Conn>& c, bool ok) {
  std::lock_guard lk(mu_);
  if (!CurrentAndAlive(c)) return;  // the attempt was ended meanwhile: a late completion is dropped
  StopTimer();
  if (!ok || !c->sock.is_open()) {
    End(Protocal::Disconnect);
    return;
  }
  c->connected = true;
  std::string req = BuildHttpHeader();
  // Queued directly: SendBytes would frame and mask the text, and it refuses to send before the
  // state is Ready.
  QueueWrite(c, std::vector<uint8_t>(req.begin(), req.end()));
  c->hs.assign(RecvBufferSize, 0);
  c->hs_received = 0;
  // End leaves ws_state_ alone, so it can still be Ready from an earlier connection; this keeps
  // SendBytes shut until the new handshake is accepted.
  ws_state_ = WsState::Handshake;
  BeginHandshakeRead(c);
}

void ZelWebsocket::BeginHandshakeRead(const std::shared_ptr<Conn>& c) {
  std::weak_ptr<ZelWebsocket> weak = weak_from_this();
  // Appends behind what has arrived, since the head may come in several pieces. The captured c
  // keeps the buffer alive for the read.
  c->sock.async_read_some(
      asio::buffer(c->hs.data() + c->hs_received, c->hs.size() - c->hs_received),
      [weak, c](const boost::system::error_code& ec, size_t n) {
        if (auto self = weak.lock()) self->OnHandshakeRead(c, bool(ec), n);
      });
}

void ZelWebsocket::OnHandshakeRead(const std::shared_ptr<Conn>& c, bool failed, size_t n) {
  std::lock_guard lk(mu_);
  const bool current = CurrentAndAlive(c);
  if (failed || n == 0) {
    // An attempt that was already ended only reports the failure of its outstanding read.
    if (current) End(Protocal::RejectException);
    else PostState(c->ready ? Protocal::Exception : Protocal::RejectException, c->table.value_or(lua_table_));
    return;
  }
  if (!current) return;
  c->hs_received += n;
  std::string_view got(reinterpret_cast<const char*>(c->hs.data()), c->hs_received);
  size_t head_len = FindHeadEnd(got);
  if (head_len == 0) {
    BeginHandshakeRead(c);  // a full buffer leaves no room: that read returns 0 and ends it
    return;
  }
  if (!CheckUpgradeReply(got.substr(0, head_len), c->key)) {
    End(Protocal::RejectException);
    return;
  }
  conn_state_ = ConnStateConnected;
  ws_state_ = WsState::Ready;
  c->ready = true;
  fragments_.reset();
  PostState(Protocal::Connect);
  const size_t left = c->hs_received - head_len;
  c->reader.Reset();
  // Frames may follow the head in the same read. They fit only while RecvBufferSize is no larger
  // than the reader's block of 65536 bytes.
  if (left) {
    auto span = c->reader.WriteSpan();
    std::memcpy(span.data(), c->hs.data() + head_len, left);
    auto fault = c->reader.Commit(left, [this](int op, bool fin, std::span<const uint8_t> p) {
      return OnFrame(op, fin, p);
    });
    if (fault != WsFrameReader::Fault::None && CurrentAndAlive(c)) End(Protocal::Exception);
  }
  std::vector<uint8_t>().swap(c->hs);
  if (!CurrentAndAlive(c)) return;
  BeginFrameRead(c);
  // Started only now, so the first ping goes out one interval after the handshake.
  StartTimer(TimerType::KEEPALIVE, keep_alive_interval_);
}

void ZelWebsocket::BeginFrameRead(const std::shared_ptr<Conn>& c) {
  std::weak_ptr<ZelWebsocket> weak = weak_from_this();
  // Only one read is outstanding at a time, so the span stays put until OnFrameRead commits it.
  auto span = c->reader.WriteSpan();
  c->sock.async_read_some(asio::buffer(span.data(), span.size()),
                          [weak, c](const boost::system::error_code& ec, size_t n) {
                            if (auto self = weak.lock()) self->OnFrameRead(c, bool(ec), n);
                          });
}

void ZelWebsocket::OnFrameRead(const std::shared_ptr<Conn>& c, bool failed, size_t n) {
  std::lock_guard lk(mu_);
  const bool current = CurrentAndAlive(c);
  // Closing the socket fails the outstanding read, so an ended connection can post twice: End's
  // code first, then Exception from here.
  if (failed || n == 0) {
    if (current) End(Protocal::Exception);
    else PostState(Protocal::Exception, c->table.value_or(lua_table_));
    return;
  }
  if (!current) return;
  auto fault = c->reader.Commit(n, [this](int op, bool fin, std::span<const uint8_t> p) {
    return OnFrame(op, fin, p);
  });
  if (fault != WsFrameReader::Fault::None && CurrentAndAlive(c)) End(Protocal::Exception);
  if (!CurrentAndAlive(c)) return;  // a frame ended the connection: no further read
  BeginFrameRead(c);
}

bool ZelWebsocket::OnFrame(int opcode, bool fin, std::span<const uint8_t> payload) {
  Conn* const c = conn_.get();  // the handler's caller keeps it alive
  // Control frames may arrive between the fragments of a message, so they go straight out and
  // leave fragments_ alone.
  if (opcode >= 8) {
    Dispatch(opcode, payload);
  } else if (!fin) {
    if (!fragments_) {
      // The first fragment carries the real opcode, continuations carry 0. Opcode 1 with "ab" and
      // no fin, then opcode 0 with "c" and fin, dispatches opcode 1 with "abc".
      fragments_.emplace(Fragments{{}, opcode});
      fragments_->bytes.reserve(131072);
    }
    // Tested before the insert, so the held bytes do not go over the cap.
    if (static_cast<int64_t>(fragments_->bytes.size() + payload.size()) > WsLimits::MaxMessage()) {
      End(Protocal::Exception);
      return false;
    }
    fragments_->bytes.insert(fragments_->bytes.end(), payload.begin(), payload.end());
  } else if (!fragments_) {
    Dispatch(opcode, payload);
  } else {
    if (static_cast<int64_t>(fragments_->bytes.size() + payload.size()) > WsLimits::MaxMessage()) {
      End(Protocal::Exception);
      return false;
    }
    Fragments f = std::move(*fragments_);
    fragments_.reset();
    f.bytes.insert(f.bytes.end(), payload.begin(), payload.end());
    Dispatch(f.opcode, f.bytes);
  }
  // False stops the reader from taking out frames that were behind the one that ended the
  // connection.
  return c && conn_.get() == c && c->alive;
}

void ZelWebsocket::Dispatch(int opcode, std::span<const uint8_t> payload) {
  switch (opcode) {
    case 0:
      return;  // a lone continuation: dropped
    case 1: {
      // Copied, because the payload view is valid only during this call.
      auto bytes = std::make_shared<ByteBuffer>();
      bytes->data.assign(payload.begin(), payload.end());
      if (auto host = host_.lock())
        host->Post("WebSocket", ValueList{Value(HostObject::Of(shared_from_this())), Value(HostObject::Of(bytes))});
      return;
    }
    case 8:
      End(Protocal::Exception);
      return;
    case 9:
      // Answers with the same bytes; a longer payload could not be sent back, as the encoder
      // refuses control frames over 125 bytes.
      if (payload.size() <= 125) SendBytes(payload, WsKind::Pong);
      return;
    case 10:
      timeouts_ = 0;
      TakeSample(payload);
      return;
    default:
      // Binary (after the voice hook, which takes nothing out) and unknown opcodes.
      ValueList args;  // built in place: an initializer list would copy the payload once more
      args.reserve(3);
      args.push_back(lua_table_);
      args.emplace_back(int32_t{opcode});
      args.emplace_back(LuaBytes(payload.data(), payload.size()));
      if (auto host = host_.lock()) host->Post(msg_func_name_, std::move(args));
  }
}

// Reads back the little-endian send time that SendPing put in the ping: sent at 1000 and answered
// at 1045 gives a sample of 45 ms. The sample then overwrites the oldest slot of the ring.
// Payloads under 8 bytes are ignored.
void ZelWebsocket::TakeSample(std::span<const uint8_t> payload) {
  if (payload.size() < 8) return;
  int64_t sent = 0;
  for (int i = 7; i >= 0; --i) sent = (sent << 8) | payload[static_cast<size_t>(i)];
  const int32_t sample = static_cast<int32_t>(NowMs() - sent);
  int32_t sn = delay_slot_.load(std::memory_order_relaxed) + 1;
  if (sn >= smoothLength) sn = 0;
  delay_slot_.store(sn, std::memory_order_relaxed);
  delay_ring_[static_cast<size_t>(sn)].store(sample, std::memory_order_relaxed);
}

int32_t ZelWebsocket::GetNetDelay() const {
  int64_t sum = 0;
  // The slots are atomic, so no lock is taken. The sum is divided by the full ring size, however
  // few samples have come.
  for (auto& s : delay_ring_) sum += s.load(std::memory_order_relaxed);
  return static_cast<int32_t>(sum / smoothLength);
}

void ZelWebsocket::Destroy(int32_t code) {
  std::lock_guard lk(mu_);
  // Comes first, since it still posts a state and closes the socket through conn_.
  End(code);
  // The ended connection keeps the value for its own late posts; the client lets go of it.
  if (conn_) conn_->table = std::move(lua_table_);
  lua_table_ = Value();
  // Handlers keep the Conn alive; with conn_ empty, none of them counts as current any more.
  conn_.reset();
}

void ZelWebsocket::End(int32_t code) {
  std::lock_guard lk(mu_);
  // Posted on each call, even when no connection is alive.
  PostState(code);
  if (conn_ && conn_->alive) {
    conn_->alive = false;
    conn_->connected = false;
    boost::system::error_code ec;
    conn_->sock.shutdown(tcp::socket::shutdown_both, ec);
    conn_->sock.close(ec);
  }
  conn_state_ = ConnStateInit;
  ++attempt_;  // a resolution still running for an ended attempt must not go on
  StopTimer();
  fragments_.reset();  // no part of this connection's message may reach the next one
}

// ---- sending ------------------------------------------------------------------------------

void ZelWebsocket::NextMask(uint8_t mask[4]) {
  // Random bytes are fetched a pool at a time and four of them make one mask, which saves a system
  // call per frame. Call with mu_ held.
  if (mask_used_ + 4 > mask_pool_.size()) {
    CryptoRandom(mask_pool_.data(), mask_pool_.size());
    mask_used_ = 0;
  }
  std::memcpy(mask, mask_pool_.data() + mask_used_, 4);
  mask_used_ += 4;
}

void ZelWebsocket::SendBytes(std::span<const uint8_t> data, MessageType kind) {
  std::lock_guard lk(mu_);
  const auto& c = conn_;
  // Dropped silently unless the handshake is done; nothing is kept for later.
  if (!c || !c->alive || !c->connected || ws_state_ != WsState::Ready) return;
  uint8_t mask[4];
  NextMask(mask);
  std::vector<uint8_t> frame;
  if (!EncodeClientFrameInto(data, kind, mask, frame)) return;
  QueueWrite(c, std::move(frame));
}

void ZelWebsocket::QueueWrite(const std::shared_ptr<Conn>& c, std::vector<uint8_t> bytes) {
  c->outq.push_back(std::move(bytes));
  // A second async_write on the same socket could mix its bytes into the first, so frames go out
  // one at a time.
  if (!c->writing) WriteNext(c);
}

void ZelWebsocket::WriteNext(const std::shared_ptr<Conn>& c) {
  if (c->outq.empty() || !c->alive) {
    c->writing = false;
    c->outq.clear();
    return;
  }
  c->writing = true;
  std::weak_ptr<ZelWebsocket> weak = weak_from_this();
  // The buffer points into the queue's front element, which therefore stays there until the
  // completion; push_back on a deque does not move it.
  asio::async_write(c->sock, asio::buffer(c->outq.front()),
                    [weak, c](const boost::system::error_code&, size_t) {
                      auto self = weak.lock();
                      if (!self) return;
                      std::lock_guard lk(self->mu_);
                      c->outq.pop_front();  // a failure is swallowed and changes nothing
                      self->WriteNext(c);
                    });
}

void ZelWebsocket::SendPing() {
  int64_t now = NowMs();
  uint8_t p[8];
  // Low byte first, as TakeSample reads it: 258 gives 2, 1 and six zeros.
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(now) >> (8 * i));
  SendBytes(p, WsKind::Ping);
}

// Over 125 bytes the encoder refuses and nothing is sent.
void ZelWebsocket::SendPong(std::span<const uint8_t> data) { SendBytes(data, WsKind::Pong); }

void ZelWebsocket::SendVoiceData(std::span<const uint8_t> data) {
  // No voice format is defined: the prepared buffer is never filled, so the frame is empty.
  std::vector<uint8_t> buffer;
  buffer.reserve(data.size() + 16);
  SendBytes(buffer, WsKind::Binary);
}

std::vector<uint8_t> ZelWebsocket::GZipDeflate(std::span<const uint8_t> gzip) {
  return GzipInflate(gzip);
}

}  // namespace net
