/*
 * Checks the web request wrapper against a loopback server with one route per kind of reply. A
 * request is sent and the driver is pumped until the engine's part is done. The wrapper's own
 * isDone then post-processes the reply into okData, inflating gzip bodies, and later reads such as
 * okText and texture build on that. The tests also cover the factories that clean the URL and
 * apply headers, the choice of download handler by key, and what Dispose clears.
 */
#include "net/web/web_http.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/io/log.h"
#include "engine/res/assets.h"
#include "tests/engine/res/fixtures.h"
#include "tests/web/web_peers.h"

namespace net::web {
namespace {

using webtest::Gzip;

struct Fixture : ::testing::Test {
  webtest::HttpPeer peer;
  engine::web::WebDriver driver;
  std::shared_ptr<engine::CaptureSink> log = std::make_shared<engine::CaptureSink>();
  // Initialised after log, which it registers. TearDown removes the sink by this number, so later
  // tests do not write into it.
  int sink = engine::Log::AddSink(log);
  // Written on a server thread under mu, and read by the test once the reply has arrived.
  std::string seenHeaders;
  std::mutex mu;

  void SetUp() override {
    auto& s = peer.server();
    s.Get("/gz", [](const httplib::Request&, httplib::Response& r) {
      // The upper-case spelling checks that the encoding is matched without regard to case.
      r.set_header("Content-Encoding", "GZIP");
      r.set_content(Gzip("inflated body"), "text/plain");
    });
    s.Get("/fakegz", [](const httplib::Request&, httplib::Response& r) {
      r.set_header("Content-Encoding", "gzip");
      r.set_content("plain, not gzip", "text/plain");
    });
    s.Get("/plain", [this](const httplib::Request& q, httplib::Response& r) {
      std::lock_guard<std::mutex> l(mu);
      // Joins the values of A and B and a 0 or 1 for a header with an empty name, so one string
      // shows what was really sent.
      seenHeaders = q.get_header_value("A") + "|" + q.get_header_value("B") + "|" + std::to_string(q.has_header(""));
      r.set_content("plain body", "text/plain");
    });
    s.Get("/chunked", [](const httplib::Request&, httplib::Response& r) {
      r.set_chunked_content_provider("text/plain", [](size_t off, httplib::DataSink& sink) {
        if (off == 0) sink.write("abcdef", 6); else sink.done();
        return true;
      });
    });
    s.Get("/badlen", [](const httplib::Request&, httplib::Response& r) {
      r.set_header("Content-Length", "abc");
      r.set_chunked_content_provider("text/plain", [](size_t off, httplib::DataSink& sink) {
        if (off == 0) sink.write("abcd", 4); else sink.done();
        return true;
      });
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) {
      r.status = 404;
      r.set_content("gone", "text/plain");
    });
    // The route has a plain space because httplib decodes "%20" in the path before matching.
    s.Get("/a b", [](const httplib::Request&, httplib::Response& r) { r.set_content("spaced", "text/plain"); });
    s.Put("/put", [](const httplib::Request& q, httplib::Response& r) { r.set_content("got " + q.body, "text/plain"); });
    s.Get("/png", [](const httplib::Request&, httplib::Response& r) {
      r.set_content(test_fixtures::MakePng(3, 5), "image/png");
    });
    peer.Start();
  }
  void TearDown() override { engine::Log::RemoveSink(sink); }

  // Waits on the engine's request and not on the wrapper's isDone, which leaves the
  // post-processing to the test's own first call.
  void Finish(WebHttp& w) {
    w.SendWebRequest();
    ASSERT_TRUE(webtest::PumpUntil(driver, [&] { return w.EngineWeb->isDone(); }));
  }
};

// For "/gz" the raw text and the length stay those of the compressed bytes; okText alone is
// inflated. A body that claims gzip but cannot be inflated leaves okData empty without raising an
// error. Its length is still 15, the size of "plain, not gzip".
TEST_F(Fixture, RepliesArePostProcessedOnceIntoOkData) {
  struct Case {
    std::string path;
    std::optional<std::string> okText;  // nullopt: okData stays none
    int32_t contentLength;
    std::string raw;
  };
  const Case cases[] = {
      {"/gz", "inflated body", static_cast<int32_t>(Gzip("inflated body").size()), Gzip("inflated body")},
      {"/fakegz", std::nullopt, 15, "plain, not gzip"},  // the header still gives the length
      {"/plain", "plain body", 10, "plain body"},
      {"/chunked", "abcdef", 6, "abcdef"},      // no Content-Length: the body's length
  };
  for (const auto& c : cases) {
    WebHttp w(driver, peer.Url(c.path));
    Finish(w);
    EXPECT_TRUE(w.isDone()) << c.path;
    EXPECT_EQ(w.text(), c.raw) << c.path;
    ASSERT_EQ(w.okData.has_value(), c.okText.has_value()) << c.path;
    EXPECT_EQ(w.okText(), c.okText.value_or("")) << c.path;
    EXPECT_EQ(w.ContentLength, c.contentLength) << c.path;
    EXPECT_TRUE(w.isDone());
    EXPECT_FALSE(w.error()) << c.path;
  }
}

// An HTTP error still counts as done: error holds the status line, while the body is processed
// into okData like that of any other reply.
TEST_F(Fixture, NotFoundIsDoneWithItsCodeTextAndLogLine) {
  WebHttp w(driver, peer.Url("/missing"));
  Finish(w);
  EXPECT_TRUE(w.isDone());
  EXPECT_TRUE(w.isDone());
  EXPECT_EQ(w.responseCode(), 404);
  EXPECT_EQ(w.error().value_or(""), "HTTP/1.1 404 Not Found");
  EXPECT_EQ(w.okText(), "gone");
  EXPECT_EQ(log->Count(engine::LogLevel::Error), 1u);  // the second read does not post-process again
  EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "请求失败：HTTP/1.1 404 Not Found"));
}

TEST_F(Fixture, FactoriesNormaliseTheUrlAndApplyHeaderTables) {
  // The space in the path is escaped and the query is kept. An address that cannot be parsed, like
  // the unclosed bracket below, throws.
  EXPECT_EQ(WebRequest::GetUrl("http://h/a b?x=1"), "http://h/a%20b?x=1");
  EXPECT_THROW(WebRequest::GetUrl("http://[bad"), std::runtime_error);

  // The later A wins, so "2" arrives. Entries with an empty or absent name are skipped, and B
  // without a value reads as empty on the server, which gives "2||0".
  HeaderTable headers = {{"A", "1"}, {"", "skipped"}, {std::nullopt, "x"}, {"B", std::nullopt}, {"A", "2"}};
  auto w = WebRequest::Get(driver, peer.Url("/plain"), &headers);
  EXPECT_EQ(w->timeout(), 10);
  Finish(*w);
  EXPECT_EQ(seenHeaders, "2||0");

  auto spaced = WebRequest::Get(driver, peer.Url("/a b"));
  EXPECT_NE(spaced->url().find("/a%20b"), std::string::npos);
  Finish(*spaced);
  EXPECT_EQ(spaced->text(), "spaced");

  auto put = WebRequest::Put(driver, peer.Url("/put"), {'x', 'y'}, nullptr);
  // Upload data can be set once, and Put has already done so. The second attempt below checks the
  // text of the exception, and the first bytes, "xy", must still be the ones sent.
  EXPECT_THROW(put->set_uploadRaw({'z'}), std::runtime_error);
  try {
    put->set_uploadRaw({'z'});
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "已设置上传数据");
  }
  Finish(*put);
  EXPECT_EQ(put->text(), "got xy");
}

TEST_F(Fixture, HandlerKeysPickTheHandler) {
  using engine::web::HandlerKind;
  // An absent or unknown key falls back to the buffer handler. The audio type stays 20 unless the
  // argument is a whole number: "13" gives 13, while "1x" and an empty text change nothing.
  struct Case {
    std::optional<std::string> key, arg;
    HandlerKind kind;
    int audio;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, HandlerKind::Buffer, 20},
      {"other", std::nullopt, HandlerKind::Buffer, 20},
      {"DownloadHandlerAudioClip", std::nullopt, HandlerKind::AudioClip, 20},
      {"DownloadHandlerAudioClip", "", HandlerKind::AudioClip, 20},
      {"DownloadHandlerAudioClip", "1x", HandlerKind::AudioClip, 20},
      {"DownloadHandlerAudioClip", "13", HandlerKind::AudioClip, 13},
      {"DownloadHandlerAssetBundle", std::nullopt, HandlerKind::AssetBundle, 20},
      {"DownloadHandlerFile", "/x/y", HandlerKind::File, 20},
  };
  for (const auto& c : cases) {
    WebHttp w(driver, peer.Url("/plain"));
    w.SetHandler(c.key, c.arg);
    EXPECT_EQ(w.EngineWeb->handler, c.kind) << c.key.value_or("nil");
    EXPECT_EQ(w.EngineWeb->audioType, c.audio) << c.key.value_or("nil");
  }
  WebHttp w(driver, peer.Url("/plain"));
  w.SetHandler("DownloadHandlerAssetBundle", std::nullopt);
  EXPECT_EQ(w.EngineWeb->crc, 4294967295u);
  Finish(w);
  w.isDone();
  w.Dispose();
  EXPECT_FALSE(w.okData);
  // Dispose also withdraws the done state, even though the request had completed.
  EXPECT_FALSE(w.isDone());
}

// The picture is decoded into a texture once; Dispose forgets it without destroying it, and a
// destroyed texture is made anew on the next read.
TEST_F(Fixture, TextureIsMadeOnceAndAgainOnceDestroyed) {
  WebHttp w(driver, peer.Url("/png"));
  EXPECT_EQ(w.texture(), nullptr);  // no okData yet
  Finish(w);
  // The picture is decoded from okData, which this call fills, so it has to come before the first
  // texture read.
  ASSERT_TRUE(w.isDone());
  engine::res::Texture2D* t = w.texture();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 3);
  EXPECT_EQ(t->height, 5);
  EXPECT_EQ(w.texture(), t);
  // The handle tells whether the old texture is gone. Comparing pointers would not, because the
  // new texture may get the same address.
  engine::Ref<engine::res::Texture2D> kept(t);
  engine::Object::DestroyImmediate(t);
  // The wrapper must notice that its texture was destroyed and decode okData again instead of
  // returning the dead pointer.
  engine::res::Texture2D* again = w.texture();
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(kept);
  engine::Ref<engine::res::Texture2D> last(again);
  w.Dispose();
  EXPECT_EQ(w.texture(), nullptr);
  EXPECT_TRUE(last);  // still there for whoever holds it
  // After Dispose the wrapper no longer knows this texture, so the test has to destroy it.
  engine::Object::DestroyImmediate(again);
}

}  // namespace
}  // namespace net::web
