#pragma once
// Client side of the WebSocket protocol over a plain TCP connection. Everything that happens
// on the connection reaches the scripts as posts to the message queue (state codes, messages);
// the client never calls Lua itself.

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "engine/meta/value.h"
#include "net/net_host.h"
#include "net/ws_frame.h"

namespace net {

// A host byte array handed to the scripts as an object (the payload of a text message).
struct ByteBuffer {
  std::vector<uint8_t> data;
  int32_t Length() const { return static_cast<int32_t>(data.size()); }
};

class ZelWebsocket : public std::enable_shared_from_this<ZelWebsocket> {
 public:
  static constexpr int32_t RecvBufferSize = 1024;
  static constexpr int32_t ConnStateInit = -1;
  static constexpr int32_t ConnStateConnecting = -2;
  static constexpr int32_t ConnStateConnected = 1;
  static constexpr int32_t ConnStateClosed = 0;
  static constexpr int32_t ACCESORY_MESSAGE_CODE_VOICE_DATA = 32;
  static constexpr int32_t smoothLength = 8;

  enum class WsState : int32_t { Init = 0, Handshake = 1, Ready = 2, Closed = 3 };
  enum class TimerType : int32_t { DNS = 0, CONN = 1, KEEPALIVE = 2 };
  struct Protocal {
    static constexpr int32_t Connect = 0;
    static constexpr int32_t Exception = -1;
    static constexpr int32_t RejectException = -2;
    static constexpr int32_t Disconnect = 1;
  };
  using MessageType = WsKind;
  using HeaderList = std::vector<std::pair<std::string, std::string>>;

  // Throws std::invalid_argument for a text that is no absolute URI or has no path.
  static std::shared_ptr<ZelWebsocket> New(const std::string& url, std::string msgFuncName,
                                           std::string stateFuncName,
                                           engine::lua::Value luaTable);
  ~ZelWebsocket();

  void SetKeepAliveCfg(int32_t interval, int32_t times);
  void SetSendRecvTimeout(int32_t sendTimeout, int32_t recvTimeout);
  void SetConnectTimeout(int32_t connectTimeout);
  void SetDNSTimeout(int32_t dnsTimeout);
  // Address literal as is; else the resolver's first IPv6 address, or its first address.
  static std::optional<ResolvedAddress> ParseIpFromHost(const std::string& host);

  void StartConnect();
  bool IsConnected();
  // Ends the connection and posts the code, as the scripts ask. The client lets go of the
  // scripts' value here: a script that keeps the client in that table would otherwise hold
  // both for ever. Posts of the ended connection still carry it; later ones carry nil.
  void Destroy(int32_t code = 1);
  std::string BuildHttpHeader();

  void SendBytes(std::span<const uint8_t> data, MessageType kind);
  void SendPing();
  void SendPong(std::span<const uint8_t> data);
  void SendVoiceData(std::span<const uint8_t> data);
  int32_t GetNetDelay() const;

  // Static byte helpers. Despite the scripts' name, GZipDeflate inflates: it unpacks gzip data.
  static std::vector<uint8_t> GZipDeflate(std::span<const uint8_t> gzip);

  int32_t connState();
  void set_connState(int32_t v);
  bool IsUsedForVoiceCommunicate() const { return voice_.load(); }
  void set_IsUsedForVoiceCommunicate(bool v) { voice_.store(v); }
  const std::string& Url() const { return url_; }
  const std::string& Host() const { return host_name_; }
  int32_t Port() const { return port_; }
  const std::string& Path() const { return path_; }
  std::optional<HeaderList> Headers();
  void SetHeaders(std::optional<HeaderList> h);

  // Inspection for tests and diagnostics.
  WsState wsState();
  int32_t TimeOutNumber();
  size_t RecvBufferBytes();
  bool HasOpenMessage();
  // Wall clock in UTC milliseconds used for pings and round-trip samples; empty restores it.
  static void SetClock(std::function<int64_t()> now);

 private:
  struct Conn;
  ZelWebsocket() = default;

  void End(int32_t code);  // Destroy without letting go of the scripts' value
  void PostState(int32_t code, const engine::lua::Value& table);
  void PostState(int32_t code) { PostState(code, lua_table_); }
  void StartTimer(TimerType kind, int32_t period_ms);
  void StopTimer();
  void ArmTimer(uint64_t id);
  void OnTimer(uint64_t id);
  void OnConnect(const std::shared_ptr<Conn>& c, bool ok);
  void BeginHandshakeRead(const std::shared_ptr<Conn>& c);
  void OnHandshakeRead(const std::shared_ptr<Conn>& c, bool failed, size_t n);
  void BeginFrameRead(const std::shared_ptr<Conn>& c);
  void OnFrameRead(const std::shared_ptr<Conn>& c, bool failed, size_t n);
  bool OnFrame(int opcode, bool fin, std::span<const uint8_t> payload);
  void Dispatch(int opcode, std::span<const uint8_t> payload);
  void TakeSample(std::span<const uint8_t> payload);
  void QueueWrite(const std::shared_ptr<Conn>& c, std::vector<uint8_t> bytes);
  void WriteNext(const std::shared_ptr<Conn>& c);
  void NextMask(uint8_t mask[4]);
  bool CurrentAndAlive(const std::shared_ptr<Conn>& c) const;

  std::recursive_mutex mu_;
  // The host of the client's creation: a late completion of a client whose host was replaced
  // (or is gone) never reaches another one.
  std::weak_ptr<NetHost> host_;
  std::shared_ptr<Conn> conn_;  // the TCP client of the latest attempt; none after Destroy
  int32_t conn_state_ = ConnStateInit;
  WsState ws_state_ = WsState::Init;
  uint64_t attempt_ = 0;
  struct Fragments {
    std::vector<uint8_t> bytes;
    int32_t opcode;
  };
  std::optional<Fragments> fragments_;
  std::atomic<bool> voice_{false};
  std::string url_, host_name_, path_;
  int32_t port_ = -1;
  std::string msg_func_name_, state_func_name_;
  std::optional<HeaderList> headers_;
  engine::lua::Value lua_table_;
  int32_t keep_alive_interval_ = 5000;
  int32_t keep_alive_times_ = 4;
  int32_t send_timeout_ = 30000;
  int32_t recv_timeout_ = 30000;
  int32_t dns_timeout_ = 10000;
  int32_t connect_timeout_ = 20000;
  std::array<std::atomic<int32_t>, smoothLength> delay_ring_{};
  std::atomic<int32_t> delay_slot_{0};
  struct Timer;
  std::unique_ptr<Timer> timer_;
  uint64_t timer_seq_ = 0;
  int32_t timeouts_ = 0;
  std::array<uint8_t, 256> mask_pool_{};
  size_t mask_used_ = sizeof(mask_pool_);
};

}  // namespace net
