#include "net/web/www_request.h"

#include <gtest/gtest.h>

#include <mutex>

#include "tests/web/web_peers.h"

namespace net::web {
namespace {

struct Peer {
  std::string file = webtest::Bytes(5000, 9);
  std::mutex mu;
  std::vector<std::string> seen;  // "Range|Host" per request
  webtest::HttpPeer http;
  Peer() {
    auto& s = http.server();
    s.Get("/file", [this](const httplib::Request& q, httplib::Response& r) {
      {
        std::lock_guard<std::mutex> l(mu);
        seen.push_back(q.get_header_value("Range") + "|" + q.get_header_value("Host"));
      }
      const_cast<httplib::Request&>(q).ranges.clear();  // replies are scripted whole
      size_t from = 0;
      if (std::sscanf(q.get_header_value("Range").c_str(), "bytes=%zu-", &from) == 1) {
        r.status = 206;
        r.set_header("Content-Range", "bytes " + std::to_string(from) + "-4999/5000");
      }
      r.set_content(file.substr(from), "application/octet-stream");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("nothing here", "text/plain");
    });
    http.Start();
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> l(mu);
    return seen;
  }
};

TEST(WWWRequest, StreamedDownloadResumesFromItsOffset) {
  Peer peer;
  engine::web::WebDriver d;
  for (int64_t offset : {1000, 0, -1}) {
    std::vector<std::tuple<float, int32_t, int32_t>> reports;
    std::string got;
    size_t largest = 0;
    auto w = WWWRequest::Download(
        d, peer.http.Url("/file"), [&](float p, int32_t n, int32_t t) { reports.emplace_back(p, n, t); },
        [&](const WWWRequest::Bytes& b) {
          got.append(b.begin(), b.end());
          largest = std::max(largest, b.size());
        },
        offset);
    ASSERT_TRUE(webtest::PumpUntil(d, [&] { return w->isDone(); }));
    int64_t from = offset > 0 ? offset : 0;
    EXPECT_EQ(peer.Seen().back(), (from ? "bytes=" + std::to_string(from) + "-" : std::string()) + "|127.0.0.1:" +
                                      peer.http.Url("").substr(peer.http.Url("").rfind(':') + 1));
    EXPECT_FALSE(w->error()) << *w->error();
    EXPECT_EQ(w->statusCode(), from ? 206 : 200);
    EXPECT_TRUE(got == peer.file.substr(static_cast<size_t>(from))) << offset;
    EXPECT_LE(largest, static_cast<size_t>(WWWRequest::kFragmentSize));
    ASSERT_FALSE(reports.empty());
    for (const auto& [p, n, t] : reports) {
      EXPECT_EQ(t, 5000) << offset;  // the offset counts on both sides
      EXPECT_GT(n, from);
      EXPECT_FLOAT_EQ(p, static_cast<float>(n) / 5000.0f);
    }
    EXPECT_EQ(std::get<1>(reports.back()), 5000);
    EXPECT_FLOAT_EQ(w->progress(), 1.0f);
  }
}

TEST(WWWRequest, EndStatesAndHostHeaders) {
  Peer peer;
  engine::web::WebDriver d;
  auto missing = WWWRequest::WWWSafe(d, peer.http.Url("/missing"));
  ASSERT_TRUE(webtest::PumpUntil(d, [&] { return missing->isDone(); }));
  EXPECT_EQ(missing->error().value_or(""), "状态码：404");
  EXPECT_EQ(missing->statusCode(), 404);
  EXPECT_EQ(missing->text().value_or(""), "nothing here");

  auto ok = WWWRequest::WWWSafe(d, peer.http.Url("/file"), "cdn.example.test");
  ASSERT_TRUE(webtest::PumpUntil(d, [&] { return ok->isDone(); }));
  EXPECT_FALSE(ok->error());
  EXPECT_EQ(peer.Seen().back(), "|cdn.example.test");
  EXPECT_TRUE(ok->bytes() == WWWRequest::Bytes(peer.file.begin(), peer.file.end()));

  EXPECT_THROW(WWWRequest::WWWSafe(d, peer.http.Url("/file"), "h", {{"Host", "x"}}), std::runtime_error);
  EXPECT_THROW(WWWRequest(d, "http://[bad"), std::runtime_error);

  ok->Dispose();
  ok->Dispose();  // a second call does nothing
}

}  // namespace
}  // namespace net::web
