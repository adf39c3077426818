// The job thread against a loopback HTTP server started by the test, driven from Lua.
#include <gtest/gtest.h>
#include <httplib.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine/core/lua/core_lua.h"
#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/lua/bind.h"
#include "engine/lua/reflection.h"
#include "engine/lua/vm.h"
#include "framework/core/core_lua.h"
#include "framework/thread/thread_lua.h"
#include "framework/thread/thread_manager.h"
#include "tests/temp_dir.h"

using namespace framework;
namespace fs = std::filesystem;

namespace {

// Jobs travel from Lua to a worker thread and back, with the real parts in place: an HTTP server
// on its own thread, a ThreadManager component in a stepped runtime, and a Lua VM. Scripts build a
// job with `job` and queue it with tm:AddEvent; results come back as notes to the Lua function
// `record`, which keeps them in a table. A test steps frames until the joined notes hold the
// expected text, then looks at the files and the log. The job queue, its lock and the clock are
// static members of ThreadManager, so whatever a test leaves in them would reach the next one.
struct ThreadManagerTest : ::testing::Test {
  fs::path dir;
  std::string d;
  httplib::Server server;
  std::thread server_thread;
  int port = 0;
  engine::TestRuntime rt;
  engine::lua::LuaVm vm;
  ThreadManager* tm = nullptr;

  void SetUp() override {
    dir = fhtest::MakeUniqueTempDir("fh_thread");
    d = dir.string() + "/";
    server.Get("/file", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(std::string(2048, 'z'), "application/octet-stream");
    });
    // The port is bound before the server thread starts, so the URL given to Lua below is already
    // final. A failed bind gives a value below zero and ends SetUp here.
    port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    server_thread = std::thread([this] { server.listen_after_bind(); });
    // A stop before the server runs would be lost, and the join in TearDown would wait for ever.
    while (!server.is_running()) std::this_thread::yield();

    engine::lua::Registry r(&vm);
    r.Module("Engine", [](engine::lua::Registry& m) {
      engine::core_lua::RegisterObjectLua(m);
      engine::core_lua::RegisterComponentLua(m);
      engine::core_lua::RegisterBehaviourLua(m);
    });
    r.Module("", [](engine::lua::Registry& m) {
      RegisterBaseLua(m);
      RegisterManagerLua(m);
    });
    r.Module("Skelvarn", [](engine::lua::Registry& m) { RegisterThreadManagerLua(m); });
    {
      // As the export list has it: notes are reached through Cs only.
      engine::lua::Registry types(nullptr);
      types.Module("Skelvarn", [](engine::lua::Registry& m) { RegisterNotiDataLua(m); });
    }
    engine::lua::RegisterReflection(r);
    tm = engine::SceneObject::Create("Jobs")->AddComponent<ThreadManager>();
    // Lua gets the component as its engine::Object base. D ends in a slash, so scripts can append
    // file names to it directly.
    vm.SetGlobal("tm", engine::lua::Value(static_cast<engine::Object*>(tm)));
    vm.SetGlobal("URL", engine::lua::Value("http://127.0.0.1:" + std::to_string(port)));
    vm.SetGlobal("D", engine::lua::Value(d));
    // tostring turns a missing parameter into "nil", so such a note reads UpdateDownload=nil
    // instead of raising an error on concatenation.
    vm.DoString(R"(
      notes = {}
      function record(note) notes[#notes + 1] = note.evName .. '=' .. tostring(note.evParam) end
      function job(key, params)
        local ev = Cs.Skelvarn_ThreadEvent()
        ev.Key = key
        ev.evParams = {'stringArray', params}  -- the reflection table's typed form of a list
        return ev
      end
    )");
  }
  void TearDown() override {
    // tm is null when a test has destroyed the manager itself. Otherwise the manager goes first,
    // while the server can still answer a running download.
    if (tm) engine::Object::DestroyImmediate(tm->sceneObject());
    rt.Step();
    ThreadManager::clock = nullptr;
    server.stop();
    server_thread.join();
    fs::remove_all(dir);
  }
  // One space joins the notes, so a single search can check both the text and the order of two
  // neighbouring notes.
  std::string Notes() { return *vm.DoString("return table.concat(notes, ' ')").at(0).get_if<std::string>(); }
  // Steps frames until the notes hold `text`.
  bool StepUntilNotes(const std::string& text) {
    return rt.StepUntil(
        [&] {
          std::this_thread::yield();
          return Notes().find(text) != std::string::npos;
        },
        10000000);
  }
};

TEST_F(ThreadManagerTest, DownloadReportsRateThenThePath) {
  std::atomic<int> calls{0};
  // The first reading is 0 and each later one is 2, so 2048 bytes over 2 s make 2 kb / 2 = 1.00
  // kb/s, however often the clock is read.
  ThreadManager::clock = [&calls] { return calls++ == 0 ? 0.0 : 2.0; };  // 2 s after the start
  // The folder dl does not exist yet, so the job has to create it.
  vm.DoString("tm:AddEvent(job('UpdateDownload', {URL .. '/file', D .. 'dl/f.bin'}), record)");
  ASSERT_TRUE(StepUntilNotes("UpdateDownload="));
  const std::string notes = Notes();
  EXPECT_NE(notes.find("UpdateProgress=1.00 kb/s UpdateDownload=" + d + "dl/f.bin"), std::string::npos) << notes;
  // First and last match at the same place mean that the end of the download was noted once.
  EXPECT_EQ(notes.rfind("UpdateDownload"), notes.find("UpdateDownload"));
  EXPECT_EQ(fs::file_size(dir / "dl/f.bin"), 2048u);
  EXPECT_FALSE(fs::exists(dir / "dl/f.bin.download"));
}

TEST_F(ThreadManagerTest, ExtractNotesUnknownKeysAndTheLastCallback) {
  // All three jobs are queued in one script with no frame between them, so the callback given last
  // is in place before a note is delivered.
  vm.DoString(R"(
    first = {}
    tm:AddEvent(job('UpdateExtract', {'1', '2', '3'}), function(note) first[#first + 1] = note.evName end)
    tm:AddEvent(job('Nothing', {}), record)
    tm:AddEvent(job('UpdateExtract', {}), record)
  )");
  // Each extraction ends with an UpdateDownload note without a parameter. The unknown key stands
  // between them in the queue, so a note from it would split the pair.
  ASSERT_TRUE(StepUntilNotes("UpdateDownload=nil UpdateDownload=nil"));
  EXPECT_EQ(*vm.DoString("return tostring(#first)").at(0).get_if<std::string>(), "0");
  // The number is the length of the parameter list: three entries here, none in the last job.
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Warning, "Thread evParams: >>3"));
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Warning, "Thread evParams: >>0"));
}

TEST_F(ThreadManagerTest, FailedJobsAreLoggedAndTheLoopGoesOn) {
  // The first job lacks a file path, the second gets no file from the server and the third has a
  // scheme that is not HTTP. The extraction comes last, so its note shows that the loop outlived
  // all three.
  vm.DoString(R"(
    tm:AddEvent(job('UpdateDownload', {URL .. '/file'}), record)
    tm:AddEvent(job('UpdateDownload', {URL .. '/missing', D .. 'missing.bin'}), record)
    tm:AddEvent(job('UpdateDownload', {'ftp://127.0.0.1/x', D .. 'ftp.bin'}), record)
    tm:AddEvent(job('UpdateExtract', {}), record)
  )");
  ASSERT_TRUE(StepUntilNotes("UpdateDownload=nil"));
  // Three warnings are due: two failed downloads and the parameter count of the extraction.
  ASSERT_TRUE(rt.StepUntil([&] { return rt.log().Count(engine::LogLevel::Warning) >= 3; }, 10000000));
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "needs a URL and a file path"));
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Warning, "download of " + d + "missing.bin failed"));
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Warning, "download of " + d + "ftp.bin failed"));
  EXPECT_EQ(Notes().find("UpdateDownload=" + d), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "missing.bin"));
  EXPECT_FALSE(fs::exists(dir / "missing.bin.download"));
}

TEST_F(ThreadManagerTest, DestroyingTheManagerStopsTheThread) {
  rt.Step();  // the thread starts before the first frame
  engine::Object::DestroyImmediate(tm->sceneObject());
  // Keeps TearDown from destroying the manager a second time.
  tm = nullptr;
  rt.Step();
  // Jobs queued now find no thread and are left in the shared queue.
  auto ev = std::make_shared<ThreadEvent>();
  ev->Key = "UpdateExtract";
  {
    // The lock is given up before the frame runs. Were it held, a surviving job thread could not
    // take the job either, and the count below would prove nothing.
    std::lock_guard lock(ThreadManager::m_lockObject);
    ThreadManager::events.push_back(ev);
  }
  rt.Step();
  std::lock_guard lock(ThreadManager::m_lockObject);
  EXPECT_EQ(ThreadManager::events.size(), 1u);
  // The queue is static, so a job left here would be run by the next manager.
  ThreadManager::events.clear();
}

}  // namespace
