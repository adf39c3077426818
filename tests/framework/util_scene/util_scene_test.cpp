// Util's scene helpers on a small tree of objects, frame by frame.
#include <gtest/gtest.h>

#include "engine/core/scene_object.h"
#include "engine/core/test_runtime.h"
#include "engine/ui/controls.h"
#include "framework/util_scene/util_scene.h"

using namespace framework;
using engine::SceneObject;

namespace {

// A tree with a and b under root and leaf under b; the paths in the tests are relative to this
// shape.
struct UtilScene : ::testing::Test {
  engine::TestRuntime rt;
  SceneObject *root, *a, *b, *leaf;
  void SetUp() override {
    root = SceneObject::Create("root");
    a = SceneObject::Create("a");
    b = SceneObject::Create("b");
    leaf = SceneObject::Create("leaf");
    a->transform()->SetParent(root->transform());
    b->transform()->SetParent(root->transform());
    leaf->transform()->SetParent(b->transform());
  }
  void TearDown() override {
    // Only root is destroyed by name, because a test may already have destroyed a, b or leaf and
    // those pointers would be stale.
    engine::Object::DestroyImmediate(root);
    rt.Step();
  }
};

TEST_F(UtilScene, ChildAndPeerFindByPath) {
  EXPECT_EQ(Util::Child(root, "b/leaf"), leaf);
  EXPECT_EQ(Util::Child(root->transform(), "a"), a);
  EXPECT_EQ(Util::Child(root, "none"), nullptr);
  // A null start is allowed and gives null, the same answer as a path that leads nowhere.
  EXPECT_EQ(Util::Child(nullptr, "a"), nullptr);
  // Peer searches from the parent: starting at a, "b/leaf" is looked up under root, and "a" finds
  // the object itself. Since root has no parent, the last call throws instead of returning null.
  EXPECT_EQ(Util::Peer(a, "b/leaf"), leaf);
  EXPECT_EQ(Util::Peer(a->transform(), "a"), a);
  EXPECT_EQ(Util::Peer(a, "nothing"), nullptr);
  EXPECT_THROW(Util::Peer(root, "a"), std::runtime_error);
}

TEST_F(UtilScene, ClearChildNowOrAtTheEndOfTheFrame) {
  Util::ClearChild(nullptr, true);
  // The second argument picks the moment: false leaves the children in place until the frame ends,
  // true removes them before the call returns.
  Util::ClearChild(b->transform(), false);
  EXPECT_EQ(b->transform()->childCount(), 1);  // still there until the frame ends
  rt.Step();
  EXPECT_EQ(b->transform()->childCount(), 0);
  Util::ClearChild(root->transform(), true);
  EXPECT_EQ(root->transform()->childCount(), 0);
}

TEST_F(UtilScene, EngineObjectTestsAndComponentHelpers) {
  using engine::lua::Value;
  auto* button = a->AddComponent<engine::ui::Button>();
  EXPECT_TRUE(Util::IsEngineObject(Value(static_cast<engine::Object*>(a))));
  // Both values are passed as engine::Object pointers, so the answer depends on the real object: a
  // scene object counts, a component does not.
  EXPECT_FALSE(Util::IsEngineObject(Value(static_cast<engine::Object*>(button))));
  EXPECT_FALSE(Util::IsEngineObject(Value()));
  // An empty value counts as destroyed, but a number does not, although neither holds an object.
  EXPECT_TRUE(Util::UObjectDestroyed(Value()));
  EXPECT_FALSE(Util::UObjectDestroyed(Value(static_cast<engine::Object*>(a))));
  EXPECT_FALSE(Util::UObjectDestroyed(Value(3)));

  // Add replaces a component of the same type instead of adding a second one. From here on button
  // is used only as an address to compare, never dereferenced.
  auto* fresh = Util::Add<engine::ui::Button>(a);
  EXPECT_NE(fresh, button);
  EXPECT_EQ(a->GetComponents<engine::ui::Button>().size(), 1u);
  EXPECT_EQ(Util::Add<engine::ui::Button>(nullptr), nullptr);
  EXPECT_EQ(Util::Get<engine::ui::Button>(root, "a"), fresh);
  EXPECT_EQ(Util::Get<engine::ui::Button>(root, "none"), nullptr);
  // The cast selects the overload that starts from a component. It throws when the path is not
  // found, where the scene object overload above returns null.
  EXPECT_EQ(Util::Get<engine::ui::Button>(static_cast<engine::Component*>(root->transform()), "a"), fresh);
  EXPECT_THROW(Util::Get<engine::ui::Button>(static_cast<engine::Component*>(root->transform()), "none"),
               std::runtime_error);

  // The reference is taken while b is alive, so the value made later still holds something that
  // points to a destroyed object, unlike the empty value above.
  engine::Ref<engine::Object> gone(b);
  engine::Object::DestroyImmediate(b);
  EXPECT_TRUE(Util::UObjectDestroyed(Value(gone)));
  EXPECT_FALSE(Util::IsEngineObject(Value(gone)));
}

}  // namespace

#include <filesystem>
#include <fstream>
#include <stdlib.h>

#include "engine/res/scramble.h"
#include "tests/temp_dir.h"
#include "framework/startup/main_root.h"
#include "framework/util_scene/encypt_steam.h"

namespace {

TEST(EncyptSteamFile, ChunkedWritesGiveTheBundleFormatAndReadsTouchOnlyWhatTheyRead) {
  fhtest::TempDir dir("fh_steam");  // the test's own folder, removed when it ends
  const std::string tmpl = dir.path().string();
  engine::TestRuntime rt;
  // Main has not been created yet, and Write is expected to throw without it.
  EXPECT_THROW(EncyptSteam(tmpl + "/none", std::ios::out).Write(std::vector<uint8_t>(1), 0, 1), std::runtime_error);
  auto* root = engine::SceneObject::Create("Main")->AddComponent<Main>();
  Main::inst = root;
  root->EncyptKEY = 0x5A;

  std::vector<uint8_t> data(1200);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> original = data;
  {
    // The inner scope closes the stream, so all bytes are in the file before it is read back.
    EncyptSteam s(tmpl + "/safe.bnd", std::ios::out | std::ios::trunc);
    s.WriteSafe(data, 0, 600, "Sk7y!x9Q");
    // The second chunk must continue at stream position 600; if the scramble began again with each
    // call, the file would differ from the array scrambled in one go.
    s.WriteSafe(data, 600, 600, "Sk7y!x9Q");
  }
  EXPECT_EQ(data, original);  // the caller's bytes are left alone
  std::vector<uint8_t> whole = original;
  engine::res::Scramble(whole, "Sk7y!x9Q");
  std::ifstream in(tmpl + "/safe.bnd", std::ios::binary);
  std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(file, whole);
  EXPECT_THROW(EncyptSteam(tmpl + "/e", std::ios::out).WriteSafe(data, 0, 1, ""), std::invalid_argument);
  // 1190 + 20 is 1210, past the 1200 bytes of the array.
  EXPECT_THROW(EncyptSteam(tmpl + "/e", std::ios::out).WriteSafe(data, 1190, 20, "k"), std::out_of_range);

  // The known bytes of the scramble: 1200 zero bytes under "Sk7y!x9Q".
  {
    EncyptSteam z(tmpl + "/zeros.bnd", std::ios::out | std::ios::trunc);
    const std::vector<uint8_t> zeros(1200, 0);
    z.WriteSafe(zeros, 0, 1000, "Sk7y!x9Q");
    z.WriteSafe(zeros, 1000, 200, "Sk7y!x9Q");
  }
  std::ifstream zin(tmpl + "/zeros.bnd", std::ios::binary);
  std::vector<uint8_t> zbytes((std::istreambuf_iterator<char>(zin)), {});
  ASSERT_EQ(zbytes.size(), 1200u);
  // Zero bytes show the key itself: its eight characters, then the first two again.
  EXPECT_EQ(std::vector<uint8_t>(zbytes.begin(), zbytes.begin() + 10),
            (std::vector<uint8_t>{0x53, 0x6b, 0x37, 0x79, 0x21, 0x78, 0x39, 0x51, 0x53, 0x6b}));
  // 999 % 8 is 7, the key's last character. Byte 1000 would take the first character again, but
  // stays 0, so the scramble does not touch it.
  EXPECT_EQ(zbytes[999], 0x51);
  EXPECT_EQ(zbytes[1000], 0x00);

  // The filler shows which bytes Read touches: offset 2 and count 4 may change only indexes 2 to
  // 5.
  std::vector<uint8_t> buf(8, 0xEE);
  EncyptSteam r(tmpl + "/safe.bnd", std::ios::in);
  EXPECT_EQ(r.Read(buf, 2, 4), 4);
  EXPECT_EQ(buf[0], 0xEE);
  EXPECT_EQ(buf[7], 0xEE);
  // Read applies only EncyptKEY and does not undo the scramble: the first file byte 0x53 comes
  // back as 0x53 ^ 0x5A = 0x09.
  EXPECT_EQ(buf[2], static_cast<uint8_t>(whole[0] ^ 0x5A));
  Main::inst = nullptr;
  engine::Object::DestroyImmediate(root->sceneObject());
}

}  // namespace

#include "framework/util_scene/util_ping.h"

namespace {

// A ping that finishes when the test sets done, so no network reply is needed.
struct FakePing : EnginePing {
  explicit FakePing(const std::string& ip) : EnginePing(ip) {}
  bool done = false;
  bool isDone() const override { return done; }
  int time() const override { return 42; }
};

TEST(UtilPing, TheTimeOnceThenMinusOne) {
  engine::TestRuntime rt;
  EXPECT_THROW(Util::Ping("127.0.0.1"), std::runtime_error);  // no root object yet
  auto* root = engine::SceneObject::Create("Main")->AddComponent<Main>();
  Main::inst = root;
  std::vector<std::shared_ptr<FakePing>> made;
  // Keeps a handle on each ping the code under test creates. The lambda refers to a local vector,
  // so the factory has to be cleared before the test returns.
  EnginePing::factory = [&made](const std::string& ip) {
    made.push_back(std::make_shared<FakePing>(ip));
    return made.back();
  };
  // Any value other than -1 would do; it proves that starting a ping resets the field.
  root->pingValue = 7;
  EXPECT_EQ(Util::GetPingTime(), -1);
  Util::Ping("127.0.0.1");
  EXPECT_EQ(root->pingValue, -1);
  EXPECT_EQ(Util::GetPingTime(), -1);  // not finished
  made.back()->done = true;
  // Reading the result uses it up: the first call gives 42, the next one -1 again.
  EXPECT_EQ(Util::GetPingTime(), 42);
  EXPECT_EQ(Util::GetPingTime(), -1);
  Util::Ping("::1");
  EXPECT_EQ(made.back()->ip(), "::1");
  Util::Ping("localhost");
  // Either loopback address is right, as it depends on how the machine resolves the name.
  EXPECT_TRUE(made.back()->ip() == "127.0.0.1" || made.back()->ip() == "::1") << made.back()->ip();
  const auto running = Util::MyPing();
  EXPECT_THROW(Util::Ping(""), std::runtime_error);  // no name: no address, and no DNS query
  EXPECT_EQ(Util::MyPing(), running);  // a failed resolve leaves the running ping
  EXPECT_EQ(root->pingValue, -1);
  // The running ping is held outside the test, so it is dropped by hand.
  Util::MyPing().reset();
  EnginePing::factory = nullptr;
  Main::inst = nullptr;
  engine::Object::DestroyImmediate(root->sceneObject());
}

}  // namespace
