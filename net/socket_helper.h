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
  size_t PendingSends() const { return sendDataQueue.size(); }
  size_t QueuedPackets();  // received bodies waiting for the next per-frame step

 private:
  struct Sock;
  SocketHelper() = default;
  void SendOne();
  void ReceiveLoop(std::shared_ptr<Sock> s);
  void WaitLoop(std::shared_ptr<Sock> s, uint64_t gen);
  void StopThreads();

  DataHolder mDataHolder;
  ConnectCallback connectDelegate;
  ConnectCallback connectFailedDelegate;
  std::mutex dataQueueMu_;
  std::deque<std::vector<uint8_t>> dataQueue;
  std::deque<std::vector<uint8_t>> sendDataQueue;
  std::shared_ptr<Sock> socket;
  std::atomic<bool> isStopReceive{true};
  std::atomic<bool> connectfail{false};
  std::atomic<bool> connectsuccess{false};
  std::atomic<bool> connected_{false};
  std::atomic<uint64_t> gen_{0};
  std::thread waitThread_;
  std::thread recvThread_;
};

}  // namespace net
