// One small check per third-party library: each compiles, links and does its basic job
// under C++20 in this build.
#include <gtest/gtest.h>

#include <lua.hpp>
extern "C" {
#include <lua-cjson.h>
// The Debian header declares only the plain entry; the library also exports the safe one.
int luaopen_cjson_safe(lua_State* L);
}
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/descriptor.h>
#include <google/protobuf/dynamic_message.h>
#include <boost/asio.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <btBulletDynamicsCommon.h>
#include <curl/curl.h>
#include <zip.h>
#include <zlib.h>
#include <openssl/md5.h>
#include <openssl/evp.h>
#include <pugixml.hpp>
#include <nlohmann/json.hpp>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>
#include <png.h>
#include <turbojpeg.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Owns one Lua state for the length of a test. The member initializer runs before the constructor
// body, so L is already set when the standard libraries are opened. It must not be copied, since
// both copies would close the same state.
struct LuaState {
  lua_State* L = luaL_newstate();
  LuaState() { luaL_openlibs(L); }
  ~LuaState() { lua_close(L); }
};

// Puts both cjson modules straight into package.loaded, where require looks first, so no search
// path is needed. An ASSERT failure here returns from this helper alone, and the calling test goes
// on.
void OpenCjson(lua_State* L) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "loaded");
  // The stack now holds package and, above it, loaded. The opener runs under lua_pcall, so an
  // error while opening comes back as a status. Its one result lands on top, which leaves loaded
  // at index -2 for lua_setfield, and that call pops the result again.
  lua_pushcfunction(L, luaopen_cjson);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  lua_setfield(L, -2, "cjson");
  lua_pushcfunction(L, luaopen_cjson_safe);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
  lua_setfield(L, -2, "cjson.safe");
  // Drops loaded and package, so the caller's stack is as it was before.
  lua_pop(L, 2);
}

// Runs a chunk and returns its first result as text. A failed load and a failed call both leave
// their message on top of the stack, so one branch serves both.
std::string RunLua(lua_State* L, const char* code) {
  if (luaL_loadstring(L, code) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
    std::string err = lua_tostring(L, -1);
    lua_pop(L, 1);
    return "error: " + err;
  }
  // lua_isstring also accepts numbers, while nil, booleans and tables give an empty string, which
  // is why callers wrap such results in tostring. The text is copied before the pop because the
  // pointer belongs to Lua.
  std::string out = lua_isstring(L, -1) ? lua_tostring(L, -1) : "";
  lua_pop(L, 1);
  return out;
}

}  // namespace

TEST(DepsSmoke, LuaCppBuildRunsCode) {
  LuaState s;
  EXPECT_EQ(RunLua(s.L, "return tostring(6 * 7)"), "42");
}

TEST(DepsSmoke, CjsonErrorIsCaughtByPcall) {
  LuaState s;
  OpenCjson(s.L);
  EXPECT_EQ(RunLua(s.L, "return require('cjson').encode({a = 1})"), "{\"a\":1}");
  // The error is raised inside cjson's C code; with the C++ build of Lua it unwinds as an
  // exception through those frames and reaches pcall as an ordinary Lua error.
  std::string r = RunLua(s.L,
      "local ok, err = pcall(require('cjson').decode, '{bad json')\n"
      "return tostring(ok) .. '|' .. tostring(err)");
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(r.rfind("false|", 0), 0u) << r;
  EXPECT_NE(r.find("Expected"), std::string::npos) << r;
  // The safe decoder returns nil and a message instead of raising, so no pcall is needed; tostring
  // uses the first of the two.
  EXPECT_EQ(RunLua(s.L, "return tostring(require('cjson.safe').decode('{bad'))"), "nil");
}

// Describes a message type at run time, with no generated code: the file description goes into a
// pool, and the factory makes a prototype from the pool's descriptor. The locals are declared so
// that the message is destroyed first, then the factory, then the pool it relies on.
TEST(DepsSmoke, ProtobufBuildsADynamicMessage) {
  google::protobuf::FileDescriptorProto file;
  file.set_name("smoke.proto");
  file.set_syntax("proto2");
  auto* m = file.add_message_type();
  m->set_name("Ping");
  auto* f = m->add_field();
  f->set_name("id");
  f->set_number(1);
  f->set_type(google::protobuf::FieldDescriptorProto::TYPE_INT32);
  f->set_label(google::protobuf::FieldDescriptorProto::LABEL_REQUIRED);
  google::protobuf::DescriptorPool pool;
  ASSERT_NE(pool.BuildFile(file), nullptr);
  google::protobuf::DynamicMessageFactory factory(&pool);
  const auto* desc = pool.FindMessageTypeByName("Ping");
  std::unique_ptr<google::protobuf::Message> msg(factory.GetPrototype(desc)->New());
  msg->GetReflection()->SetInt32(msg.get(), desc->FindFieldByName("id"), 150);
  // Field 1 as a varint has the tag 1 << 3 = 0x08. 150 is 1 * 128 + 22, so the low seven bits,
  // 0x16, go first with the continuation bit set, giving 0x96, and then 0x01.
  EXPECT_EQ(msg->SerializeAsString(), std::string("\x08\x96\x01", 3));
}

TEST(DepsSmoke, AsioAndBeast) {
  boost::asio::io_context io;
  int ran = 0;
  boost::asio::post(io, [&] { ++ran; });
  // post never runs the handler inline, so ran stays 0 until here; run() executes it on this
  // thread and returns when no work is left.
  io.run();
  EXPECT_EQ(ran, 1);
  boost::beast::flat_buffer buf;
  // prepare gives writable space, buffer_copy returns the 3 bytes it copied, and commit moves them
  // into the readable part. Without the commit, size() would stay 0.
  buf.commit(boost::asio::buffer_copy(buf.prepare(3), boost::asio::buffer("abc", 3)));
  EXPECT_EQ(buf.size(), 3u);
}

TEST(DepsSmoke, BulletRayHitsASphere) {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher(&config);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &config);
  btSphereShape shape(1.0f);
  btCollisionObject obj;
  obj.setCollisionShape(&shape);
  world.addCollisionObject(&obj);
  world.updateAabbs();
  btCollisionWorld::ClosestRayResultCallback cb(btVector3(0, 0, -10), btVector3(0, 0, 10));
  world.rayTest(btVector3(0, 0, -10), btVector3(0, 0, 10), cb);
  ASSERT_TRUE(cb.hasHit());
  // The ray travels up the z axis from -10 and meets the unit sphere at the origin first on its
  // near side, at z = -1.
  EXPECT_NEAR(cb.m_hitPointWorld.z(), -1.0f, 1e-4);
  // obj is declared after world and so is destroyed first; world must let go of its pointer before
  // that.
  world.removeCollisionObject(&obj);
}

TEST(DepsSmoke, CurlEscapes) {
  CURL* c = curl_easy_init();
  ASSERT_NE(c, nullptr);
  char* e = curl_easy_escape(c, "a b", 3);
  EXPECT_STREQ(e, "a%20b");
  // The escaped string was allocated by curl and has to go back through curl_free.
  curl_free(e);
  curl_easy_cleanup(c);
}

// Writes an archive into a memory source, copies its bytes out, then opens a second archive on the
// copy and reads the entry.
TEST(DepsSmoke, ZipRoundTripInMemory) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
  ASSERT_NE(src, nullptr);
  // zip_close releases the archive's reference to src. This extra one keeps the finished bytes
  // readable afterwards, and zip_source_free below gives it up.
  zip_source_keep(src);
  zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &err);
  ASSERT_NE(za, nullptr);
  static const char kText[] = "hello";
  // The last argument, 0, leaves kText owned by the program. libzip reads it as late as zip_close,
  // so the text must still exist then.
  zip_source_t* file = zip_source_buffer(za, kText, 5, 0);
  ASSERT_GE(zip_file_add(za, "a.txt", file, ZIP_FL_OVERWRITE), 0);
  ASSERT_EQ(zip_close(za), 0);
  ASSERT_EQ(zip_source_open(src), 0);
  zip_source_seek(src, 0, SEEK_END);
  zip_int64_t size = zip_source_tell(src);
  zip_source_seek(src, 0, SEEK_SET);
  std::vector<char> bytes(static_cast<size_t>(size));
  zip_source_read(src, bytes.data(), size);
  zip_source_close(src);
  zip_source_free(src);

  // This source does not copy bytes either, so the vector has to outlive rz.
  zip_source_t* rsrc = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &err);
  zip_t* rz = zip_open_from_source(rsrc, ZIP_RDONLY, &err);
  ASSERT_NE(rz, nullptr);
  zip_file_t* zf = zip_fopen(rz, "a.txt", 0);
  ASSERT_NE(zf, nullptr);
  char out[8] = {};
  // Asks for 8 bytes and gets the entry's 5; the zeroed rest of out ends the string for the
  // comparison below.
  EXPECT_EQ(zip_fread(zf, out, sizeof out), 5);
  zip_fclose(zf);
  zip_close(rz);
  EXPECT_STREQ(out, "hello");
}

TEST(DepsSmoke, ZlibAndOpenSsl) {
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>("abc"), 3), 0x352441c2u);
  unsigned char md[16];
  unsigned int len = 0;
  EVP_Digest("abc", 3, md, &len, EVP_md5(), nullptr);
  ASSERT_EQ(len, 16u);
  EXPECT_EQ(md[0], 0x90);
  EXPECT_EQ(md[15], 0x72);
}

TEST(DepsSmoke, PugixmlAndJson) {
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_string("<version currentVersion=\"3\" resVersion=\"17\"/>"));
  EXPECT_EQ(doc.child("version").attribute("resVersion").as_int(), 17);
  auto j = nlohmann::json::parse(R"({"a":[1,2]})");
  EXPECT_EQ(j["a"][1].get<int>(), 2);
}

TEST(DepsSmoke, GlmQuaternion) {
  // angleAxis takes radians and a unit axis. A right-handed quarter turn about +Y carries +Z onto
  // +X.
  glm::quat q = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0));
  glm::vec3 v = q * glm::vec3(0, 0, 1);
  EXPECT_NEAR(v.x, 1.0f, 1e-5);
}

TEST(DepsSmoke, PngAndJpegEncoders) {
  png_image img;
  std::memset(&img, 0, sizeof img);
  img.version = PNG_IMAGE_VERSION;
  img.width = 2;
  img.height = 2;
  img.format = PNG_FORMAT_RGBA;
  // 2 x 2 pixels of 4 bytes each make 16.
  std::vector<unsigned char> px(16, 0xff);
  png_alloc_size_t size = 0;
  // With a null buffer libpng only reports the size needed, and a row stride of 0 means tightly
  // packed rows.
  ASSERT_TRUE(png_image_write_to_memory(&img, nullptr, &size, 0, px.data(), 0, nullptr));
  EXPECT_GT(size, 0u);

  tjhandle tj = tjInitCompress();
  ASSERT_NE(tj, nullptr);
  unsigned char* jpeg = nullptr;
  unsigned long jsize = 0;
  std::vector<unsigned char> rgb(8 * 8 * 3, 0x80);
  // Pitch 0 means packed rows, here 8 * 3 = 24 bytes. The null jpeg pointer makes TurboJPEG
  // allocate the output, hence tjFree.
  ASSERT_EQ(tjCompress2(tj, rgb.data(), 8, 0, 8, TJPF_RGB, &jpeg, &jsize, TJSAMP_444, 90, 0), 0);
  EXPECT_GT(jsize, 0u);
  tjFree(jpeg);
  tjDestroy(tj);
}
