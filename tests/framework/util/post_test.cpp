// Util's form posts as scripts make them, against a loopback server that records what arrives.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>

#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/web/web_lua.h"
#include "framework/util/util_lua.h"
#include "framework/util/util_post.h"
#include "framework/util/util_services_lua.h"
#include "tests/web/web_peers.h"

using namespace framework;

namespace {

struct Seen {
  std::string body, contentType, token, number, fileName;
  bool emptyHeader = false;
};

struct PostTest : ::testing::Test {
  // Destroyed in reverse: the VM's handles, then the driver's open connections, then the peer,
  // which would otherwise wait for them to idle out.
  std::mutex mu;
  Seen seen;
  int posts = 0;
  webtest::HttpPeer peer;
  engine::web::WebDriver driver;
  engine::lua::LuaVm vm;

  void SetUp() override {
    peer.server().Post("/echo", [this](const httplib::Request& q, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu);
      ++posts;
      seen.body = q.body;
      seen.contentType = q.get_header_value("Content-Type");
      seen.token = q.get_header_value("X-Token");
      seen.number = q.get_header_value("7");
      seen.emptyHeader = q.has_header("");
      seen.fileName = q.has_file("pic") ? q.get_file_value("pic").filename : "";
      res.set_content("ok", "text/plain");
    });
    peer.Start();
    Util::UseWebDriver(&driver);

    engine::lua::Registry r(&vm);
    r.Module("Engine", [](engine::lua::Registry& m) { engine::web::RegisterUrlFetchLua(m); });
    r.Module("Skelvarn", [](engine::lua::Registry& m) {
      // The form class as the web layer declares it for scripts.
      m.Class<engine::web::WebForm>("WebForm")
          .Ctor<>()
          .Method("AddField", &engine::web::WebForm::AddField)
          .Method("AddBinaryData", [](engine::web::WebForm& f, const std::string& name, const std::string& b,
                                      const std::string& file, const std::string& mime) {
            f.AddBinaryData(name, std::vector<uint8_t>(b.begin(), b.end()), file, mime);
          });
      RegisterUtilFilesLua(m);
      RegisterUtilServicesLua(m);
    });
    vm.SetGlobal("url", engine::lua::Value(peer.Url("/echo")));
    vm.DoString("Util = Skelvarn.Util "
                "function form() local f = Skelvarn.WebForm.New() f:AddField('a', '1 2') f:AddField('b', 'x&y') "
                "return f end "
                "function multipart() local f = form() f:AddBinaryData('pic', 'PNGDATA', 'p.png', 'image/png') "
                "return f end");
  }
  void TearDown() override { Util::UseWebDriver(nullptr); }

  std::string Eval(const std::string& expr) {
    auto res = vm.DoString("return tostring(" + expr + ")");
    return res.empty() ? "" : *res[0].get_if<std::string>();
  }
  std::string Error(const std::string& code) {
    try {
      vm.DoString(code);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
  // Starts the post in `code` (assigned to r) and pumps until the handle reports done.
  Seen Run(const std::string& code) {
    vm.DoString("r = " + code);
    EXPECT_TRUE(webtest::PumpUntil(driver, [&] { return Eval("r.isDone") == "true"; })) << code;
    std::lock_guard<std::mutex> lock(mu);
    return seen;
  }
};

TEST_F(PostTest, PostHttpSendsOnlyTheTableHeadersAndKeepsAMultipartBoundary) {
  Seen s = Run("Util.PostHttp(url, form(), {['X-Token'] = 'abc', [''] = 'skipped', [7] = 1})");
  EXPECT_EQ(s.body, "a=1%202&b=x%26y");
  EXPECT_EQ(s.token, "abc");
  EXPECT_EQ(s.number, "1");  // keys and values in their text form
  EXPECT_FALSE(s.emptyHeader);
  EXPECT_EQ(s.contentType, "application/x-www-form-urlencoded");
  EXPECT_EQ(Eval("r.text .. '|' .. r.error .. '|' .. r.responseCode .. '|' .. #r.bytes"), "ok||200|2");

  // Without a content type in the table the form's own goes out, boundary included, so the
  // server can read the parts; a table that names one wins.
  s = Run("Util.PostHttp(url, multipart(), nil)");
  EXPECT_EQ(s.fileName, "p.png");
  EXPECT_EQ(s.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << s.contentType;
  s = Run("Util.PostHttp(url, form(), {['Content-Type'] = 'text/plain'})");
  EXPECT_EQ(s.contentType, "text/plain");
}

TEST_F(PostTest, UploadPostSendsTheFormWithItsOwnHeaders) {
  Seen s = Run("Util.UploadPost(url, multipart())");
  EXPECT_EQ(s.fileName, "p.png");
  EXPECT_EQ(s.contentType.rfind("multipart/form-data; boundary=", 0), 0u) << s.contentType;
  EXPECT_EQ(Eval("r.text"), "ok");
}

TEST_F(PostTest, NullFormGivesNilAfterTheHeadersAreChecked) {
  EXPECT_EQ(Eval("Util.PostHttp(url, nil, {a = 'b'})"), "nil");
  EXPECT_EQ(Eval("Util.UploadPost(url, nil)"), "nil");
  // 1 and "1" are two Lua keys with one text: a raise, with or without a form.
  for (const char* f : {"nil", "form()"}) {
    std::string err = Error(std::string("Util.PostHttp(url, ") + f + ", {[1] = 'a', ['1'] = 'b'})");
    EXPECT_NE(err.find("duplicate header key: 1"), std::string::npos) << f << ": " << err;
  }
  driver.Pump();
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(posts, 0);
}

TEST_F(PostTest, FailingServersReportAnErrorOnTheHandle) {
  // A bound socket that never listens refuses connections for as long as the test holds it.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len), 0);
  const std::string refused = "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/echo";

  struct Case {
    std::string url, code, error;
  } cases[] = {
      {peer.Url("/missing"), "404", "HTTP/1.1 404 Not Found"},
      {refused, "0", ""},  // the transport's own text
  };
  for (const auto& c : cases) {
    vm.SetGlobal("bad", engine::lua::Value(c.url));
    for (const char* call : {"Util.PostHttp(bad, form(), nil)", "Util.UploadPost(bad, form())"}) {
      Run(call);
      EXPECT_EQ(Eval("r.responseCode"), c.code) << call << " " << c.url;
      std::string err = Eval("r.error");
      if (c.error.empty())
        EXPECT_FALSE(err.empty()) << call;
      else
        EXPECT_EQ(err, c.error) << call;
    }
  }
  ::close(fd);
}

}  // namespace
