/*
 * Checks delivery of messages by name: to one object, up through its parents, down through its
 * children, and delayed through Invoke. The fixture builds the chain Root, Mid, Leaf with one
 * Recorder on Root, none on Mid and two on Leaf, so the journal shows both who was reached and in
 * which order. Return values tell whether some receiver accepted the message.
 */
#include <gtest/gtest.h>

#include "engine/core/test_runtime.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

using testing::Journal;
using testing::Recorder;

class MessageTest : public ::testing::Test {
 protected:
  // The members, rt among them, are built before this body runs, so SceneObject::Create, which is
  // handed no runtime, finds one in place.
  MessageTest() {
    root = SceneObject::Create("Root");
    mid = SceneObject::Create("Mid");
    leaf = SceneObject::Create("Leaf");
    mid->transform()->SetParent(root->transform());
    leaf->transform()->SetParent(mid->transform());
    root->AddComponent<Recorder>(&j, "root", false);
    leaf->AddComponent<Recorder>(&j, "leaf", false);
    leaf->AddComponent<Recorder>(&j, "leaf2", false);
    j.Take();
  }
  Journal j;
  TestRuntime rt{0.02};
  SceneObject *root, *mid, *leaf;
};

TEST_F(MessageTest, SendReachesEveryComponentWithItsArgument) {
  // Typed as Object* to match the pointer alternative of MessageArg exactly; mid itself is a
  // SceneObject*.
  Object* target = mid;
  struct Case {
    MessageArg arg;
    const char* text;
  } cases[] = {{{}, "none"},       {true, "true"},          {int64_t{42}, "42"},
               {1.5, "1.500000"}, {std::string("hi"), "'hi'"}, {target, "Mid"}};
  for (const Case& c : cases) {
    EXPECT_TRUE(leaf->SendMessage("Ping", c.arg));
    EXPECT_EQ(j.Take(), std::string("leaf.Ping:") + c.text + " leaf2.Ping:" + c.text);
  }
}

TEST_F(MessageTest, NoReceiverRules) {
  EXPECT_FALSE(leaf->SendMessage("Nothing"));
  EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "SendMessage Nothing has no receiver!"));
  rt.log().Clear();
  EXPECT_FALSE(leaf->SendMessage("Nothing", {}, SendMessageOptions::DontRequireReceiver));
  EXPECT_EQ(rt.log().Count(), 0u);
  // An inactive object receives nothing, even a disabled component on an active one does.
  leaf->GetComponent<Recorder>()->set_enabled(false);
  j.Take();
  leaf->SendMessage("Ping");
  EXPECT_EQ(j.Take(), "leaf.Ping:none leaf2.Ping:none");
  mid->SetActive(false);
  j.Take();
  EXPECT_FALSE(leaf->SendMessage("Ping", {}, SendMessageOptions::DontRequireReceiver));
  EXPECT_EQ(j.Take(), "");
}

TEST_F(MessageTest, UpwardsAndBroadcast) {
  EXPECT_TRUE(leaf->SendMessageUpwards("Ping", int64_t{1}));
  // Leaf's two components answer in list order, then the walk goes up. Mid has no receiver and is
  // passed over without ending it.
  EXPECT_EQ(j.Take(), "leaf.Ping:1 leaf2.Ping:1 root.Ping:1");
  EXPECT_TRUE(mid->SendMessageUpwards("Ping"));
  EXPECT_EQ(j.Take(), "root.Ping:none");
  EXPECT_TRUE(root->BroadcastMessage("Ping"));
  EXPECT_EQ(j.Take(), "root.Ping:none leaf.Ping:none leaf2.Ping:none");
  // Turning Mid off also takes Leaf, which hangs below it, out of the broadcast.
  mid->SetActive(false);
  j.Take();
  EXPECT_TRUE(root->BroadcastMessage("Ping"));
  EXPECT_EQ(j.Take(), "root.Ping:none");
}

// A receiver that, on "Ping", destroys its next sibling at once and adds a new receiver.
struct Meddler : Component {
  Meddler(std::string* seen, int id) : seen(seen), id(id) {}
  std::string* seen;
  int id;
  bool ReceiveMessage(std::string_view method, const MessageArg&) override {
    if (method != "Ping") return false;
    *seen += std::to_string(id) + " ";
    if (id == 0) {
      // The list is transform, 0, 1, 2 and so on, so index 2 is the receiver with id 1.
      auto all = sceneObject()->GetAllComponents();
      Object::DestroyImmediate(all[2]);  // the receiver after this one (all[0] is the transform)
      sceneObject()->AddComponent<Meddler>(seen, 99);
    }
    return true;
  }
};

TEST_F(MessageTest, ReceiversThatChangeTheListSeeItAsItWasAtTheSend) {
  // Few components and more than the inline list holds.
  for (int n : {3, 40}) {
    std::string seen;
    auto* o = SceneObject::Create("Busy");
    for (int i = 0; i < n; ++i) o->AddComponent<Meddler>(&seen, i);
    EXPECT_TRUE(o->SendMessage("Ping"));
    std::string want = "0 ";
    // Starts at 2 to skip the destroyed 1: for n = 3 the expected text is "0 2 ".
    for (int i = 2; i < n; ++i) want += std::to_string(i) + " ";
    EXPECT_EQ(seen, want) << n;  // 1 was destroyed before its turn, 99 came after the send
    Object::Destroy(o);
  }
}

TEST_F(MessageTest, InvokeByName) {
  auto* r = root->GetComponent<Recorder>();
  r->Invoke("Ping", 0.05f);
  r->InvokeRepeating("Tick", 0.02f, 0.04f);
  EXPECT_TRUE(r->IsInvoking("Ping"));
  std::string frames;
  for (int f = 1; f <= 8; ++f) {
    rt.Step();
    std::string got = j.Take();
    // Ping is looked for first, so "P3T3" says that both came in frame 3, not which of them ran
    // first.
    if (got.find("Ping") != std::string::npos) frames += "P" + std::to_string(f);
    if (got.find("Tick") != std::string::npos) frames += "T" + std::to_string(f);
  }
  // Ping once at 0.06 s (frame 3); Tick at 0.02, 0.06, 0.10, 0.14 s.
  EXPECT_EQ(frames, "T1P3T3T5T7");
  EXPECT_FALSE(r->IsInvoking("Ping"));
  r->CancelInvoke("Tick");
  // Ping has fired and Tick is cancelled, so nothing is pending under any name.
  EXPECT_FALSE(r->IsInvoking());
  rt.Step(4);
  EXPECT_EQ(j.Take(), "");
  r->Invoke("Missing", 0);
  rt.Step();
  EXPECT_TRUE(rt.log().Contains(LogLevel::Error, "Missing"));
  r->InvokeRepeating("Tick", 0, 0.02f);
  Object::Destroy(root);
  rt.Step(3);
  // The one error is from "Missing": the repeating Tick ends with its destroyed object and logs
  // nothing more.
  EXPECT_EQ(rt.log().Count(LogLevel::Error), 1u);
}

}  // namespace
}  // namespace engine
