/*
 * Runs real HTTP transfers against an in-process server and checks both what the request object
 * reports and what the server received. Each test builds a Peer, whose handlers record the headers
 * and bodies they get, and a WebDriver, then starts a request. PumpUntil drives the request until
 * its condition holds, so results are read only after that. The recorded lists are shared with the
 * server's handlers and are therefore read through Seen and Posted, which copy them under the
 * mutex.
 */
#include "net/web/www_request.h"

#include <gtest/gtest.h>

#include <mutex>

#include "tests/temp_dir.h"
#include "tests/web/web_peers.h"

namespace net::web {
namespace {

// The member http is declared last and so is destroyed first, while the buffers and the mutex that
// its handlers reach through this still exist.
struct Peer {
  std::string file = webtest::Bytes(5000, 9);
  // Guards seen, posted and postedBody. The buffers file and big do not change after construction,
  // so the handlers read them without the lock.
  std::mutex mu;
  std::string big = webtest::Bytes(4 << 20, 3);
  std::vector<std::string> seen;    // "Range|Host" per request
  std::vector<std::string> posted;  // "method|Content-Length|Host" per upload
  std::string postedBody;
  webtest::HttpPeer http;
  Peer() {
    auto& s = http.server();
    s.Get("/file", [this](const httplib::Request& q, httplib::Response& r) {
      {
        std::lock_guard<std::mutex> l(mu);
        seen.push_back(q.get_header_value("Range") + "|" + q.get_header_value("Host"));
      }
      // With ranges left in place httplib would cut the body again, although substr below has
      // already dropped the bytes before the offset.
      const_cast<httplib::Request&>(q).ranges.clear();  // replies are scripted whole
      size_t from = 0;
      // A missing Range header reads as an empty string, the scan does not return 1, and the whole
      // file goes out with status 200. "bytes=1000-" gives from = 1000, status 206, "bytes
      // 1000-4999/5000" and a body of 4000 bytes.
      if (std::sscanf(q.get_header_value("Range").c_str(), "bytes=%zu-", &from) == 1) {
        r.status = 206;
        r.set_header("Content-Range", "bytes " + std::to_string(from) + "-4999/5000");
      }
      r.set_content(file.substr(from), "application/octet-stream");
    });
    s.Post("/up", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard<std::mutex> l(mu);
      posted.push_back(q.method + "|" + q.get_header_value("Content-Length") + "|" + q.get_header_value("Host"));
      postedBody = q.body;
      r.set_content("stored", "text/plain");
    });
    s.Get("/big", [this](const httplib::Request&, httplib::Response& r) { r.set_content(big, "application/octet-stream"); });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("nothing here", "text/plain");
    });
    // The server starts only once every route is registered, so no request can meet a half-built
    // table.
    http.Start();
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> l(mu);
    return seen;
  }
  // Both values are copied under one lock, so the last entry of the list and the body belong to
  // the same upload.
  std::pair<std::vector<std::string>, std::string> Posted() {
    std::lock_guard<std::mutex> l(mu);
    return {posted, postedBody};
  }
};

TEST(WWWRequest, StreamedDownloadResumesFromItsOffset) {
  Peer peer;
  engine::web::WebDriver d;
  // 1000 resumes, while 0 and -1 both have to behave as a plain download from the start.
  for (int64_t offset : {1000, 0, -1}) {
    std::vector<std::tuple<float, int32_t, int32_t>> reports;
    std::string got;
    size_t largest = 0;
    // The callbacks hold references to locals of this iteration, so the transfer has to end before
    // the iteration does.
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
      // Strictly greater: a report comes only after new bytes have arrived, so a resume from 1000
      // never reports 1000 itself.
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
  // An HTTP error status ends the request with an error text, yet the status code and the body
  // stay readable.
  EXPECT_EQ(missing->error().value_or(""), "状态码：404");
  EXPECT_EQ(missing->statusCode(), 404);
  EXPECT_EQ(missing->text().value_or(""), "nothing here");

  auto ok = WWWRequest::WWWSafe(d, peer.http.Url("/file"), "cdn.example.test");
  ASSERT_TRUE(webtest::PumpUntil(d, [&] { return ok->isDone(); }));
  EXPECT_FALSE(ok->error());
  // The host argument replaces the Host header only; the connection still goes to the address in
  // the URL. The empty part before the bar is the absent Range.
  EXPECT_EQ(peer.Seen().back(), "|cdn.example.test");
  EXPECT_TRUE(ok->bytes() == WWWRequest::Bytes(peer.file.begin(), peer.file.end()));

  // A Host entry among the headers conflicts with the host argument and is refused at once, before
  // the driver is pumped.
  EXPECT_THROW(WWWRequest::WWWSafe(d, peer.http.Url("/file"), "h", {{"Host", "x"}}), std::runtime_error);
  EXPECT_THROW(WWWRequest(d, "http://[bad"), std::runtime_error);

  ok->Dispose();
  ok->Dispose();  // a second call does nothing
}

TEST(WWWRequest, UploadsAFileReportingItsProgress) {
  Peer peer;
  fhtest::TempDir tmp{"fh_www_upload"};
  const std::string data = webtest::Bytes(300000, 5);
  webtest::WriteFile(tmp.path() / "up.bin", data);
  engine::web::WebDriver d;
  struct Case {
    std::string file, host;
    std::string posted, body;  // what the server saw
  };
  const Case cases[] = {
      {"up.bin", "up.example.test", "POST|300000|up.example.test", data},
      // A file that is not there is sent as a POST without a body.
      {"none.bin", "", "POST|0|127.0.0.1:" + peer.http.Url("").substr(peer.http.Url("").rfind(':') + 1), ""},
  };
  for (const auto& c : cases) {
    std::vector<std::tuple<float, int32_t, int32_t>> reports;
    auto w = WWWRequest::Upload(d, peer.http.Url("/up"), (tmp.path() / c.file).string(),
                                [&](float p, int32_t sent, int32_t total) { reports.emplace_back(p, sent, total); },
                                c.host);
    ASSERT_TRUE(webtest::PumpUntil(d, [&] { return w->isDone(); })) << c.file;
    EXPECT_FALSE(w->error()) << *w->error();
    EXPECT_EQ(w->text().value_or(""), "stored");
    // The peer is shared by both cases, so the last entry is the one this iteration caused.
    const auto [posted, body] = peer.Posted();
    EXPECT_EQ(posted.back(), c.posted);
    EXPECT_TRUE(body == c.body) << c.file << " " << body.size();
    const auto n = static_cast<int32_t>(c.body.size());
    EXPECT_EQ(w->uploaded(), n);
    EXPECT_EQ(w->uploadLength(), n);
    // Without a body there is nothing to report progress on, and the checks below would divide by
    // zero.
    if (n == 0) {
      EXPECT_TRUE(reports.empty());
      continue;
    }
    ASSERT_FALSE(reports.empty());
    for (const auto& [p, sent, total] : reports) {
      EXPECT_EQ(total, n);
      EXPECT_FLOAT_EQ(p, static_cast<float>(sent) / static_cast<float>(n));
    }
    // Exact comparison works for the float here, since n divided by n is exactly 1.
    EXPECT_EQ(reports.back(), std::make_tuple(1.0f, n, n));
    EXPECT_FLOAT_EQ(w->progress(), 1.0f);
  }
}

// A listener that disposes its own request from inside a report stops the transfer there: no
// report follows and the driver lets the transfer go.
TEST(WWWRequest, DisposedFromItsOwnReport) {
  Peer peer;
  fhtest::TempDir tmp{"fh_www_dispose"};
  webtest::WriteFile(tmp.path() / "up.bin", peer.big);
  engine::web::WebDriver d;
  for (bool upload : {false, true}) {
    int calls = 0;
    // Declared before the listener, which captures it by reference, because the handle exists only
    // once Upload or Download has returned. The first report must therefore come later, while the
    // driver is pumped.
    std::shared_ptr<WWWRequest> w;
    auto stop = [&](float, int32_t, int32_t) {
      ++calls;
      w->Dispose();
    };
    if (upload)
      w = WWWRequest::Upload(d, peer.http.Url("/up"), (tmp.path() / "up.bin").string(), stop);
    else
      w = WWWRequest::Download(d, peer.http.Url("/big"), stop, [](const WWWRequest::Bytes&) {}, 0);
    // A disposed request never becomes done, so the wait is for the driver to have no active
    // transfer. Requiring a call as well rules out a pass before the first report.
    ASSERT_TRUE(webtest::PumpUntil(d, [&] { return calls > 0 && d.active() == 0; })) << upload;
    EXPECT_EQ(calls, 1) << upload;
    EXPECT_FALSE(w->isDone());
  }
}

}  // namespace
}  // namespace net::web
