// fishhost end to end: the program on the demo package, as a newcomer runs it.

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// exitCode keeps -1 when the program could not be started, so a failed launch can't pass for one
// of the codes 0, 1 or 2 that the tests expect.
struct RunResult {
  int exitCode = -1;
  std::string log;
};

// The command goes through the shell as one string, so a path inside args must not hold spaces or
// shell characters. --fixed-dt stands before args, which lets a case end in an option that lacks
// its value. The redirection merges stderr into the log, so the texts and line counts checked
// later cover both streams.
RunResult RunHost(const std::string& args) {
  const std::string cmd = std::string(FISHHOST_EXE) + " --fixed-dt " + args + " 2>&1";
  RunResult r;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return r;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.log.append(buf, n);
  // Reading to the end of the pipe comes first, so the program can't block on a full pipe while
  // pclose waits for it.
  int status = pclose(p);
  // WEXITSTATUS has a meaning only after a normal exit; a program ended by a signal is reported as
  // -1.
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Each test works in a fresh folder of its own, which goes with everything in it afterwards.
// Whatever a test does to permissions below it must be undone before TearDown, since remove_all
// throws when it can't delete an entry.
class Fishhost : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fhtest::MakeUniqueTempDir("fishhost_test");
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string Settings(const std::string& json) {
    fs::path p = dir / "settings.json";
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // path is handed out. The file name is fixed: a second call in the same test replaces the
    // first settings.
    std::ofstream(p) << json;
    return p.string();
  }
  fs::path dir;
};

// Looks for each line anywhere in the log, without regard to order. The checks don't stop at the
// first failure, so one run reports all the missing lines.
void ExpectWholeStartUp(const RunResult& r) {
  for (const char* line : {"splash: video ended", "首次运行，正在解压文件", "解压完成，准备进入游戏。",
                           "Main.lua: lua_load, the scripts start", "Demo: catalogue loaded",
                           "Demo: assets loaded", "QuitGame: the application ends",
                           "Main.lua: lua_unload"})
    EXPECT_NE(r.log.find(line), std::string::npos) << "missing: " << line << "\n" << r.log;
}

TEST_F(Fishhost, RunsTheDemoPackageToItsEnd) {
  RunResult r = RunHost("--root " + (dir / "run").string() + " --seconds 30");
  EXPECT_EQ(r.exitCode, 0) << r.log;
  ExpectWholeStartUp(r);
  EXPECT_TRUE(fs::exists(dir / "run/files/ZIRUVUVUR/lua/lua.bnd"));
}

TEST_F(Fishhost, RunsPlainScriptsWithBundleModeOffOnADesktopProfile) {
  // LuaBundleMode false goes with the plain script package given below. The key "Mystery" is there
  // to be unknown: it must be reported in the log and must not stop the run.
  const std::string settings = Settings(R"({"AppConst": {"LuaBundleMode": false}, "Mystery": 1})");
  RunResult r = RunHost("--content " + std::string(FISHHOST_PLAIN_PACKAGE) + " --root " + (dir / "run").string() +
                        " --platform windows --seconds 30 --settings " + settings);
  EXPECT_EQ(r.exitCode, 0) << r.log;
  ExpectWholeStartUp(r);
  EXPECT_NE(r.log.find("Mystery is unknown; ignored"), std::string::npos);
}

// Every file the host writes lands under --root, whatever the profile: the package folder and
// the folder around it stay as they were (they are read-only, as an installed package is).
TEST_F(Fishhost, EveryProfileWritesOnlyUnderItsRoot) {
  // Each profile gets its own subtree of the test folder, so one profile's files can't show up in
  // another's listing.
  for (const char* profile : {"android", "windows", "osx", "ios", "unknown"}) {
    const fs::path around = dir / profile / "app";
    const fs::path content = around / (std::string(profile) == "ios" ? "Raw" : "package");
    fs::create_directories(around);
    fs::copy(FISHHOST_PACKAGE, content, fs::copy_options::recursive);
    const fs::path run = dir / profile / "run";
    auto listing = [&] {  // everything of this profile's folder outside the root
      std::vector<std::string> names;
      for (auto it = fs::recursive_directory_iterator(dir / profile); it != fs::recursive_directory_iterator(); ++it) {
        if (it->path() == run) {
          // Both steps are needed: this one keeps the iterator from descending into the root, and
          // the continue leaves out the root folder itself, which does not exist yet when the
          // first listing is taken.
          it.disable_recursion_pending();
          continue;
        }
        names.push_back(it->path().string());
      }
      // Directory iteration has no specified order, so the two listings can be compared only once
      // sorted.
      std::sort(names.begin(), names.end());
      return names;
    };
    const std::vector<std::string> before = listing();
    // Taking the write bits away makes a stray write fail inside the host. A user whom permissions
    // don't bind, such as root, can still write, and then the listing comparison shows any added
    // path.
    for (auto& e : fs::recursive_directory_iterator(around))
      fs::permissions(e.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    // The recursive iterator does not yield the folder it starts from, so that one needs its own
    // call.
    fs::permissions(around, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    RunResult r = RunHost("--content " + content.string() + " --root " + run.string() +
                          " --platform " + profile + " --seconds 30");
    EXPECT_EQ(r.exitCode, 0) << profile << "\n" << r.log;
    EXPECT_NE(r.log.find("QuitGame: the application ends"), std::string::npos) << profile << "\n" << r.log;
    EXPECT_EQ(listing(), before) << profile;
    // The folder for unpacked data below the root depends on the profile: data, files or
    // Documents. Any of the three is accepted here.
    EXPECT_TRUE(fs::exists(run / "data" / "ZIRUVUVUR" / "mainfiles.txt") || fs::exists(run / "files" / "ZIRUVUVUR" / "mainfiles.txt") ||
                fs::exists(run / "Documents" / "ZIRUVUVUR" / "mainfiles.txt"))
        << profile;
    // Deleting an entry needs write permission on the folder that holds it, so without this
    // TearDown could not remove the copies.
    fs::permissions(around, fs::perms::owner_all, fs::perm_options::add);
    for (auto& e : fs::recursive_directory_iterator(around))
      fs::permissions(e.path(), fs::perms::owner_write, fs::perm_options::add);
  }
}

// Code 1 stands for start-up that fails on what the options point to, code 2 for a command line
// that can't be read. An unknown platform name belongs to the first group: "--platform amiga" ends
// with 1, while "--frames nine" ends with 2.
TEST_F(Fishhost, FatalStartUpErrorsEndWithOneLineAndAnErrorCode) {
  struct Case {
    std::string args;
    int code;
    const char* line;
  };
  // "empty" exists but holds no package, whereas "nowhere" is not created at all; the two must
  // give different messages.
  fs::create_directories(dir / "empty");
  std::ofstream(dir / "broken.json") << "{ nope";
  const Case cases[] = {
      {"--content " + (dir / "empty").string(), 1, "\"mainfiles.txt\" is missing"},
      {"--content " + (dir / "nowhere").string(), 1, "does not exist"},
      {"--platform amiga", 1, "unknown platform amiga"},
      {"--settings " + (dir / "broken.json").string(), 1, "is not one JSON object"},
      {"--frames nine", 2, "--frames needs a positive whole number"},
      {"--bogus", 2, "unknown option --bogus"},
      {"--touch 640,260@0", 2, "--touch: the frame of \"640,260@0\" is not a positive whole number"},
  };
  for (const Case& c : cases) {
    RunResult r = RunHost(c.args + " --root " + (dir / "run").string() + " --seconds 20");
    EXPECT_EQ(r.exitCode, c.code) << c.args << "\n" << r.log;
    EXPECT_NE(r.log.find(c.line), std::string::npos) << c.args << "\n" << r.log;
  }
}

// Needs no folder of its own, as each case ends on its command line alone. In the case "--root"
// the option is the last argument, because RunHost adds nothing but a redirection after it, so its
// value is really absent.
TEST(FishhostCommandLine, HelpVersionAndBadOptions) {
  struct Case {
    const char* args;
    int code;
    std::vector<std::string> texts;  // each appears in the output
    bool oneLine;
  } cases[] = {
      {"--help", 0, {"usage: fishhost", "--root DIR", "(default: run)", "--log-level L", "--version"}, false},
      {"-h", 0, {"usage: fishhost", "--platform NAME", "(default: android)"}, false},
      {"--version", 0, {"fishhost " FISHHOST_VERSION_TEXT}, true},
      {"--nope", 2, {"unknown option --nope", "see --help"}, true},
      {"--fps 0", 2, {"--fps needs a number from 1 to 1000", "see --help"}, true},
      {"--root", 2, {"--root needs a value", "see --help"}, true},
  };
  for (const Case& c : cases) {
    RunResult r = RunHost(c.args);
    EXPECT_EQ(r.exitCode, c.code) << c.args << "\n" << r.log;
    for (const auto& t : c.texts) EXPECT_NE(r.log.find(t), std::string::npos) << c.args << ": " << t << "\n" << r.log;
    // Exactly one newline in the merged output means one line over stdout and stderr together.
    if (c.oneLine) {
      EXPECT_EQ(std::count(r.log.begin(), r.log.end(), '\n'), 1) << c.args << "\n" << r.log;
    }
  }
}

}  // namespace

namespace {

// The demo server of tools/demo-server, on an ephemeral port it writes to a file of the test's
// own folder; stopped when the object goes.
class DemoServer {
 public:
  explicit DemoServer(const fs::path& dir) : port_file_(dir / "port") {
    const std::string script = FISHHOST_DEMO_SERVER, port = port_file_.string();
    // The argument array borrows the characters of the two local strings, which therefore have to
    // live until the spawn call returns.
    char* argv[] = {const_cast<char*>("python3"), const_cast<char*>(script.c_str()),
                    const_cast<char*>(port.c_str()), nullptr};
    // posix_spawnp returns an error number and leaves the pid unspecified on failure. Setting -1
    // makes both WaitForPort and the destructor skip the process.
    if (posix_spawnp(&pid_, "python3", nullptr, nullptr, argv, environ) != 0) pid_ = -1;
  }
  ~DemoServer() {
    // This guard matters: kill with pid -1 would signal every process the user may signal.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    // Waiting after the signal reaps the child, so no zombie stays behind and the server is gone
    // before its folder is deleted.
    waitpid(pid_, &status, 0);
  }
  // The port, once the server has written it (the file appears whole); 0 when it never does.
  int WaitForPort() {
    // 3000 rounds of 10 ms give the server about 30 seconds. When the spawn failed, the loop is
    // not entered and 0 comes back at once.
    for (int i = 0; i < 3000 && pid_ > 0; ++i) {
      std::ifstream in(port_file_);
      int port = 0;
      if (in >> port && port > 0) return port;
      // WNOHANG gives 0 while the server runs and its pid once it has ended. That call also reaps
      // it, so the pid may be reused, and pid_ has to be cleared before the destructor could
      // signal it.
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;  // it ended before listening
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
  }

 private:
  fs::path port_file_;
  pid_t pid_ = -1;
};

TEST_F(Fishhost, DemoRoomPlaysAgainstTheDemoServer) {
  // A local of the test body, so the server stops before TearDown removes the folder with its port
  // file, also when an ASSERT leaves the test early.
  DemoServer server(dir);
  const int port = server.WaitForPort();
  ASSERT_GT(port, 0) << "the demo server did not start";
  const std::string address = "127.0.0.1:" + std::to_string(port);
  // Fixed-length frames run unpaced, so the script-time bound is set far off: the room quits by
  // itself, or after its wall-clock wait for an answer.
  // The touch lands where road 15 holds the turtle (world (0, -100), one pixel a world unit from
  // the middle of the 1280x720 screen), on a frame long after it is due: the road keeps it there
  // for two hours of room clock, however many frames the server's answers took.
  RunResult r = RunHost("--root " + (dir / "run").string() + " --seconds 100000 --touch 640,260@100000 --settings " +
                        Settings(R"({"AppInfoCfg": {"webIp": ")" + address + R"("}})"));
  EXPECT_EQ(r.exitCode, 0) << r.log;
  ExpectWholeStartUp(r);
  // Every step, in order, with what the server sent.
  const std::vector<std::string> steps = {
      "Room: fish field ready: 2 fish templates, camera 1280x720",
      "Room: fish line table loaded",
      "Room: connecting to " + address,
      "Room: connected to " + address,
      "Room: logged in as user 1001 (welcome)",
      "Room: joined room 7001, seat 2, 1 fish in the room",
      "Room: fish 31 (c_0) comes out on road 12",
      "Room: fish 31 (Shark) swam along road 12 to (-361.7, 200.0) in 90 frames",
      "Room: fish 32 (c_1) comes out on road 15",
      "Room: fish 32 is due at room clock 20000 ms",
      "Room: the touch at (0.0, -100.0) found fish 32 (Turtle), which is at (0.0, -100.0)",
      "Room: fired at fish 32",
      "Room: hit: fish 32 caught by user 1001, 25 exp",
      "Room: fish 32 taken out of the field, 0 left",
      "Room: catch tween ended: the fish rose to y = 2.0",
      "Room: catch effect Component/Effects/CatchSplash (CatchSplash) plays over fish 32",
      "Room: catch effect CatchSplash ended",
      "Room: roulette roll: 二等奖, pocket 17",
      "Room: roulette: the ball rolls for pocket 17 (roll type 0, turning 1)",
      "Room: roulette: the ball rests in pocket 17 (floor \"target\")",
      "Room: downloading http://" + address + "/demo-note.txt",
      "Room: downloaded 28 bytes: a file from the demo server",
      "Room: done, quitting",
      "QuitGame: the application ends",
  };
  // The position moves past each match, so every step must come after the one before it; other log
  // lines may lie between them.
  size_t at = 0;
  for (const auto& s : steps) {
    const size_t found = r.log.find(s, at);
    // Has to stop the test here: npos plus the length would wrap round to a small number, and the
    // next search would start near the top of the log again.
    ASSERT_NE(found, std::string::npos) << "missing, or out of order: " << s << "\n" << r.log;
    at = found + s.size();
  }
}

}  // namespace
