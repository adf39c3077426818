#pragma once
// Client of the framed binary TCP protocol. A connect-wait thread and a receive thread do the
// blocking work; everything that reaches the scripts happens in the per-frame step on the main
// thread, which the root object runs from its per-frame list.

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/data_holder.h"
#include "net/data_stream.h"
#include "net/net_host.h"

namespace net {

class SocketHelper : public std::enable_shared_from_this<SocketHelper> {
 public:
  using ConnectCallback = std::function<void()>;

  static std::shared_ptr<SocketHelper> CreateSocket(std::string messageType);
  static std::shared_ptr<SocketHelper> New();
  ~SocketHelper();

  void SetIp(std::string ip, int32_t port);
  // Throws std::invalid_argument for an unusable address (bad dotted form, no IPv4 address).
  void Connect(const std::string& address, int32_t port, ConnectCallback onConnect,
               ConnectCallback onFail);
  bool isConnect() const;
  void LuaSendMessgeData(const DataStream& stream);
  static std::shared_ptr<DataStream> GetStreamDataFormCSharp(int32_t length);
  void NotifyClientToReceieveData();
  void ClearReceieveData();
  void Closed();
  void ConnectCallBack();
  void ConnectFailCallBack();
  void Dispose() {}

  // The per-frame step (registered with the root object while a connection is wanted).
  void Update();

  // Bounds on the connect wait and on one send; the defaults are 5000 ms and 3000 ms.
  static void SetWaits(int32_t connect_ms, int32_t send_ms);

  std::string MessageType;
  std::string curip;
  int32_t port = 0;
  FramedHead lastHead;  // plain and enciphered head bytes of the last packet sent
  size_t PendingSends() const { return send_queue_.size(); }
  size_t QueuedPackets();  // received bodies waiting for the next per-frame step

 private:
  struct Sock;
  SocketHelper() = default;
  void SendOne();
  void ReceiveLoop(std::shared_ptr<Sock> s);
  void WaitLoop(std::shared_ptr<Sock> s, uint64_t gen);
  void StopThreads();

  std::weak_ptr<NetHost> host_;  // the host of the client's creation, whose frames run it
  DataHolder data_holder_;
  ConnectCallback on_connect_;
  ConnectCallback on_connect_failed_;
  std::mutex data_queue_mu_;
  std::deque<std::vector<uint8_t>> data_queue_;
  std::deque<std::vector<uint8_t>> send_queue_;
  std::shared_ptr<Sock> sock_;
  std::atomic<bool> stop_receive_{true};
  std::atomic<bool> connect_failed_{false};
  std::atomic<bool> connect_succeeded_{false};
  std::atomic<bool> connected_{false};
  std::atomic<uint64_t> gen_{0};
  std::thread wait_thread_;
  std::thread recv_thread_;
};

}  // namespace net
