/*
 * Checks a file download made of HTTP range requests, first the parsing of Content-Range and then
 * whole runs against scripted replies and a real server. A run sets Url and its options, calls
 * Download once and polls Code until it leaves 0: 100 is success and 10 a failure described by
 * Error. Data goes into a ".crdownload" file in the zip folder under the root, and Dispose gives
 * it the final name after a success, so finished files are read only after Dispose. The peers are
 * built before the downloads that use them, so they outlive them.
 */
#include "net/web/web_partial.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "engine/io/log.h"
#include "tests/temp_dir.h"
#include "tests/web/web_peers.h"

namespace net::web {
namespace {

namespace fs = std::filesystem;
using webtest::Bytes;
using webtest::ReadFile;
using webtest::WaitUntil;

// Nonzero covers failure as well as success, so a wait stops on either and the test can then show
// Error.
bool Ends(const WebPartial& w) { return w.Code() != 0; }

TEST(ContentRange, ParsesOnlyRangesThatFitTheirTotal) {
  struct Case {
    std::string text;
    bool ok;
    int32_t from, to, total;
  };
  // Both ends are inclusive, so the last byte of a 10-byte file is 9: "0-10/10" does not fit,
  // while "0-0/1" is a valid single byte. An unknown total "*" is refused, and so is 99999999999,
  // which does not fit the int32_t fields.
  const Case cases[] = {
      {"bytes 110592-221184/300000", true, 110592, 221184, 300000},
      {"bytes 0-0/1", true, 0, 0, 1},
      {"bytes 5-4/10", false, 0, 0, 0},
      {"bytes 0-10/10", false, 0, 0, 0},
      {"bytes -1-4/10", false, 0, 0, 0},
      {"bytes 0-4/*", false, 0, 0, 0},
      {"bytes 0-4", false, 0, 0, 0},
      {"items 0-4/10", false, 0, 0, 0},
      {"bytes 0-4/99999999999", false, 0, 0, 0},
      {"bytes 0 -4/10", false, 0, 0, 0},
      {"", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto r = ParseContentRange(c.text);
    // The fields are compared only when a range came back; the numbers in the refused rows are
    // fillers.
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    if (r) {
      EXPECT_EQ(r->from, c.from);
      EXPECT_EQ(r->to, c.to);
      EXPECT_EQ(r->total, c.total);
    }
  }
}

// Serves `file` with real ranges, or one scripted fault per path; records the Range headers.
struct RangePeer {
  std::string file;
  // Filled on the server's threads and read by the test, so it is touched under mu.
  std::vector<std::string> ranges;
  std::mutex mu;
  // Holds back the stall and slow replies until it is set.
  std::atomic<bool> release{false};
  // Declared last and so destroyed first, while the members its handlers use still exist.
  webtest::HttpPeer http;

  explicit RangePeer(std::string body) : file(std::move(body)) {
    auto& s = http.server();
    // Each reply below is scripted whole: the server's own range handling is turned off.
    auto record = [this](const httplib::Request& q) {
      std::lock_guard<std::mutex> l(mu);
      ranges.push_back(q.get_header_value("Range"));
      const_cast<httplib::Request&>(q).ranges.clear();
    };
    s.Get("/ok/a.zip", [this, record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      // Ranges answered as RFC 7233 says: the end is cut at the file's last byte.
      size_t from = 0, to = 0;
      // A missing or malformed Range, or a start past the end of the file, gets 416 instead of
      // data.
      if (std::sscanf(q.get_header_value("Range").c_str(), "bytes=%zu-%zu", &from, &to) != 2 || from >= file.size()) {
        r.status = 416;
        return;
      }
      // A request for 0-110591 of a 5000-byte file is answered as 0-4999, and the length is then
      // 4999 - 0 + 1 = 5000.
      to = std::min(to, file.size() - 1);
      r.status = 206;
      r.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" +
                                        std::to_string(file.size()));
      r.set_content(file.substr(from, to - from + 1), "application/zip");
    });
    s.Get("/whole/a.zip", [this, record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      r.status = 200;
      r.set_header("Accept-Ranges", "none");
      // The server may ask for the body in several pieces, so the length is capped by what is left
      // after the offset.
      r.set_content_provider(file.size(), "application/zip", [this](size_t off, size_t len, httplib::DataSink& sink) {
        sink.write(file.data() + off, std::min(len, file.size() - off));
        return true;
      });
    });
    s.Get("/empty/a.zip", [record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      // A success status with no content: there is no range and nothing to write.
      r.status = 204;
    });
    s.Get("/missing/a.zip", [record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      r.status = 404;
      r.set_content("not here", "text/plain");
    });
    s.Get("/badrange/a.zip", [record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      r.status = 206;
      // The last byte 99 lies beyond the total of 50, so the header does not parse although the
      // status is 206.
      r.set_header("Content-Range", "bytes 0-99/50");
      r.set_content(std::string(100, 'x'), "application/zip");
    });
    // The range is answered, but from another start than asked: the data goes where the header says.
    s.Get("/shifted/a.zip", [this, record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      r.status = 206;
      r.set_header("Content-Range", "bytes 0-" + std::to_string(file.size() - 1) + "/" + std::to_string(file.size()));
      r.set_content(file, "application/zip");
    });
    // Announces a whole range and a shorter body, without a transfer error.
    s.Get("/short/a.zip", [this, record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      r.status = 206;
      r.set_header("Content-Range", "bytes 0-99/" + std::to_string(file.size()));
      // The HTTP message itself is complete at 60 bytes; the missing 40 show only when compared
      // with the 100 announced in Content-Range.
      r.set_content(file.substr(0, 60), "application/zip");
    });
    s.Get("/stall/a.zip", [this, record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
      r.status = 404;
    });
    // Sends the first half of the range, then waits to be released mid-body.
    s.Get("/slow/a.zip", [this, record](const httplib::Request& q, httplib::Response& r) {
      record(q);
      r.status = 206;
      r.set_header("Content-Range", "bytes 0-9999/" + std::to_string(file.size()));
      r.set_content_provider(10000, "application/zip", [this](size_t off, size_t, httplib::DataSink& sink) {
        // The first call writes 5000 bytes. The next comes with off at 5000, waits for release and
        // then writes the remaining 10000 - 5000.
        if (off == 0) return sink.write(file.data(), 5000);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return sink.write(file.data() + off, 10000 - off);
      });
    });
    http.Start();
  }
  // Without this a handler still waiting on release would loop on and keep its server thread busy.
  ~RangePeer() { release = true; }
  // Returns a copy taken under the lock, so the caller can compare it while the server is still
  // running.
  std::vector<std::string> Ranges() {
    std::lock_guard<std::mutex> l(mu);
    return ranges;
  }
};

// The downloads get root with its trailing slash; the files themselves appear in zip below it.
struct WebPartialTest : ::testing::Test {
  fhtest::TempDir tmp{"fh_web_partial"};
  std::string root = tmp.path().string() + "/";
  fs::path zip = tmp.path() / "zip";
};

TEST_F(WebPartialTest, RangedChunksFillTheFileAndDisposeMovesIt) {
  struct Case {
    size_t size;
    std::vector<std::string> ranges;
  };
  // The first request covers 110592 bytes and is sent before the total is known, so even a
  // 5000-byte file is asked for up to 110591. Later ones span 110593 bytes, 221184 - 110592 + 1,
  // and stop at the total. The 221186-byte file leaves a last chunk of exactly one byte,
  // 221185-221185.
  const Case cases[] = {
      {300000, {"bytes=0-110591", "bytes=110592-221184", "bytes=221185-299999"}},
      {221186, {"bytes=0-110591", "bytes=110592-221184", "bytes=221185-221185"}},
      {5000, {"bytes=0-110591"}},
  };
  for (const auto& c : cases) {
    RangePeer peer(Bytes(c.size, static_cast<unsigned>(c.size)));
    fs::create_directories(zip);
    // Download must clear the stale a.zip at once, and Dispose must replace the older b.zip; both
    // hold text that would fail the final comparison.
    webtest::WriteFile(zip / "a.zip", "stale final file");
    webtest::WriteFile(zip / "b.zip", "older target");
    {
      WebPartial w(root);
      w.Url = peer.http.Url("/ok/a.zip");
      w.SaveName = "b.zip";
      w.Download();
      EXPECT_FALSE(fs::exists(zip / "a.zip"));
      ASSERT_TRUE(WaitUntil([&] { return Ends(w); }));
      EXPECT_EQ(w.Code(), 100) << w.Error();
      EXPECT_EQ(w.Error(), "完成");
      EXPECT_EQ(w.TailSize(), static_cast<int32_t>(c.size));
      EXPECT_EQ(peer.Ranges(), c.ranges) << c.size;
      EXPECT_EQ(w.StreamName(), (zip / "b.zip").string());
      // An object serves one download: a second call throws once the first has ended, and still
      // does after Dispose.
      EXPECT_THROW(w.Download(), std::runtime_error);
      w.Dispose();
      EXPECT_THROW(w.Download(), std::runtime_error);
    }
    // Compared inside EXPECT_TRUE, so a mismatch prints the size and not 300000 bytes of binary.
    EXPECT_TRUE(ReadFile(zip / "b.zip") == peer.file) << c.size;
    EXPECT_FALSE(fs::exists(zip / "a.zip.crdownload"));
  }
}

TEST_F(WebPartialTest, FaultsFailWithTheirTextAndKeepTheWorkingFile) {
  RangePeer peer(Bytes(300000));
  struct Case {
    std::string path;
    std::string error;  // a prefix
  };
  // The texts are prefixes because what follows depends on the fault. The short reply passes the
  // header check and fails later, on the amount of data.
  const Case cases[] = {
      {"/empty/a.zip", "协议错误"},
      {"/missing/a.zip", "(2)请求错误:the server answered 404（Yes）"},
      {"/badrange/a.zip", "(3)内部错误:invalid Content-Range"},
      {"/short/a.zip", "未经处理的异常！"},
      {"/stall/a.zip", "(2)请求错误:"},  // the abort timer, or the connect time-out on a slow machine
  };
  auto log = std::make_shared<engine::CaptureSink>();
  int sink = engine::Log::AddSink(log);
  for (const auto& c : cases) {
    WebPartial w(root);
    w.Url = peer.http.Url(c.path);
    if (c.path == "/stall/a.zip") w.Timeout = 300;  // only the stalled reply waits for the timer
    w.Download();
    ASSERT_TRUE(WaitUntil([&] { return Ends(w); })) << c.path;
    EXPECT_EQ(w.Code(), 10) << c.path;
    EXPECT_EQ(w.Error().rfind(c.error, 0), 0u) << c.path << ": " << w.Error();
    // The failure must reach the log too, with the code 10 and the same text that Error starts
    // with.
    EXPECT_TRUE(log->Contains(engine::LogLevel::Error, "发起后结束：10：" + c.error)) << c.path;
    w.Dispose();
    // A failed download is not renamed, so the partial data stays under its working name. It is
    // removed here so that the next case's check cannot pass on an old file.
    EXPECT_TRUE(fs::exists(zip / "a.zip.crdownload")) << c.path;
    EXPECT_FALSE(fs::exists(zip / "a.zip")) << c.path;
    fs::remove(zip / "a.zip.crdownload");
  }
  engine::Log::RemoveSink(sink);
}

TEST_F(WebPartialTest, WholeRepliesAndShiftedRangesLandAtTheirPlace) {
  RangePeer peer(Bytes(5000, 3));
  for (std::string path : {"/whole/a.zip", "/shifted/a.zip"}) {
    WebPartial w(root);
    w.Url = peer.http.Url(path);
    // From asks for an offset of 1000, yet both replies carry the file from byte 0. Data written
    // at the asked offset would leave the file shifted and fail the comparison.
    w.set_From(1000);
    w.Download(5000);  // a total below one chunk restarts from 0
    ASSERT_TRUE(WaitUntil([&] { return Ends(w); }));
    EXPECT_EQ(w.Code(), 100) << path << ": " << w.Error();
    w.Dispose();
    EXPECT_TRUE(ReadFile(zip / "a.zip") == peer.file) << path;
    // Removed so that the second path cannot pass with the first one's result.
    fs::remove(zip / "a.zip");
  }
}

TEST_F(WebPartialTest, ResumesAtFromWithAKnownTotal) {
  RangePeer peer(Bytes(300000));
  fs::create_directories(zip);
  webtest::WriteFile(zip / "a.zip.crdownload", peer.file.substr(0, 200000));  // an earlier run's file
  WebPartial w(root);
  w.Url = peer.http.Url("/ok/a.zip");
  w.set_From(200000);
  w.Download(300000);
  ASSERT_TRUE(WaitUntil([&] { return Ends(w); }));
  // The total is known beforehand, so the very first request is already cut to it: 100000 bytes
  // are left, less than one chunk, and end at 299999.
  EXPECT_EQ(peer.Ranges().front(), "bytes=200000-299999");
  EXPECT_EQ(w.Code(), 100) << w.Error();
  w.Dispose();
  // The first 200000 bytes come from the earlier file, so equality also shows that resuming did
  // not truncate it.
  EXPECT_TRUE(ReadFile(zip / "a.zip") == peer.file);
}

TEST_F(WebPartialTest, SaveNamesStayInTheZipFolder) {
  RangePeer peer(Bytes(10));
  // A parent path, a subfolder, a bare ".." and a drive path. Each throws from Download itself,
  // and the empty list of recorded ranges shows that no request went out.
  for (std::string bad : {"../escape.zip", "sub/b.zip", "..", "c:\\x.zip"}) {
    WebPartial w(root);
    w.Url = peer.http.Url("/ok/a.zip");
    w.SaveName = bad;
    EXPECT_THROW(w.Download(), std::runtime_error) << bad;
  }
  EXPECT_TRUE(peer.Ranges().empty());
}

TEST_F(WebPartialTest, DisposeMidChunkDropsTheRestWhilePollsRun) {
  RangePeer peer(Bytes(20000));
  auto w = std::make_unique<WebPartial>(root);
  w->Url = peer.http.Url("/slow/a.zip");
  // Matches the 0-9999 range that the slow reply announces, which makes the file two chunks long.
  w->EverySize = 10000;
  w->Download();
  std::atomic<bool> polling{true};
  // Reads the state without pause from a second thread while the worker writes it and Dispose
  // runs.
  std::thread poller([&] {
    int64_t sum = 0;
    while (polling) sum += w->Code() + w->Position() + static_cast<int64_t>(w->Error().size());
    EXPECT_GE(sum, 0);
  });
  // Half of the first chunk has arrived and the server is holding the rest, so Dispose is sure to
  // land in the middle of a body.
  ASSERT_TRUE(WaitUntil([&] { return w->Position() >= 5000; }));
  w->Dispose();
  peer.release = true;
  polling = false;
  // The poller uses w, so it has to end before w is destroyed.
  poller.join();
  w.reset();  // joins the worker once its reply is dropped
  // The working file already has the full length of 20000 although the download stopped within its
  // first chunk, so its size says nothing about how much was received.
  EXPECT_EQ(fs::file_size(zip / "a.zip.crdownload"), 20000u);
  EXPECT_FALSE(fs::exists(zip / "a.zip"));
}

// The same chunked download against a server whose range handling is its own and not scripted
// here; at 300000 bytes it takes more than one request.
TEST_F(WebPartialTest, RealRangesFromLighttpd) {
  fs::create_directories(tmp.path() / "www");
  std::string body = Bytes(300000, 11);
  webtest::WriteFile(tmp.path() / "www" / "a.zip", body);
  webtest::Lighttpd server(tmp.path(), tmp.path() / "www");
  WebPartial w(root);
  w.Url = server.Url("/a.zip");
  w.SaveName = "b.zip";
  w.Download();
  ASSERT_TRUE(WaitUntil([&] { return Ends(w); }));
  ASSERT_EQ(w.Code(), 100) << w.Error();
  w.Dispose();
  EXPECT_TRUE(ReadFile(zip / "b.zip") == body);
}

}  // namespace
}  // namespace net::web
