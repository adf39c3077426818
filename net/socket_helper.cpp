/*
 * Runs a TCP client for framed packets while keeping the connect and receive waits off the main
 * thread. Connect opens a non-blocking socket and starts a thread that waits for the outcome and
 * reports it through atomic flags, which Update turns into callbacks. After a success Update
 * starts the receive thread, which cuts the byte stream into packet bodies and queues them behind
 * a mutex for Update to post to the host. Outgoing packets wait in a second queue that neither
 * thread touches. Closing signals the threads first, joins them, then lets go of the socket.
 */
#include "net/socket_helper.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <regex>
#include <stdexcept>

#include "net/net_host.h"

namespace net {

using engine::lua::HostObject;
using engine::lua::Value;
using engine::lua::ValueList;

namespace {
// Atomic because the connect thread reads it. WaitLoop takes the value once at its start, so a
// change does not reach a wait already running.
std::atomic<int32_t> g_connect_wait_ms{5000};
std::atomic<int32_t> g_send_wait_ms{3000};
constexpr size_t kMaxReadPerPass = 256 * 1024;
}  // namespace

// The descriptor is shared by the main thread and the worker threads; the last owner closes
// it, so a worker never reads from a number that has been reused.
struct SocketHelper::Sock {
  int fd = -1;
  ~Sock() {
    if (fd >= 0) ::close(fd);
  }
};

void SocketHelper::SetWaits(int32_t connect_ms, int32_t send_ms) {
  g_connect_wait_ms = connect_ms;
  g_send_wait_ms = send_ms;
}

std::shared_ptr<SocketHelper> SocketHelper::CreateSocket(std::string messageType) {
  auto s = New();
  s->MessageType = std::move(messageType);
  // The host's close event holds a weak reference, so the registration does not keep the client
  // alive.
  std::weak_ptr<SocketHelper> weak = s;
  if (auto host = s->host_.lock()) host->AddCloseEvent(s.get(), [weak] {
    if (auto self = weak.lock()) self->Closed();
  });
  return s;
}

// Connect and Update rely on weak_from_this and shared_from_this, so the object must be owned by a
// shared_ptr from the start. Unlike CreateSocket, this leaves MessageType empty and registers no
// close event.
std::shared_ptr<SocketHelper> SocketHelper::New() {
  std::shared_ptr<SocketHelper> s(new SocketHelper());
  s->host_ = Host();
  return s;
}

// The threads use a raw this, so both must have ended before the members are destroyed.
SocketHelper::~SocketHelper() {
  stop_receive_ = true;
  ++gen_;
  if (sock_) ::shutdown(sock_->fd, SHUT_RDWR);
  StopThreads();
  if (auto host = host_.lock()) host->RemoveUpdateEvent(this);
}

void SocketHelper::SetIp(std::string ip, int32_t p) {
  curip = std::move(ip);
  port = p;
}

// Call it after stop_receive_ and gen_ have changed, and never from one of the two threads: a
// thread cannot join itself.
void SocketHelper::StopThreads() {
  if (wait_thread_.joinable()) wait_thread_.join();
  if (recv_thread_.joinable()) recv_thread_.join();
}

void SocketHelper::Connect(const std::string& address, int32_t p, ConnectCallback onConnect,
                           ConnectCallback onFail) {
  // A client that is still connected starts over: its old threads stop before the new socket.
  if (sock_ || wait_thread_.joinable() || recv_thread_.joinable()) Closed();
  on_connect_ = std::move(onConnect);
  on_connect_failed_ = std::move(onFail);
  connect_failed_ = false;
  connect_succeeded_ = false;

  in_addr ip{};
  static const std::regex dotted("^[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}$");
  if (std::regex_match(address, dotted)) {
    if (inet_pton(AF_INET, address.c_str(), &ip) != 1)
      throw std::invalid_argument("An invalid IP address was specified: " + address);
  } else {
    auto list = ResolveHost(address);  // throws on failure
    if (list.front().v6 || inet_pton(AF_INET, list.front().text.c_str(), &ip) != 1)
      throw std::invalid_argument("The first address of " + address + " is not IPv4");
  }
  if (p < 0 || p > 65535) throw std::invalid_argument("port out of range: " + std::to_string(p));

  auto s = std::make_shared<Sock>();
  // The non-blocking mode set below lets connect() return at once with EINPROGRESS, and makes
  // send() and recv() report EAGAIN instead of stalling their thread.
  s->fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
  if (s->fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
  ::fcntl(s->fd, F_SETFL, ::fcntl(s->fd, F_GETFL) | O_NONBLOCK);
  int one = 1;
  ::setsockopt(s->fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sock_ = s;

  std::weak_ptr<SocketHelper> weak = weak_from_this();
  // Registered before connect(), so that a failure known at once still has an Update to report it.
  if (auto host = host_.lock()) host->AddUpdateEvent(this, [weak] {
    if (auto self = weak.lock()) self->Update();
  });

  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(p));
  sa.sin_addr = ip;
  int rc = ::connect(s->fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  if (rc != 0 && errno != EINPROGRESS) {
    connect_failed_ = true;  // reported on the next frame, like any failed connect
    return;
  }
  // Gives this attempt its own number. If it is 5 here, a later Closed raises gen_ to 6, and the
  // WaitLoop holding 5 ends without reporting.
  const uint64_t gen = ++gen_;
  wait_thread_ = std::thread([this, s, gen] { WaitLoop(s, gen); });
}

// Polls in slices of 10 ms so that a changed generation is noticed soon, and sets at most one of
// the two result flags before it returns.
void SocketHelper::WaitLoop(std::shared_ptr<Sock> s, uint64_t gen) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(g_connect_wait_ms.load());
  while (gen_ == gen) {
    pollfd pf{s->fd, POLLOUT, 0};
    int rc = ::poll(&pf, 1, 10);
    if (gen_ != gen) return;  // closed meanwhile: a late connect sets no flag
    if (rc > 0) {
      // Waking up does not prove success, since a refused connect wakes the poll too; SO_ERROR
      // tells the two apart.
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err == 0 && (pf.revents & POLLOUT)) {
        connect_succeeded_ = true;  // the client counts as connected from the next frame on
      } else {
        connect_failed_ = true;
      }
      return;
    }
    if (rc < 0 && errno != EINTR) {
      connect_failed_ = true;
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      connect_failed_ = true;
      return;
    }
  }
}

// While this thread runs, data_holder_ is its own and needs no lock. It is reset first because the
// previous connection may have ended in the middle of a packet.
void SocketHelper::ReceiveLoop(std::shared_ptr<Sock> s) {
  data_holder_.Reset();
  std::vector<uint8_t> chunk;
  // Sets a flag instead of calling Closed, which would join the very thread this runs on. Update
  // sees the flag and closes.
  auto fail = [&](const std::string& why) {
    NetLog(LogLevel::Info, "Failed to clientSocket error." + why);
    connect_failed_ = true;
  };
  while (!stop_receive_) {
    pollfd pf{s->fd, POLLIN, 0};
    int rc = ::poll(&pf, 1, 10);
    if (stop_receive_) return;
    if (rc < 0) {
      if (errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (rc == 0) continue;
    int avail = 0;
    if (::ioctl(s->fd, FIONREAD, &avail) < 0) return fail(std::strerror(errno));
    if (avail <= 0) {
      // Readable with nothing to read: the peer closed (or the socket failed).
      if (pf.revents & (POLLERR | POLLNVAL)) return fail("socket error");
      return fail("the connection was closed by the peer");
    }
    // With 300000 bytes waiting, this pass takes at most 262144 and leaves the rest for the next
    // poll.
    chunk.resize(std::min(static_cast<size_t>(avail), kMaxReadPerPass));
    ssize_t n = ::recv(s->fd, chunk.data(), chunk.size(), 0);
    if (n < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return fail(std::strerror(errno));
    }
    if (n == 0) return fail("the connection was closed by the peer");
    try {
      data_holder_.PushData(chunk, static_cast<int32_t>(n));
      // One read may complete several packets or none, so finished ones are taken out in a loop
      // and a partial one waits for more bytes.
      while (!stop_receive_ && data_holder_.IsFinished()) {
        auto body = data_holder_.SoketDecryptData();
        {
          std::lock_guard lk(data_queue_mu_);
          data_queue_.push_back(std::move(body));
        }
        data_holder_.mRecvData.clear();
        data_holder_.RemoveFromHead();
      }
    } catch (const std::exception& e) {
      return fail(e.what());
    }
    // A packet that failed its length or check test can never be handed on: the connection
    // ends instead of growing its buffer behind it.
    if (data_holder_.Faulted()) {
      connect_failed_ = true;
      return;
    }
  }
}

bool SocketHelper::isConnect() const { return sock_ && connected_; }

// Without a connection the packet is dropped silently. The bytes are copied, so the caller may
// reuse the stream before Update sends them.
void SocketHelper::LuaSendMessgeData(const DataStream& stream) {
  if (!isConnect()) return;
  auto v = stream.View();
  send_queue_.emplace_back(v.begin(), v.end());
}

std::shared_ptr<DataStream> SocketHelper::GetStreamDataFormCSharp(int32_t length) {
  if (length < 0) throw std::invalid_argument("negative stream length");
  return std::make_shared<DataStream>(std::vector<uint8_t>(static_cast<size_t>(length)));
}

void SocketHelper::NotifyClientToReceieveData() {
  if (auto host = host_.lock()) host->DealMessage();
}

void SocketHelper::ClearReceieveData() {
  std::lock_guard lk(data_queue_mu_);
  data_queue_.clear();
}

size_t SocketHelper::QueuedPackets() {
  std::lock_guard lk(data_queue_mu_);
  return data_queue_.size();
}

// The order matters: the flag and the new generation tell both loops to end, the shutdown wakes a
// pending poll, and the socket is released only after the joins.
void SocketHelper::Closed() {
  stop_receive_ = true;
  ++gen_;
  if (sock_) ::shutdown(sock_->fd, SHUT_RDWR);
  StopThreads();
  sock_.reset();
  connected_ = false;
  if (auto host = host_.lock()) host->RemoveUpdateEvent(this);
}

void SocketHelper::ConnectCallBack() { NetLog(LogLevel::Info, "Connect success!"); }
void SocketHelper::ConnectFailCallBack() { NetLog(LogLevel::Error, "SoketConnect Fail!"); }

void SocketHelper::Update() {
  auto keep = shared_from_this();  // a handler may drop the scripts' last reference
  auto host = host_.lock();
  if (!host) return;
  // 1. Received packets, one post and one drain each, in arrival order.
  for (;;) {
    {
      // The lock ends before DealMessage, because a handler may call QueuedPackets or
      // ClearReceieveData, which take the same non-recursive mutex.
      std::lock_guard lk(data_queue_mu_);
      if (data_queue_.empty()) break;
      auto stream = std::make_shared<DataStream>(std::move(data_queue_.front()));
      data_queue_.pop_front();
      uint16_t mainCommand = stream->ReadInt16();
      uint16_t subCommand = stream->ReadInt16();
      host->Post(MessageType, ValueList{Value(mainCommand), Value(subCommand),
                                          Value(HostObject::Of(stream))});
    }
    host->DealMessage();
  }
  // 2. At most three packets leave per frame.
  for (int i = 0; i < 3 && !send_queue_.empty(); ++i) SendOne();
  // 3. Failure.
  if (connect_failed_.exchange(false)) {
    // The failure callback is moved out, so it runs at most once per Connect. A success has
    // already cleared it, so a connection that drops later is closed without a callback.
    on_connect_ = nullptr;
    auto cb = std::move(on_connect_failed_);
    on_connect_failed_ = nullptr;
    if (cb) cb();
    Closed();
  }
  // 4. Success.
  if (connect_succeeded_.exchange(false)) {
    connected_ = static_cast<bool>(sock_);
    // Must be false before the thread starts: Closed leaves it true, and ReceiveLoop would return
    // at once.
    stop_receive_ = false;
    connect_failed_ = false;
    on_connect_failed_ = nullptr;
    if (wait_thread_.joinable()) wait_thread_.join();
    if (sock_) {
      auto s = sock_;
      recv_thread_ = std::thread([this, s] { ReceiveLoop(s); });
    }
    // A copy, because the callback may call Connect, which replaces on_connect_ while the function
    // is still running.
    auto cb = on_connect_;
    if (cb) cb();
  }
}

void SocketHelper::SendOne() {
  if (!sock_) return;
  if (!connected_) {
    Closed();
    return;
  }
  std::vector<uint8_t> body = std::move(send_queue_.front());
  send_queue_.pop_front();
  try {
    static thread_local std::mt19937 rng{std::random_device{}()};
    const uint8_t cb = static_cast<uint8_t>(std::uniform_int_distribution<int>(0, 254)(rng));
    std::vector<uint8_t> packet;
    DataHolder::FramePacket(body, cb, 0, packet, &lastHead);
    // The whole packet goes out within the budget, however the kernel splits it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(g_send_wait_ms.load());
    size_t sent = 0;
    while (sent < packet.size()) {
      // The kernel may take part of the packet: if it accepts 600 of 1000 bytes, the next pass
      // sends 400 from offset 600. MSG_NOSIGNAL turns a closed peer into an error code instead of
      // SIGPIPE.
      ssize_t n = ::send(sock_->fd, packet.data() + sent, packet.size() - sent, MSG_NOSIGNAL);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EINTR)
        throw std::runtime_error(std::strerror(errno));
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                      deadline - std::chrono::steady_clock::now()).count();
      // Out of time, the connection is closed rather than kept, since a packet cut off part way
      // would leave the peer reading the following one out of step.
      if (left <= 0) {
        Closed();
        return;
      }
      pollfd pf{sock_->fd, POLLOUT, 0};
      ::poll(&pf, 1, static_cast<int>(std::min<long long>(left, 100)));
    }
  } catch (const std::exception& e) {
    NetLog(LogLevel::Info, std::string("send error : ") + e.what());
  }
}

}  // namespace net
