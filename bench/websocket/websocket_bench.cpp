// ZelWebsocket beside a Boost.Beast client against the same loopback server in the same run:
// binary frames of 64 B, 1 KiB and 64 KiB pushed by the server (messages/s and MB/s), and the
// round trip of 64 B echoes (p50, p99). A summary prints the ratios after the runs.
#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <map>

#include "net/zel_websocket.h"
#include "tests/net/net_test_util.h"

using namespace nettest;

namespace {

// Server: accepts the upgrade; "go:N:SIZE" is answered by N binary frames of SIZE bytes sent
// in one write; anything else is echoed as a binary frame.
void Serve(int fd) {
  if (!Accept(fd)) return;
  ClientFrame f;
  // Serves one connection until a read fails or the client sends a close frame.
  while (ReadClientFrame(fd, f, 60000)) {
    if (f.opcode() == 8) {
      // 0x88 is a final frame with the close opcode, 8. Sending the payload back returns the
      // client's status code, which completes the closing handshake.
      SendAll(fd, ServerFrame(0x88, f.payload));  // answer the close, then hang up
      ::shutdown(fd, SHUT_RDWR);
      return;
    }
    std::string s(f.payload.begin(), f.payload.end());
    if (s.rfind("go:", 0) == 0) {
      // For "go:2000:64" the first stoul stops at the second colon and gives 2000, and the search
      // from index 3 finds that colon, so the rest gives 64.
      size_t n = std::stoul(s.substr(3)), size = std::stoul(s.substr(s.find(':', 3) + 1));
      // 0x82 marks a final binary frame. The frame is built once and copied n times into one
      // buffer, so the server's cost per frame stays small beside the client's.
      Bytes one = ServerFrame(0x82, Bytes(size, 'z')), all;
      all.reserve(one.size() * n);
      for (size_t i = 0; i < n; ++i) all.insert(all.end(), one.begin(), one.end());
      if (!SendAll(fd, all)) return;
    } else if (f.opcode() == 2 || f.opcode() == 1) {
      // Text comes back as binary too. Pings and other control frames get no answer.
      if (!SendAll(fd, ServerFrame(0x82, f.payload))) return;
    }
  }
}

// Counts binary posts; the bench thread waits on the count (a spin with yields, so the
// counting adds no system call per frame to the client's side).
class CountingHost : public net::LocalNetHost {
 public:
  // Counts just the posts named "Frame", the name ConnectZel passes for incoming messages; state
  // changes go by uncounted. The release here pairs with the acquire in WaitFor.
  void Post(std::string name, engine::lua::ValueList args) override {
    if (name == "Frame") frames.fetch_add(1, std::memory_order_release);
  }
  // Here n is a running total and not a number of new frames: the counter is never reset, so
  // callers add to the value they read before sending.
  void WaitFor(long n) {
    while (frames.load(std::memory_order_acquire) < n) std::this_thread::yield();
  }
  std::atomic<long> frames{0};
};

// Points to the server on main's stack, and is set there before any benchmark runs.
RawServer* g_server = nullptr;
std::shared_ptr<CountingHost> g_host;

// Returns once connState() is 1 or the wait gives up, so that connecting stays outside the timed
// loops.
std::shared_ptr<net::ZelWebsocket> ConnectZel() {
  auto ws = net::ZelWebsocket::New("ws://127.0.0.1:" + std::to_string(g_server->port()) + "/",
                                   "Frame", "State", {});
  ws->SetKeepAliveCfg(600000, 4);
  ws->StartConnect();
  WaitUntil([&] { return ws->connState() == 1; }, 5000);
  return ws;
}

// A blocking client on the bench thread. The io member must come before ws, which is constructed
// from it.
struct BeastClient {
  boost::asio::io_context io;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws{io};
  boost::beast::flat_buffer buf;
  BeastClient() {
    ws.next_layer().connect({boost::asio::ip::make_address("127.0.0.1"),
                             static_cast<uint16_t>(g_server->port())});
    // Without this, Nagle's algorithm could hold back small frames and distort the 64 B round
    // trips.
    ws.next_layer().set_option(boost::asio::ip::tcp::no_delay(true));
    ws.read_message_max(64 * 1024 * 1024);
    ws.handshake("127.0.0.1", "/");
    ws.binary(true);
  }
  void ReadOne() {
    ws.read(buf);
    // Each read appends to the buffer, so it is emptied here; otherwise it would grow with every
    // message.
    buf.consume(buf.size());
  }
};

// Fewer frames at the largest size keep a burst moderate: 200 * 65,536 is about 13 MB, against
// 2,000 * 1,024, about 2 MB.
long BurstOf(int64_t size) { return size >= 65536 ? 200 : 2000; }

std::map<std::string, double> g_rate;  // "zel/64" -> bytes per second
std::map<std::string, std::pair<double, double>> g_rtt;  // "zel" -> (p50 us, p99 us)

void BM_ZelThroughput(benchmark::State& state) {
  auto ws = ConnectZel();
  const long n = BurstOf(state.range(0));
  const std::string go = "go:" + std::to_string(n) + ":" + std::to_string(state.range(0));
  for (auto _ : state) {
    // Read before sending, because the first frames may arrive before SendBytes returns and would
    // be missing from a later reading.
    const long target = g_host->frames.load() + n;
    ws->SendBytes(B(go), net::WsKind::Binary);
    g_host->WaitFor(target);
  }
  // Counts payload bytes without frame headers. This call also produces the bytes_per_second
  // counter that Collect looks for.
  state.SetBytesProcessed(state.iterations() * n * state.range(0));
  state.SetItemsProcessed(state.iterations() * n);
  ws->Destroy();
}

void BM_BeastThroughput(benchmark::State& state) {
  BeastClient c;
  const long n = BurstOf(state.range(0));
  const std::string go = "go:" + std::to_string(n) + ":" + std::to_string(state.range(0));
  for (auto _ : state) {
    c.ws.write(boost::asio::buffer(go));
    // Reads exactly the n frames asked for, so nothing is left over for the next iteration.
    for (long i = 0; i < n; ++i) c.ReadOne();
  }
  state.SetBytesProcessed(state.iterations() * n * state.range(0));
  state.SetItemsProcessed(state.iterations() * n);
  c.ws.close(boost::beast::websocket::close_code::normal);
}

// Sorts the caller's samples in place. With 5,000 of them p50 is element 2,500 and p99 element
// 4,950; without samples nothing is stored and the summary shows zeros.
void Percentiles(benchmark::State& state, std::vector<double>& us, const char* key) {
  std::sort(us.begin(), us.end());
  if (us.empty()) return;
  double p50 = us[us.size() / 2], p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["p50_us"] = p50;
  state.counters["p99_us"] = p99;
  g_rtt[key] = {p50, p99};
}

void BM_ZelRoundTrip(benchmark::State& state) {
  auto ws = ConnectZel();
  Bytes msg(64, 'r');
  std::vector<double> us;
  for (auto _ : state) {
    const long target = g_host->frames.load() + 1;
    auto t0 = std::chrono::steady_clock::now();
    ws->SendBytes(msg, net::WsKind::Binary);
    g_host->WaitFor(target);
    // The clock is read before push_back runs, so growth of the vector does not count towards the
    // sample.
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  Percentiles(state, us, "zel");
  ws->Destroy();
}

void BM_BeastRoundTrip(benchmark::State& state) {
  BeastClient c;
  Bytes msg(64, 'r');
  std::vector<double> us;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    c.ws.write(boost::asio::buffer(msg));
    c.ReadOne();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
  }
  Percentiles(state, us, "beast");
  c.ws.close(boost::beast::websocket::close_code::normal);
}

class Collect : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (auto& r : runs) {
      const std::string name = r.benchmark_name();
      auto it = r.counters.find("bytes_per_second");
      // The round trips set no byte count and so lack this counter. They reach the summary through
      // g_rtt instead.
      if (it == r.counters.end()) continue;
      const std::string who = name.rfind("BM_Zel", 0) == 0 ? "zel" : "beast";
      // Cuts out the part from the first slash up to the second: "BM_ZelThroughput/64/real_time"
      // becomes "zel/64", the key main looks up.
      g_rate[who + name.substr(name.find('/'), name.find('/', name.find('/') + 1) - name.find('/'))] =
          it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

}  // namespace

BENCHMARK(BM_ZelThroughput)->Arg(64)->Arg(1024)->Arg(65536)->UseRealTime();
BENCHMARK(BM_BeastThroughput)->Arg(64)->Arg(1024)->Arg(65536)->UseRealTime();
// A fixed count gives both clients 5,000 samples, which leaves 49 above the p99 element.
BENCHMARK(BM_ZelRoundTrip)->Iterations(5000)->UseRealTime();
BENCHMARK(BM_BeastRoundTrip)->Iterations(5000)->UseRealTime();

int main(int argc, char** argv) {
  g_host = std::make_shared<CountingHost>();
  // The host is in place before any client is created, so no frame can arrive without being
  // counted.
  net::SetNetHost(g_host);
  RawServer server(Serve);
  g_server = &server;
  benchmark::Initialize(&argc, argv);
  Collect reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%8s %14s %14s %8s\n", "frame", "zel MB/s", "beast MB/s", "ratio");
  // The slash is part of the key in g_rate; size + 1 skips it for printing.
  for (const char* size : {"/64", "/1024", "/65536"}) {
    double z = g_rate["zel" + std::string(size)], b = g_rate["beast" + std::string(size)];
    std::printf("%8s %14.1f %14.1f %8.3f\n", size + 1, z / 1e6, b / 1e6, b > 0 ? z / b : 0.0);
  }
  auto z = g_rtt["zel"], b = g_rtt["beast"];
  std::printf("64 B round trip: zel p50 %.1f us p99 %.1f us; beast p50 %.1f us p99 %.1f us; p99 ratio %.3f\n",
              z.first, z.second, b.first, b.second, b.second > 0 ? z.second / b.second : 0.0);
  benchmark::Shutdown();
  // By now each benchmark has closed its own client, so the server stops with no run depending on
  // it.
  server.Stop();
  net::SetNetHost(nullptr);
  return 0;
}
