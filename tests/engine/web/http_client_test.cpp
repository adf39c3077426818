/*
 * Runs real requests against an in-process HTTP server and checks the result, status, error text
 * and body that the client reports. Peer holds the scripted routes and remembers what the server
 * last received. Fetch hands a request to a WebDriver and pumps it until it is done, after which
 * the test reads both the request and the peer.
 */
#include "engine/web/http_client.h"

#include <gtest/gtest.h>

#include <atomic>

#include "tests/temp_dir.h"
#include "tests/web/web_peers.h"

namespace engine::web {
namespace {

using webtest::HttpPeer;
using webtest::PumpUntil;

// Scripted replies and faults; `release` lets a stalled reply end when the test is over.
struct Peer {
  // Atomic because the destructor writes it while the /stall handler may be polling it on a server
  // thread.
  std::atomic<bool> release{false};
  std::string lastRange, lastHeader, lastBody, lastType;
  std::mutex mu;
  // Declared last so that it is destroyed first, while the strings and the mutex that its handlers
  // reach through this still exist.
  HttpPeer http;

  Peer() {
    auto& s = http.server();
    s.Get("/hello", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard<std::mutex> l(mu);
      lastHeader = q.get_header_value("X-Token");
      r.set_content("hello", "text/plain");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("no such page", "text/plain");
    });
    s.Get("/broken", [](const httplib::Request&, httplib::Response& r) {
      r.status = 500;
      r.set_content("oops", "text/plain");
    });
    s.Get("/loop", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/loop"); });
    s.Get("/moved", [](const httplib::Request&, httplib::Response& r) { r.set_redirect("/hello"); });
    s.Get("/stall", [this](const httplib::Request&, httplib::Response& r) {
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      r.set_content("late", "text/plain");
    });
    s.Get("/short", [](const httplib::Request&, httplib::Response& r) {
      r.set_content_provider(100, "application/octet-stream", [](size_t off, size_t, httplib::DataSink& sink) {
        if (off > 0) return false;  // announced 100, sends 50, then drops the connection
        std::string half(50, 'x');
        sink.write(half.data(), half.size());
        return true;
      });
    });
    s.Post("/form", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard<std::mutex> l(mu);
      lastBody = q.body;
      // The parser keeps multipart parts apart from the body, so they are appended here as
      // [name:filename:content] to let one string describe either kind of form.
      for (const auto& [name, f] : q.files) lastBody += "[" + name + ":" + f.filename + ":" + f.content + "]";
      lastType = q.get_header_value("Content-Type");
      r.set_content("ok", "text/plain");
    });
    http.Start();
  }
  // This body runs before the members are destroyed, so a waiting /stall handler is let go before
  // the server is torn down.
  ~Peer() { release = true; }
};

std::shared_ptr<HttpRequest> Fetch(WebDriver& d, std::shared_ptr<HttpRequest> r) {
  d.Send(r);
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. An
  // unfinished request is therefore still returned and the caller's checks run on it.
  EXPECT_TRUE(PumpUntil(d, [&] { return r->isDone(); })) << r->url;
  return r;
}

TEST(HttpClient, RepliesAndFaultsGiveTheirResultAndText) {
  Peer peer;
  WebDriver d;
  struct Case {
    std::string path;
    int timeout;
    HttpRequest::Result result;
    long code;
    std::string error;  // exact, or a prefix when it ends in '*'
    std::string body;
  };
  // The code is the last status that arrived, even when the transfer then failed: 302 for the
  // endless redirect, 200 for the reply cut off halfway, and 0 for the stall, which never sent
  // one. HTTP error replies keep their body and take the status line as error text.
  const Case cases[] = {
      {"/hello", 0, HttpRequest::Result::Success, 200, "", "hello"},
      {"/moved", 0, HttpRequest::Result::Success, 200, "", "hello"},
      {"/missing", 0, HttpRequest::Result::ProtocolError, 404, "HTTP/1.1 404 Not Found", "no such page"},
      {"/broken", 0, HttpRequest::Result::ProtocolError, 500, "HTTP/1.1 500 Internal Server Error", "oops"},
      {"/loop", 0, HttpRequest::Result::ConnectionError, 302, "Maximum (10) redirects followed", ""},
      {"/stall", 1, HttpRequest::Result::ConnectionError, 0, "Operation timed out*", ""},
      {"/short", 0, HttpRequest::Result::ConnectionError, 200, "transfer closed with 50 bytes remaining*", ""},
  };
  for (const auto& c : cases) {
    auto r = std::make_shared<HttpRequest>(peer.http.Url(c.path));
    r->timeoutSeconds = c.timeout;
    Fetch(d, r);
    EXPECT_EQ(r->result(), c.result) << c.path;
    EXPECT_EQ(r->responseCode(), c.code) << c.path;
    // The empty check comes first because back() on an empty string is undefined.
    if (!c.error.empty() && c.error.back() == '*') {
      // Searching backwards from position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(r->error().rfind(c.error.substr(0, c.error.size() - 1), 0), 0u) << c.path << ": " << r->error();
    } else {
      EXPECT_EQ(r->error(), c.error) << c.path;
    }
    // An empty body in the table means not checked, not that nothing arrived: /short delivers 50
    // bytes before it fails.
    if (!c.body.empty()) {
      EXPECT_EQ(r->text(), c.body) << c.path;
    }
  }
  // Failed and timed-out requests must leave the driver just as finished ones do.
  EXPECT_EQ(d.active(), 0u);
}

TEST(HttpClient, SendsHeadersAndFormsAndKeepsResponseHeaders) {
  Peer peer;
  WebDriver d;
  auto r = std::make_shared<HttpRequest>(peer.http.Url("/hello"));
  r->SetRequestHeader("x-token", "a");
  r->SetRequestHeader("X-Token", "b");  // same name in another case: replaces
  Fetch(d, r);
  EXPECT_EQ(peer.lastHeader, "b");
  // ASSERT, because the next line dereferences what Find returns.
  ASSERT_TRUE(r->responseHeaders().Find("content-type"));
  EXPECT_EQ(*r->responseHeaders().Find("CONTENT-TYPE"), "text/plain");

  WebForm fields;
  fields.AddField("a b", "1&2");
  auto post = std::make_shared<HttpRequest>(peer.http.Url("/form"), "POST");
  post->SetUpload(fields.body(), fields.contentType());
  Fetch(d, post);
  // A space is sent as %20, not as a plus sign, and the & in the value as %26, so it cannot split
  // the field.
  EXPECT_EQ(peer.lastBody, "a%20b=1%262");
  EXPECT_EQ(peer.lastType, "application/x-www-form-urlencoded");

  WebForm files;
  files.AddField("k", "v");
  // Adding binary data switches the form from URL encoding to multipart.
  files.AddBinaryData("f", {1, 2, 3}, "a.bin", "");
  auto up = std::make_shared<HttpRequest>(peer.http.Url("/form"), "POST");
  up->SetUpload(files.body(), files.contentType());
  Fetch(d, up);
  // Only the start is compared, since the boundary that follows is not fixed by the test.
  EXPECT_EQ(peer.lastType.rfind("multipart/form-data; boundary=", 0), 0u);
  // The server's map of parts is sorted by name, so f comes before k although k was added first. A
  // plain field has an empty file name.
  EXPECT_EQ(peer.lastBody, std::string("[f:a.bin:\x01\x02\x03][k::v]"));
}

TEST(HttpClient, FileAndScriptHandlersSeeOnlyGoodReplies) {
  fhtest::TempDir tmp("fh_http_client");
  Peer peer;
  WebDriver d;
  for (std::string path : {"/hello", "/missing"}) {
    auto target = tmp.path() / ("out" + path.substr(1));
    auto r = std::make_shared<HttpRequest>(peer.http.Url(path));
    r->handler = HandlerKind::File;
    r->filePath = target.string();
    Fetch(d, r);
    EXPECT_EQ(std::filesystem::exists(target), path == "/hello") << path;
    if (path == "/hello") {
      EXPECT_EQ(webtest::ReadFile(target), "hello");
    }

    std::vector<std::string> steps;
    auto s = std::make_shared<HttpRequest>(peer.http.Url(path));
    s->handler = HandlerKind::Script;
    // The callback holds a shared pointer to the request that stores it, a cycle that would keep
    // the request alive. Clearing the script at the end of the loop breaks it.
    s->script.receiveContentLength = [&, s](int64_t n) {
      steps.push_back("len " + std::to_string(n) + " code " + std::to_string(s->responseCode()));
    };
    s->script.receiveData = [&](std::span<const uint8_t> b) {
      steps.push_back(std::string(b.begin(), b.end()));
      return true;
    };
    s->script.completeContent = [&] { steps.push_back("complete"); };
    Fetch(d, s);
    if (path == "/hello") {
      EXPECT_EQ(steps, (std::vector<std::string>{"len 5 code 200", "hello", "complete"}));
    } else {
      // The message is evaluated only on failure, when steps has a first element.
      EXPECT_TRUE(steps.empty()) << steps.front();
    }
    s->script = {};
  }
}

TEST(HttpClient, SelfSignedPeerIsRefusedUnlessItsCertificateIsTrusted) {
  fhtest::TempDir tmp("fh_http_tls");
  webtest::TestCertificate cert(tmp.path());
  HttpPeer peer(cert);
  peer.server().Get("/x", [](const httplib::Request&, httplib::Response& r) { r.set_content("secret", "text/plain"); });
  peer.Start();
  WebDriver plain;
  auto refused = Fetch(plain, std::make_shared<HttpRequest>(peer.Url("/x")));
  EXPECT_EQ(refused->result(), HttpRequest::Result::ConnectionError);
  EXPECT_NE(refused->error().find("certificate"), std::string::npos) << refused->error();
  EXPECT_TRUE(refused->body().empty());

  // Trust belongs to the driver, so a second one is used and the refusal above is tested without
  // it.
  WebDriver trusting;
  trusting.TrustCertificateFile(cert.cert);
  auto ok = Fetch(trusting, std::make_shared<HttpRequest>(peer.Url("/x")));
  EXPECT_EQ(ok->result(), HttpRequest::Result::Success) << ok->error();
  EXPECT_EQ(ok->text(), "secret");
}

TEST(HttpClient, AbortEndsARunningRequest) {
  Peer peer;
  WebDriver d;
  auto r = std::make_shared<HttpRequest>(peer.http.Url("/stall"));
  d.Send(r);
  // One pump gets the request under way. Abort must then finish it at once, with no further pump,
  // although the server is still holding its reply.
  d.Pump();
  r->Abort();
  EXPECT_TRUE(r->isDone());
  EXPECT_EQ(r->error(), "Request aborted");
  EXPECT_EQ(d.active(), 0u);
}

}  // namespace
}  // namespace engine::web
