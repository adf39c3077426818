// The order request against an order server on loopback, started by the test.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "bridges/sdk_wrapper.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "framework/startup/main_root.h"

namespace VelmarSDK {
namespace {

// Undoes form encoding: "a%26b+c" becomes "a&b c". A '%' with fewer than two characters after it
// is kept as it stands, and one followed by non-hex text makes std::stoi throw, which fails the
// test.
std::string Decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') out += ' ';
    else if (s[i] == '%' && i + 2 < s.size()) out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)), i += 2;
    else out += s[i];
  }
  return out;
}

// Splits on '&' before decoding, so an encoded ampersand, as in "Bob & Co", stays inside its
// value. Order and duplicates are kept, since the order of the fields is part of what is tested.
// An empty body gives one pair of empty strings.
std::vector<std::pair<std::string, std::string>> Fields(const std::string& body) {
  std::vector<std::pair<std::string, std::string>> out;
  size_t pos = 0;
  while (pos <= body.size()) {
    size_t amp = body.find('&', pos);
    if (amp == std::string::npos) amp = body.size();
    std::string pair = body.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    out.emplace_back(Decode(pair.substr(0, eq)), eq == std::string::npos ? "" : Decode(pair.substr(eq + 1)));
    pos = amp + 1;
  }
  return out;
}

// Serves /order on a loopback port from its own thread, keeping each body it receives and replying
// with whatever Answer last set. The handler and the test run on different threads, so the bodies,
// reply and status are touched only under the mutex.
class OrderServer {
 public:
  OrderServer() {
    server_.Post("/order", [this](const httplib::Request& req, httplib::Response& res) {
      std::string reply;
      int status = 200;
      {
        // The lock covers only the exchange with the test thread; the response is filled in from
        // local copies.
        std::lock_guard<std::mutex> lock(mu_);
        bodies_.push_back(req.body);
        reply = reply_;
        status = status_;
      }
      res.status = status;
      res.set_content(reply, "application/json");
    });
    // Binding happens here and not on the server thread, so the port is known before url() can be
    // asked for it.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();  // so that stop() always ends it
  }
  ~OrderServer() {
    // The listening loop has to end before the join, and the join has to come before the members
    // go, because destroying a joinable std::thread terminates the program.
    server_.stop();
    thread_.join();
  }
  void Answer(int status, std::string reply) {
    std::lock_guard<std::mutex> lock(mu_);
    status_ = status;
    reply_ = std::move(reply);
  }
  std::vector<std::string> bodies() {
    // Returns a copy, so the caller can read it while the server goes on receiving.
    std::lock_guard<std::mutex> lock(mu_);
    return bodies_;
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/order"; }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::vector<std::string> bodies_;
  std::string reply_;
  int status_ = 200;
};

// An order that differs between tests only in its price. The Chinese product name and the '&' and
// spaces in other fields exercise the encoding; the extension is left unset, which is sent as
// "none".
std::shared_ptr<SDKPayParams> Order(int32_t price) {
  auto p = std::make_shared<SDKPayParams>();
  p->productId = "p1";
  p->productName = "金币";
  p->productDesc = "100 gold";
  p->price = price;
  p->roleId = "r1";
  p->roleName = "Bob & Co";
  p->serverId = "s1";
  p->serverName = "S 1";
  return p;
}

// Supplies what an order needs: a logged-in user on the shared SDKWrapper and a Main component
// reachable through Main::inst. Both are static, so TearDown clears them before the next test. The
// server is the last member and so is destroyed first, while the runtime still exists.
class ReqOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SDKWrapper::Instance() = SDKWrapper();
    root = engine::SceneObject::Create("Main")->AddComponent<framework::Main>();
    framework::Main::inst = root;
    auto login = std::make_shared<SDKLoginResult>();
    login->userID = "12";
    SDKWrapper::Instance().LoginResult = login;
  }
  void TearDown() override {
    framework::Main::inst = nullptr;
    SDKWrapper::Instance() = SDKWrapper();
  }
  // Runs frames until the order routine has written its last line.
  void RunUntilAnswered() {
    // Any earlier result line would end this wait at once, so the log must be cleared before a
    // second order in the same test.
    while (!rt.log().Contains("req order success:") && !rt.log().Contains("req order error:")) {
      rt.Step();
      std::this_thread::yield();
    }
  }
  engine::TestRuntime rt;
  framework::Main* root = nullptr;
  OrderServer server;
};

TEST_F(ReqOrderTest, PostsTheSignedFieldsInOrderAndAcceptsOnlyStateOne) {
  struct Case {
    int status;
    const char* reply;
    bool accepted;
  };
  const Case cases[] = {
      {200, R"({"state":"1","data":{"orderID":"o-77","extension":"ex-1"}})", true},
      {200, R"({"state":"0","data":{"orderID":"o-78"}})", false},
      {200, "not json", false},
      {500, R"({"state":"1","data":{"orderID":"o-79"}})", false},
  };
  size_t sent = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    rt.log().Clear();
    server.Answer(c.status, c.reply);
    // A new order for each row, because an accepted reply writes its orderID and extension into
    // the object.
    auto data = Order(6);
    int calls = 0;
    std::shared_ptr<SDKPayParams> seen;
    SDKWrapper::Instance().ReqOrder(server.url(), "TESTKEY", data, [&](const std::shared_ptr<SDKPayParams>& d) {
      ++calls;
      seen = d;
    });
    RunUntilAnswered();
    // Each row sends exactly one request, including the rows whose reply is turned down.
    ASSERT_EQ(server.bodies().size(), ++sent);
    EXPECT_EQ(calls, c.accepted ? 1 : 0);
    if (c.accepted) {
      // Compares pointers: the callback receives the caller's own order, filled in, and not a
      // copy.
      EXPECT_EQ(seen, data);
      EXPECT_EQ(data->orderID.value_or(""), "o-77");
      EXPECT_EQ(data->extension.value_or(""), "ex-1");
    }
    // Only the HTTP status decides the error line. State "0" and "not json" come with status 200,
    // so they end in the success line without the callback being called.
    EXPECT_EQ(rt.log().Contains(engine::LogLevel::Error, "req order error:"), c.status >= 400);
    EXPECT_TRUE(rt.log().Contains("req order url is " + server.url()));
    EXPECT_FALSE(rt.log().Contains("TESTKEY"));
    EXPECT_FALSE(rt.log().Contains(*GenerateOrderSign(std::string("12"), *data, "TESTKEY")));  // nor the digest
  }
  const auto fields = Fields(server.bodies().front());
  // The price of 6 goes out as money 600, a factor of 100. The signature is recomputed from a
  // fresh order, since the one sent has had its extension replaced by the reply.
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"userID", "12"},         {"productID", "p1"},        {"productName", "金币"},
      {"productDesc", "100 gold"}, {"money", "600"},       {"roleID", "r1"},
      {"roleName", "Bob & Co"}, {"serverID", "s1"},         {"serverName", "S 1"},
      {"extension", "none"},    {"signType", "md5"},
      {"sign", *GenerateOrderSign(std::string("12"), *Order(6), "TESTKEY")}};
  EXPECT_EQ(fields, expected);
}

TEST_F(ReqOrderTest, RefusedOrdersSendNothing) {
  server.Answer(200, R"({"state":"1","data":{}})");
  int calls = 0;
  auto count = [&](const std::shared_ptr<SDKPayParams>&) { ++calls; };
  // 21474837 * 100 = 2147483700 is above the 32-bit maximum of 2147483647, so the order is refused
  // before sending.
  SDKWrapper::Instance().ReqOrder(server.url(), "TESTKEY", Order(21474837), count);
  RunUntilAnswered();
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "req order error:price out of range"));

  // Without this the error line from the first order would satisfy the wait for the second.
  rt.log().Clear();
  SDKWrapper::Instance().LoginResult.reset();
  SDKWrapper::Instance().ReqOrder(server.url(), "TESTKEY", Order(6), count);
  RunUntilAnswered();
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "req order error:no login result"));

  // The same price that was refused goes through at the edge of the range.
  rt.log().Clear();
  SDKWrapper::Instance().LoginResult = std::make_shared<SDKLoginResult>();
  SDKWrapper::Instance().LoginResult->userID = "12";
  SDKWrapper::Instance().ReqOrder(server.url(), "TESTKEY", Order(21474836), count);
  RunUntilAnswered();
  // Three orders but a single body: the two refused ones never reached the server.
  ASSERT_EQ(server.bodies().size(), 1u);
  // 21474836 * 100 = 2147483600 is the largest multiple of 100 that still fits in 32 bits.
  EXPECT_NE(server.bodies().front().find("money=2147483600"), std::string::npos);
  // The reply carries state "1" with empty data, so the callback runs even though no orderID came
  // back.
  EXPECT_EQ(calls, 1);
}

TEST_F(ReqOrderTest, AStalledServerEndsInAFetchErrorAfterTheTimeOut) {
  // A socket that takes connections into its backlog and never answers.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // The kernel completes connections into the backlog without an accept, so connecting succeeds
  // and it is the wait for a reply that runs out.
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  // The port was left at 0 for the system to choose; this reads back the one it picked.
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/order";

  const int saved = SDKWrapper::OrderTimeoutSeconds;
  // Shortened so that the test takes about a second. The setting is static, so it is put back as
  // soon as the routine has ended.
  SDKWrapper::OrderTimeoutSeconds = 1;
  int calls = 0;
  SDKWrapper::Instance().ReqOrder(url, "TESTKEY", Order(6), [&](const std::shared_ptr<SDKPayParams>&) { ++calls; });
  RunUntilAnswered();
  SDKWrapper::OrderTimeoutSeconds = saved;
  ::close(fd);
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "req order error:"));
  EXPECT_EQ(calls, 0);
}

TEST(OrderSettings, TimeOutsFromTheHostSettings) {
  const int total = SDKWrapper::OrderTimeoutSeconds, connect = SDKWrapper::OrderConnectTimeoutSeconds;
  EXPECT_EQ(total, 60);
  EXPECT_EQ(connect, 15);
  // The rows build on each other: a total of 30 set by the first row is still expected in the
  // last. "handled" means the name is known, not that the value was taken: 0, 3601, "10" and 2.5
  // are handled and reported but leave the old value, while an unknown name is neither handled nor
  // reported.
  struct Case {
    const char* name;
    nlohmann::json value;
    bool handled;
    int total, connect;
    bool reported;
  } cases[] = {
      {"orderTimeoutSeconds", 30, true, 30, 15, false},
      {"orderConnectTimeoutSeconds", 5, true, 30, 5, false},
      {"orderTimeoutSeconds", 0, true, 30, 5, true},
      {"orderTimeoutSeconds", 3601, true, 30, 5, true},
      {"orderConnectTimeoutSeconds", "10", true, 30, 5, true},
      {"orderConnectTimeoutSeconds", 2.5, true, 30, 5, true},
      {"bundleKey", 7, false, 30, 5, false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    EXPECT_EQ(SDKWrapper::ApplyOrderSetting(c.name, c.value, [&](const std::string& l) { lines.push_back(l); }),
              c.handled)
        << c.name << " " << c.value;
    EXPECT_EQ(SDKWrapper::OrderTimeoutSeconds, c.total) << c.name << " " << c.value;
    EXPECT_EQ(SDKWrapper::OrderConnectTimeoutSeconds, c.connect) << c.name << " " << c.value;
    EXPECT_EQ(!lines.empty(), c.reported) << c.name << " " << c.value;
  }
  // The settings are static, so later tests would otherwise run with 30 and 5.
  SDKWrapper::OrderTimeoutSeconds = total;
  SDKWrapper::OrderConnectTimeoutSeconds = connect;
}

}  // namespace
}  // namespace VelmarSDK
