/*
 * Runs DownloadFile against a loopback server that serves a 5000-byte file correctly or with a
 * scripted fault. Bytes collect in a ".temp" file beside the target, whose size sets the Range of
 * the next request, and a finished download turns it into the target. Each frame of the test
 * runtime pumps the web driver, which leads to the progress and completion callbacks the fixture
 * records. An empty completion text means success. A downloader may end its own object once its
 * list is empty, so tests that outlast it hold it through a Ref.
 */
#include "net/web/download_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "tests/temp_dir.h"
#include "tests/web/web_peers.h"

namespace net::web {
namespace {

namespace fs = std::filesystem;
using webtest::ReadFile;
using webtest::WriteFile;

// Serves one 5000-byte file: "/file" honours the Range, the others are scripted faults.
struct FilePeer {
  std::string file = webtest::Bytes(5000, 5);
  // Written by the server's threads and read by the test, so access goes through mu.
  std::vector<std::string> ranges;
  std::mutex mu;
  std::atomic<bool> release{false};
  // Declared last and so destroyed first, before the file, the lock and the flag that its handlers
  // use.
  webtest::HttpPeer http;

  FilePeer() {
    auto& s = http.server();
    // Records the Range header and returns its start: "bytes=1000-" gives 1000, and a missing or
    // unreadable header gives 0. The parsed ranges are cleared because httplib would otherwise cut
    // the scripted body a second time.
    auto from = [this](const httplib::Request& q) {
      std::lock_guard<std::mutex> l(mu);
      ranges.push_back(q.get_header_value("Range"));
      const_cast<httplib::Request&>(q).ranges.clear();  // replies are scripted whole
      size_t f = 0;
      std::sscanf(q.get_header_value("Range").c_str(), "bytes=%zu-", &f);
      return f;
    };
    // Answers 206 from start to the end of the file: 1000 gives "bytes 1000-4999/5000" and 4000
    // bytes.
    auto partial = [this](httplib::Response& r, size_t start) {
      r.status = 206;
      r.set_header("Content-Range", "bytes " + std::to_string(start) + "-4999/5000");
      r.set_content(file.substr(start), "application/octet-stream");
    };
    // The helper lambdas are copied into the handlers, which run long after this constructor's
    // locals are gone.
    s.Get("/file", [=, this](const httplib::Request& q, httplib::Response& r) {
      size_t f = from(q);
      if (f >= file.size()) {
        r.status = 416;
        return;
      }
      partial(r, f);
    });
    s.Get("/whole", [=, this](const httplib::Request& q, httplib::Response& r) {
      from(q);
      r.set_content(file, "application/octet-stream");
    });
    // Starts at 500 whatever was asked, so a client that holds 1000 bytes gets 500 of them again.
    s.Get("/early", [=](const httplib::Request& q, httplib::Response& r) {
      from(q);
      partial(r, 500);
    });
    // Starts at 3000 whatever was asked. For a client that holds 1000 bytes, 1000 to 2999 would be
    // missing if it appended the reply.
    s.Get("/gap", [=](const httplib::Request& q, httplib::Response& r) {
      from(q);
      partial(r, 3000);
    });
    s.Get("/missing", [=](const httplib::Request& q, httplib::Response& r) {
      from(q);
      r.status = 404;
      r.set_content("<html>not found</html>", "text/html");
    });
    // Sends 2000 bytes of the file, then nothing until released.
    s.Get("/stall", [=, this](const httplib::Request& q, httplib::Response& r) {
      from(q);
      r.status = 206;
      r.set_header("Content-Range", "bytes 0-4999/5000");
      r.set_content_provider(5000, "application/octet-stream", [this](size_t off, size_t, httplib::DataSink& sink) {
        // The first call sends 2000 of the promised 5000 bytes. The next one blocks its server
        // thread until release is set, then returns false, which ends the reply short.
        if (off == 0) return sink.write(file.data(), 2000);
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return false;
      });
    });
    http.Start();
  }
  // Runs before the members are destroyed, so a handler still waiting in "/stall" can return and
  // the server can stop.
  ~FilePeer() { release = true; }
  std::vector<std::string> Ranges() {
    std::lock_guard<std::mutex> l(mu);
    return ranges;
  }
};

struct DownloadFileTest : ::testing::Test {
  fhtest::TempDir tmp{"fh_download_file"};
  FilePeer peer;  // outlives the driver, whose pooled connections it would otherwise wait for
  // Short frames: waiting for the peer on a busy machine never adds up to the 30 s watchdog.
  engine::TestRuntime rt{1e-4};
  engine::web::WebDriver driver;
  std::vector<float> progress;
  std::vector<std::string> finished;

  DownloadFileTest() {
    rt.AddHook(engine::FramePhase::Input, [this] { driver.PumpWait(2); });
  }
  std::string Path(const std::string& name) { return (tmp.path() / name).generic_string(); }
  // Starts a download in a new downloader whose data folder is the temp directory. The callbacks
  // append to the shared progress and finished lists, so a test that starts several must clear
  // them in between.
  DownloadFile* Start(const std::string& path, const std::string& save) {
    DownloadFile* d = DownloadFile::Create(driver, tmp.path().string());
    auto r = d->StartDownload(peer.http.Url(path), save, [this](float f) { progress.push_back(f); },
                              [this](const std::string& t) { finished.push_back(t); });
    EXPECT_TRUE(r) << path;
    return d;
  }
  // The limit is real time, since the runtime's own clock barely moves per frame. A condition that
  // already holds runs no frame.
  bool StepUntil(const std::function<bool()>& cond) {
    auto end = std::chrono::steady_clock::now() + webtest::kPatience;
    while (!cond()) {
      if (std::chrono::steady_clock::now() > end) return false;
      rt.Step();
    }
    return true;
  }
};

TEST_F(DownloadFileTest, ResumesFromTheTempFileToAnExactTarget) {
  struct Case {
    std::string path;
    size_t tempBytes;
    std::string range;
  };
  const Case cases[] = {
      {"/file", 0, "bytes=0-"},
      {"/file", 1000, "bytes=1000-"},
      {"/whole", 1000, "bytes=1000-"},  // 200 instead of 206: the temp file starts over
      {"/early", 1000, "bytes=1000-"},  // an earlier start cuts the temp file back to it
  };
  for (const auto& c : cases) {
    std::string save = Path("sub/a.bin");
    fs::create_directories(tmp.path() / "sub");
    // A finished download must replace a target that already exists.
    WriteFile(save, "an older target");
    // With no temp file the request starts at 0. In the "/early" case the 1000 bytes are cut to
    // 500, and the 4500 received then make exactly 5000.
    if (c.tempBytes) WriteFile(save + ".temp", peer.file.substr(0, c.tempBytes));
    progress.clear();
    finished.clear();
    // The downloader ends its own object once its list is empty: watch both through handles.
    engine::Ref<DownloadFile> d(Start(c.path, save));
    engine::Ref<engine::SceneObject> owner(d->sceneObject());
    ASSERT_TRUE(StepUntil([&] { return !finished.empty() && (!d || d->listRequest.empty()); })) << c.path;
    EXPECT_EQ(finished, std::vector<std::string>{""}) << c.path;
    EXPECT_EQ(peer.Ranges().back(), c.range) << c.path;
    EXPECT_TRUE(ReadFile(save) == peer.file) << c.path;
    EXPECT_FALSE(fs::exists(save + ".temp")) << c.path;
    ASSERT_FALSE(progress.empty());
    EXPECT_FLOAT_EQ(progress.back(), 1.0f) << c.path;
    // Progress must not fall back, even when the temp file is cut or started over.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end())) << c.path;
    EXPECT_TRUE(!owner || owner->IsDestroyed()) << c.path;
    EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Info, "请求=已完成=，如果有错误是：  | 响应码是 "));
  }
}

// The temp file must stay a true prefix of the file, or a later resume would build a corrupt
// target. Neither the 404 page nor bytes that start beyond the 1000 held may be appended.
TEST_F(DownloadFileTest, ErrorRepliesNeverReachTheTempFile) {
  std::string save = Path("a.bin");
  WriteFile(save + ".temp", peer.file.substr(0, 1000));
  for (std::string path : {"/missing", "/gap"}) {
    finished.clear();
    Start(path, save);
    ASSERT_TRUE(StepUntil([&] { return !finished.empty(); })) << path;
    EXPECT_NE(finished.front(), "") << path;
    EXPECT_TRUE(ReadFile(save + ".temp") == peer.file.substr(0, 1000)) << path;  // still a true prefix
    EXPECT_FALSE(fs::exists(save)) << path;
  }
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "请求=已完成=，有错误是： HTTP/1.1 404 Not Found"));
}

TEST_F(DownloadFileTest, TheWatchdogEndsAStalledTransferAndKeepsWhatArrived) {
  std::string save = Path("a.bin");
  engine::Ref<DownloadFile> d(Start("/stall", save));  // ends its own object once its list is empty
  // 2000 of 5000 bytes is 0.4, so the peer has sent all it will send before the clock is moved.
  ASSERT_TRUE(StepUntil([&] { return !progress.empty() && progress.back() == 0.4f; }));
  // 29 s of silence stays below the 30 s limit; the next 2 s cross it.
  rt.StepTime(29.0);
  EXPECT_TRUE(finished.empty()) << finished.front();
  rt.StepTime(2.0);
  ASSERT_EQ(finished.size(), 1u);
  EXPECT_EQ(finished.front().rfind("30秒超时：", 0), 0u) << finished.front();
  EXPECT_TRUE(!d || d->listRequest.empty());
  EXPECT_TRUE(ReadFile(save + ".temp") == peer.file.substr(0, 2000));
  peer.release = true;

  finished.clear();
  Start("/file", save);  // resumes where the stalled one stopped
  ASSERT_TRUE(StepUntil([&] { return !finished.empty(); }));
  EXPECT_EQ(peer.Ranges().back(), "bytes=2000-");
  EXPECT_TRUE(ReadFile(save) == peer.file);
}

TEST_F(DownloadFileTest, ListedUrlsStopsAndBadSavePaths) {
  DownloadFile* d = Start("/stall", Path("a.bin"));
  engine::SceneObject* owner = d->sceneObject();
  // The URL alone decides whether a download is listed, so a different save path does not help.
  EXPECT_FALSE(d->StartDownload(peer.http.Url("/stall"), Path("b.bin"), nullptr, nullptr));
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "下载列表已经存在路径=>"));
  // These leave the data folder by climbing, by an absolute path or by climbing after a subfolder,
  // and the last names no file. Each gets its own URL, so the refusal cannot come from the list.
  for (std::string bad : {"../escape.bin", "/etc/x.bin", "sub/../../x.bin", ""}) {
    EXPECT_FALSE(d->StartDownload(peer.http.Url("/file?x=" + bad), bad, nullptr, nullptr)) << bad;
  }
  EXPECT_FALSE(fs::exists(tmp.path().parent_path() / "escape.bin"));

  // "\" separators are read as "/".
  auto r = d->StartDownload(peer.http.Url("/file"), Path("dir") + "\\c.bin", nullptr,
                            [this](const std::string& t) { finished.push_back(t); });
  ASSERT_TRUE(r);
  ASSERT_TRUE(StepUntil([&] { return !finished.empty(); }));
  EXPECT_TRUE(ReadFile(tmp.path() / "dir" / "c.bin") == peer.file);

  // The first downloader still lists the stalled URL; a new one has its own list and accepts it.
  d = DownloadFile::Create(driver, tmp.path().string());
  owner = d->sceneObject();
  finished.clear();
  d->StartDownload(peer.http.Url("/stall"), Path("s.bin"), nullptr, [this](const std::string& t) { finished.push_back(t); });
  rt.Step();
  d->StopDownload(peer.http.Url("/stall"));
  d->StopDownload(peer.http.Url("/never"));
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Info, "不存在下载的请求=>"));
  rt.Step(3);
  // Stopping drops the request without a completion call. Unlike a finished download, it also
  // leaves the owner alive with an empty list, so d can still be read below.
  EXPECT_TRUE(finished.empty());
  EXPECT_FALSE(owner->IsDestroyed());
  EXPECT_TRUE(d->listRequest.empty());
}

// Drives the handler by hand and removes its temp file between OnDispose and CompleteContent. With
// nothing to turn into the target, completion must report a text rather than throw, and must not
// create the target.
TEST(DownloadHandler, AMissingTempFileAtCompletionIsAFailure) {
  fhtest::TempDir tmp("fh_download_handler");
  std::string save = (tmp.path() / "a.bin").string();
  DownloadHandler h(save);
  std::vector<std::string> texts;
  h.RegisteCompleteBack([&](const std::string& t) { texts.push_back(t); });
  h.OnDispose();
  fs::remove(save + ".temp");
  h.CompleteContent();
  EXPECT_EQ(texts, std::vector<std::string>{"生成文件失败=>下载的文件不存在！"});
  EXPECT_FALSE(fs::exists(save));
}

}  // namespace
}  // namespace net::web
