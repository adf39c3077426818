// The web classes driven from Lua as the game scripts drive them: build, send, poll isDone.
#include <gtest/gtest.h>

#include "engine/lua/bind.h"
#include "engine/lua/vm.h"
#include "engine/res/assets.h"
#include "engine/res/res_lua.h"
#include "net/net_lua.h"
#include "net/web/web_lua.h"
#include "net/web/web_services.h"
#include "tests/engine/res/fixtures.h"
#include "tests/temp_dir.h"
#include "tools/bundle-pack/bundle_writer.h"
#include "tests/web/web_peers.h"

namespace lua = engine::lua;

namespace {

using webtest::Gzip;

// One HTTP peer, one WebServices object and one Lua VM are built afresh for a test. The vm member
// is declared last, so it is destroyed first, while the services, the peer and the temporary
// folder still exist for whatever its objects hold.
class WebLua : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& s = peer.server();
    // The body carries the request's X-A header back compressed, so reading "hello lua" shows both
    // that the header was sent and that the reply was inflated.
    s.Get("/gz", [](const httplib::Request& q, httplib::Response& r) {
      r.set_header("Content-Encoding", "gzip");
      r.set_content(Gzip("hello " + q.get_header_value("X-A")), "text/plain");
    });
    s.Get("/ae", [](const httplib::Request& q, httplib::Response& r) {
      r.set_content("ae=" + q.get_header_value("Accept-Encoding"), "text/plain");
    });
    s.Get("/missing", [](const httplib::Request&, httplib::Response& r) { r.status = 404; });
    // A request without X-A leaves that place empty, which gives two spaces in a row: "POST
    // up.test [file body]".
    const auto echo = [](const httplib::Request& q, httplib::Response& r) {
      r.set_content(q.method + " " + q.get_header_value("X-A") + " " + q.get_header_value("Host") + " [" + q.body + "]",
                    "text/plain");
    };
    s.Get("/echo", echo);
    // The bodies are built once per test. "/cut" is a PNG cut to its first 60 bytes: the request
    // succeeds, but the picture cannot be decoded.
    const std::pair<const char*, std::string> files[] = {
        {"/png", test_fixtures::MakePng(4, 2)},
        {"/jpg", test_fixtures::MakeJpeg(8, 8)},
        {"/cut", test_fixtures::MakePng(64, 64).substr(0, 60)},
        {"/wav", test_fixtures::MakeWav(2, 8000, 4000)},
        {"/text", "hello"},
        {"/bundle", [] {
           tools::bundle_pack::BundleWriter b("fetched.bnd");
           b.Add("readme", engine::res::asset_type::kText, "readme.txt", "bundled");
           const auto bytes = b.Build();
           return std::string(bytes.begin(), bytes.end());
         }()},
    };
    // The handler keeps its own copy of the body, because this array is gone by the time a request
    // arrives.
    for (const auto& [path, body] : files)
      s.Get(path, [body = body](const httplib::Request&, httplib::Response& r) {
        r.set_content(body, "application/octet-stream");
      });
    s.Post("/echo", echo);
    s.Put("/echo", echo);
    s.Get("/f/a.zip", [](const httplib::Request& q, httplib::Response& r) {
      // The body is already the whole ten-byte range, so the parsed ranges are cleared to keep the
      // server from cutting the reply a second time. The handler gets a const request, hence the
      // cast.
      const_cast<httplib::Request&>(q).ranges.clear();
      r.status = 206;
      r.set_header("Content-Range", "bytes 0-9/10");
      r.set_content("0123456789", "application/zip");
    });
    peer.Start();
    // The services must be installed before scripts make requests, since the Lua calls pass none
    // themselves. The data path ends in a slash and points into the temporary folder, where the
    // ranged download later leaves its "zip" folder.
    services = std::make_shared<net::web::WebServices>();
    std::string root = tmp.path().string() + "/";
    services->updateDataPath = [root] { return root; };
    net::web::SetWebServices(services);
    lua::Registry r(&vm);
    // WebRequest, WebHttp and WebPartial are reached through the Skelvarn table, while the other
    // registrations below go straight to the registry.
    r.Module("Skelvarn", [](lua::Registry& m) { net::web::RegisterWebLua(m); });
    net::web::RegisterWebFormLua(r);
    net::RegisterNetLua(r);
    net::web::RegisterWWWRequestLua(r);
    engine::res::RegisterResLua(r);
    vm.DoString("base = '" + peer.Url("") + "'");
  }
  // The requests are dropped and collected while the services are still installed, so that their
  // finalizers run before the pointer is cleared.
  void TearDown() override {
    vm.DoString("w = nil; p = nil");
    vm.CollectGarbage();
    net::web::SetWebServices(nullptr);
  }
  // Pumps the driver between evaluations, which is what lets a request advance. The condition has
  // to give a Lua boolean: nil, a number or no result counts as not yet true.
  bool Until(const std::string& cond) {
    return webtest::PumpUntil(services->driver, [&] {
      auto r = vm.DoString("return " + cond);
      return !r.empty() && r[0].is<bool>() && *r[0].get_if<bool>();
    });
  }
  std::string Str(const std::string& expr) {
    auto r = vm.DoString("return tostring(" + expr + ")");
    return r.empty() || !r[0].is<std::string>() ? std::string("<none>") : *r[0].get_if<std::string>();
  }

  fhtest::TempDir tmp{"fh_web_lua"};
  webtest::HttpPeer peer;
  std::shared_ptr<net::web::WebServices> services;
  lua::LuaVm vm;
};

TEST_F(WebLua, GetSendPollAndRead) {
  // The empty header name has to be passed over without spoiling the request or the X-A header
  // beside it.
  vm.DoString("w = Skelvarn.WebRequest.Get(base .. '/gz', { ['X-A'] = 'lua', [''] = 'skipped' }):SendWebRequest()");
  ASSERT_TRUE(Until("w.isDone"));
  EXPECT_EQ(Str("w.okText"), "hello lua");
  EXPECT_EQ(Str("w.responseCode"), "200");
  EXPECT_EQ(Str("w.error"), "nil");
  // The script set no timeout, so this is the default.
  EXPECT_EQ(Str("w.timeout"), "10");
  // The header is still the one the server sent, although okText is already inflated.
  EXPECT_EQ(Str("w:GetResponseHeader('content-encoding')"), "gzip");
  vm.DoString("w:Dispose()");
  EXPECT_EQ(Str("w.okData"), "nil");

  // A 404 still ends in isDone; the failure shows in the error text, which is the reply's status
  // line.
  vm.DoString("w = Skelvarn.WebHttp.New(base .. '/missing'); w:SendWebRequest()");
  ASSERT_TRUE(Until("w.isDone"));
  EXPECT_EQ(Str("w.responseCode"), "404");
  EXPECT_EQ(Str("w.error"), "HTTP/1.1 404 Not Found");

  // Put has already given the request its body 'ab', so assigning uploadRaw raises an error. The
  // request is not sent, which is why "/x" needs no route.
  vm.DoString("w = Skelvarn.WebRequest.Put(base .. '/x', 'ab', nil); ok, err = pcall(function() w.uploadRaw = 'c' end)");
  EXPECT_EQ(Str("ok"), "false");
  EXPECT_NE(Str("err").find("已设置上传数据"), std::string::npos) << Str("err");
  EXPECT_EQ(Str("Skelvarn.WebRequest.GetUrl('http://h/a b')"), "http://h/a%20b");
}

TEST_F(WebLua, WebsocketClassUrlFetches) {
  // Sent at once. A script that asks for gzip itself gets the gzip body as sent and inflates it
  // with GZipDeflate.
  struct Case {
    const char* call;
    const char* body;
  };
  const Case cases[] = {
      {"ZelWebsocket.WWWSafe(base .. '/ae')", "w.text"},
      {"ZelWebsocket.WWWSafeGzip(base .. '/ae')", "ZelWebsocket.GZipDeflate(w.data)"},
  };
  // Matched to the cases by index. The plain call sends no Accept-Encoding, so the peer echoes a
  // bare "ae="; the gzip call sends "gzip".
  const char* want[] = {"ae=", "ae=gzip"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    vm.DoString(std::string("w = ") + c.call);
    ASSERT_TRUE(Until("w.isDone")) << c.call;
    EXPECT_EQ(Str(c.body), want[i]) << c.call;
    EXPECT_EQ(Str("w.responseCode"), "200") << c.call;
  }
  vm.DoString("w = ZelWebsocket.WWWSafe(base .. '/missing')");
  ASSERT_TRUE(Until("w.isDone"));
  EXPECT_EQ(Str("w.error"), "HTTP/1.1 404 Not Found");
  // pcall returns false and a message; tostring looks at the first value alone, so the malformed
  // URL gives "false".
  EXPECT_EQ(Str("pcall(ZelWebsocket.WWWSafe, 'http://[bad')"), "false");
}

TEST_F(WebLua, WWWRequestFromLua) {
  vm.DoString("w = WWWRequest.WWWSafe(base .. '/ae')");
  ASSERT_TRUE(Until("w.isDone"));
  EXPECT_EQ(Str("w.statusCode .. ' ' .. w.text .. ' ' .. tostring(w.error)"), "200 ae= nil");
  // A host joins the scripts' own table; one that already names a host is refused.
  vm.DoString("t = {}; w = WWWRequest.WWWSafe(base .. '/ae', 'cdn.test', t)");
  // The host was written into the table the script passed in, not just into the request.
  EXPECT_EQ(Str("t.Host"), "cdn.test");
  EXPECT_EQ(Str("pcall(WWWRequest.WWWSafe, base .. '/ae', 'cdn.test', { Host = 'x' })"), "false");
  // The refused call assigned nothing, so w is still the request made with the table t, and it
  // must finish.
  ASSERT_TRUE(Until("w.isDone"));
  vm.DoString("w = WWWRequest.New(base .. '/missing', 5)");
  ASSERT_TRUE(Until("w.isDone"));
  EXPECT_EQ(Str("w.statusCode"), "404");
  EXPECT_NE(Str("w.error"), "nil");
  // The second Dispose covers a script that releases the same request twice.
  vm.DoString("w:Dispose(); w:Dispose()");
  // Streamed: the fragments and the progress reach the Lua functions.
  vm.DoString("parts = {}; seen = 0; w = WWWRequest.Download(base .. '/ae', function(f, got, total) seen = got end, "
              "function(b) parts[#parts + 1] = b end, 0)");
  ASSERT_TRUE(Until("w.isDone"));
  // The number of fragments is not fixed, so they are joined before comparing. "ae=" is three
  // bytes, which is the last count the progress function sees.
  EXPECT_EQ(Str("table.concat(parts)"), "ae=");
  EXPECT_EQ(Str("seen"), "3");
}

TEST_F(WebLua, WWWRequestFormsAndUploads) {
  webtest::WriteFile(tmp.path() / "u.txt", "file body");
  // host is what follows the two slashes in base, address and port together, which is the Host
  // header the client sends by default.
  vm.DoString("dir = '" + tmp.path().string() + "/'; host = base:match('//(.*)$')");
  struct Case {
    const char* make;
    const char* text;      // the echo: method, X-A, Host, [body]
    const char* progress;  // the last report, fraction and counts
  };
  // "$host" stands for the peer's own address and "$reply" for a report counted on the echoed
  // text. Uploads count the file instead: "file body" is nine bytes, so the last report is "1 9
  // 9". An absent file still posts, with an empty body, no report and no error.
  const Case cases[] = {
      {"WWWRequest.New(base .. '/echo', 5, { ['X-A'] = 'a' })", "GET a $host []", "none"},
      // The general form reports the reply's progress.
      {"WWWRequest.New(base .. '/echo', 5, { ['X-A'] = 'b' }, 'raw', 'PUT', report, nil, -1)", "PUT b $host [raw]",
       "$reply"},
      {"WWWRequest.New(base .. '/echo', dir .. 'u.txt', { ['X-A'] = 'c' }, report)", "POST c $host [file body]",
       "1 9 9"},
      {"WWWRequest.Upload(base .. '/echo', dir .. 'u.txt', report, 'up.test')", "POST  up.test [file body]", "1 9 9"},
      {"WWWRequest.Upload(base .. '/echo', dir .. 'absent.txt', report)", "POST  $host []", "none"},
  };
  for (const auto& c : cases) {
    // last is reset for the case at hand, so "none" at the end means the report function was not
    // called.
    vm.DoString(std::string("last = 'none'; function report(p, n, t) last = p .. ' ' .. n .. ' ' .. t end; w = ") +
                c.make);
    ASSERT_TRUE(Until("w.isDone")) << c.make;
    std::string want = c.text;
    // Five is the length of "$host". The port differs from run to run, so the address is filled in
    // here.
    if (auto at = want.find("$host"); at != std::string::npos) want.replace(at, 5, Str("host"));
    EXPECT_EQ(Str("w.text"), want) << c.make;
    EXPECT_EQ(Str("last"), std::string(c.progress) == "$reply" ? Str("'1 ' .. #w.text .. ' ' .. #w.text") : c.progress)
        << c.make;
    EXPECT_EQ(Str("w.error"), "nil") << c.make;
  }
  // w is still the upload of the absent file, the last case of the table, so both counts are zero.
  EXPECT_EQ(Str("w.uploaded .. ' ' .. w.uploadLength"), "0 0");
  vm.DoString("w = WWWRequest.Upload(base .. '/echo', dir .. 'u.txt', report)");
  ASSERT_TRUE(Until("w.isDone"));
  EXPECT_EQ(Str("w.uploaded .. ' ' .. w.uploadLength .. ' ' .. w.progress"), "9 9 1");
}

// What a reply becomes besides bytes: a texture of its picture, an archive, a clip.
TEST_F(WebLua, PicturesArchivesAndClips) {
  struct Case {
    const char* make;  // sets w
    const char* read;  // what the scripts read once it is done
    const char* want;
  };
  // Comparing a property with itself checks that a second read gives an equal object. The bodies
  // that cannot be decoded read nil instead of raising, and the last case shows that without
  // SetHandler a reply becomes neither a clip nor a bundle, even when its bytes are a WAV.
  const Case cases[] = {
      {"Skelvarn.WebRequest.Get(base .. '/png'):SendWebRequest()",
       "w.texture.width .. 'x' .. w.texture.height .. ' ' .. tostring(w.texture == w.texture)", "4x2 true"},
      {"Skelvarn.WebRequest.Get(base .. '/cut'):SendWebRequest()", "w.texture", "nil"},
      {"Skelvarn.WebRequest.Get(base .. '/text'):SendWebRequest()", "w.texture", "nil"},
      {"WWWRequest.New(base .. '/jpg')", "w.texture.width .. ' ' .. tostring(w.texture == w.texture)", "8 true"},
      {"WWWRequest.New(base .. '/text')", "w.texture", "nil"},
      {"Skelvarn.WebHttp.New(base .. '/bundle'); w:SetHandler('DownloadHandlerAssetBundle', nil); w:SendWebRequest()",
       "w.assetBundle:LoadAsset('readme').text .. ' ' .. tostring(w.assetBundle == w.assetBundle)", "bundled true"},
      {"Skelvarn.WebHttp.New(base .. '/text'); w:SetHandler('DownloadHandlerAssetBundle', nil); w:SendWebRequest()",
       "w.assetBundle", "nil"},
      {"Skelvarn.WebHttp.New(base .. '/wav'); w:SetHandler('DownloadHandlerAudioClip', nil); w:SendWebRequest()",
       "w.audioClip.channels .. ' ' .. w.audioClip.frequency", "2 8000"},
      {"Skelvarn.WebHttp.New(base .. '/text'); w:SetHandler('DownloadHandlerAudioClip', ''); w:SendWebRequest()",
       "w.audioClip", "nil"},
      // Clips of other types are kept encoded, unchecked.
      {"Skelvarn.WebHttp.New(base .. '/text'); w:SetHandler('DownloadHandlerAudioClip', '13'); w:SendWebRequest()",
       "w.audioClip.length", "0"},
      {"Skelvarn.WebHttp.New(base .. '/wav'); w:SendWebRequest()", "tostring(w.audioClip) .. tostring(w.assetBundle)",
       "nilnil"},
  };
  for (const auto& c : cases) {
    // The text may hold several statements: "w = " applies to the first, and the rest then
    // configure and send that w.
    vm.DoString(std::string("w = ") + c.make);
    ASSERT_TRUE(Until("w.isDone")) << c.make;
    EXPECT_EQ(Str(c.read), c.want) << c.make;
  }
  // Reading the texture before the reply is in gives nil, and that early answer must not stick:
  // after isDone the picture is there.
  vm.DoString("w = Skelvarn.WebRequest.Get(base .. '/png'):SendWebRequest()");
  EXPECT_EQ(Str("w.texture"), "nil");
  ASSERT_TRUE(Until("w.isDone"));
  // The texture taken out beforehand must outlive the request: w gives nil after Dispose while t
  // still has its width of 4.
  vm.DoString("t = w.texture; w:Dispose()");
  EXPECT_EQ(Str("tostring(w.texture) .. ' ' .. t.width"), "nil 4");
}

TEST_F(WebLua, RangedDownloadPolledFromLua) {
  vm.DoString("p = Skelvarn.WebPartial.New(); p.Url = base .. '/f/a.zip'; p.SaveName = 'b.zip'; p:Download()");
  // This waits without pumping the driver, unlike Until, because the download advances by itself.
  // Code stays 0 while it runs and is 100 on success.
  ASSERT_TRUE(webtest::WaitUntil([&] { return Str("p.Code") != "0"; }));
  EXPECT_EQ(Str("p.Code"), "100");
  EXPECT_EQ(Str("p.Error"), "完成");
  // Dispose also puts the finished file in place, so the check of b.zip below has to come after
  // it. The name is SaveName, not the a.zip of the URL.
  vm.DoString("p:Dispose(); ok, err = pcall(function() p:Download() end)");
  EXPECT_NE(Str("err").find("当前对象已被释放！"), std::string::npos) << Str("err");
  EXPECT_EQ(webtest::ReadFile(tmp.path() / "zip" / "b.zip"), "0123456789");
}

}  // namespace
