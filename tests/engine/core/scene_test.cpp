/*
 * Covers scene loading, object lookup, copying of object trees, component queries and, at the end,
 * AsyncOperation by itself. Scenes are registered as builder functions that run when the scene is
 * loaded; a load replaces the objects of the old scene except those moved to the survive scene.
 * Link is a small component whose reference shows whether copying rewires it. Each test makes its
 * own TestRuntime, which the static SceneObject calls then work on.
 */
#include <gtest/gtest.h>

#include "engine/core/test_runtime.h"
#include "tests/engine/core/recorder.h"

namespace engine {
namespace {

using testing::Journal;
using testing::Recorder;

TEST(Scenes, LoadReplacesAllButSurvivors) {
  // Declared before rt so that it outlives the runtime and the Recorders in it.
  Journal j;
  TestRuntime rt;
  int built = 0;
  rt.scenes().RegisterScene("lanch", [&](Scene& s) {
    ++built;
    s.CreateObject("Splash");
  });
  int login = rt.scenes().RegisterScene("Login", [&](Scene& s) { s.CreateObject("LoginView"); });
  // Build indices follow the order of registration: "lanch" is 0 and "Login" is 1.
  EXPECT_EQ(login, 1);
  std::vector<std::string> loaded;
  rt.scenes().AddSceneLoadedHandler([&](Scene& s) { loaded.push_back(s.name()); });

  SceneObject* keeper = SceneObject::Create("GameManager");
  SceneObject* kchild = SceneObject::Create("Child");
  kchild->transform()->SetParent(keeper->transform());
  SceneObject::KeepAcrossLoads(kchild);  // marks its root
  SceneObject* gone = SceneObject::Create("Temp");
  gone->AddComponent<Recorder>(&j, "t", false);
  // The Refs can still be asked after the objects are destroyed, when the raw pointers must no
  // longer be used.
  Ref<SceneObject> goneRef(gone), keepRef(keeper);

  EXPECT_TRUE(rt.scenes().LoadScene("lanch"));
  EXPECT_TRUE(goneRef.alive());  // takes effect at the end of the frame
  rt.Step();
  EXPECT_FALSE(goneRef.alive());
  EXPECT_TRUE(keepRef.alive());
  EXPECT_EQ(built, 1);
  EXPECT_EQ(rt.scenes().GetActiveScene()->name(), "lanch");
  EXPECT_EQ(rt.scenes().GetActiveScene()->buildIndex(), 0);
  EXPECT_NE(SceneObject::Find("Splash"), nullptr);
  EXPECT_NE(SceneObject::Find("GameManager/Child"), nullptr);
  // Marking the child moved its whole tree: root and child are both in the survive scene, apart
  // from the active one.
  EXPECT_EQ(keeper->scene(), rt.scenes().GetSurviveScene());
  EXPECT_EQ(kchild->scene(), rt.scenes().GetSurviveScene());
  // Looks for the one line that matters, since the journal also holds those from waking and
  // running.
  EXPECT_NE(j.Take().find("t.OnDestroy"), std::string::npos);

  // Asked for inside a frame, an asynchronous load lands at the end of the next one.
  std::shared_ptr<AsyncOperation> op;
  int hook = rt.AddHook(FramePhase::Update, [&] {
    // The hook runs in each frame until it is removed; the check keeps it from asking for a second
    // load.
    if (!op) op = rt.scenes().LoadSceneAsync(1);
  });
  rt.Step();
  rt.RemoveHook(hook);
  ASSERT_NE(op, nullptr);
  EXPECT_FALSE(op->isDone());
  EXPECT_NE(SceneObject::Find("Splash"), nullptr);
  rt.Step();
  EXPECT_TRUE(op->isDone());
  EXPECT_EQ(SceneObject::Find("Splash"), nullptr);
  EXPECT_NE(SceneObject::Find("LoginView"), nullptr);
  // The handlers are told of both kinds of load, in the order in which they finished.
  EXPECT_EQ(loaded, (std::vector<std::string>{"lanch", "Login"}));
}

TEST(Scenes, UnknownScenesAreReported) {
  TestRuntime rt;
  EXPECT_FALSE(rt.scenes().LoadScene("nope"));
  // No scene is registered, so the index 3 is as unknown as the name.
  EXPECT_FALSE(rt.scenes().LoadScene(3));
  EXPECT_EQ(rt.scenes().LoadSceneAsync("nope"), nullptr);
  EXPECT_EQ(rt.log().Count(LogLevel::Error), 3u);
}

TEST(Scenes, FindRules) {
  TestRuntime rt;
  SceneObject* ui = SceneObject::Create("UI");
  SceneObject* panel = SceneObject::Create("Panel");
  panel->transform()->SetParent(ui->transform());
  panel->set_tag("Player");
  SceneObject* hidden = SceneObject::Create("Hidden");
  hidden->SetActive(false);
  // A bare name matches at any depth, and a path without a leading slash is followed through the
  // children.
  EXPECT_EQ(SceneObject::Find("Panel"), panel);
  EXPECT_EQ(SceneObject::Find("UI/Panel"), panel);
  EXPECT_EQ(SceneObject::Find("/UI/Panel"), panel);
  EXPECT_EQ(SceneObject::Find("/Panel"), nullptr);  // anchored: must be a root
  EXPECT_EQ(SceneObject::Find("Hidden"), nullptr);
  EXPECT_EQ(SceneObject::FindIncludingInactive("Hidden"), hidden);
  EXPECT_EQ(SceneObject::FindWithTag("Player"), panel);
  // Panel's own flag stays on, but an inactive parent is enough to hide it from lookups by path
  // and by tag.
  ui->SetActive(false);
  EXPECT_EQ(SceneObject::Find("UI/Panel"), nullptr);
  EXPECT_EQ(SceneObject::FindWithTag("Player"), nullptr);
}

// A component that points at another object, to check remapping on copy.
class Link : public Behaviour {
 public:
  Ref<SceneObject> target;
  int value = 0;
  // Copies the reference as it is, still pointing at the source's target; RemapReferences corrects
  // it afterwards. awoken_with_target is left at -1, so a value seen in a copy comes from its own
  // Awake.
  std::unique_ptr<Component> Clone() const override {
    auto c = std::make_unique<Link>();
    c->target = target;
    c->value = value;
    return c;
  }
  // Remap turns a target inside the copied tree into its counterpart in the copy and leaves one
  // outside the tree as it was.
  void RemapReferences(const ReferenceMap& map) override { target = Remap(map, target); }
  int awoken_with_target = -1;

 protected:
  void Awake() override { awoken_with_target = target ? 1 : 0; }
};

TEST(Scenes, InstantiateCopiesAndRemaps) {
  TestRuntime rt;
  SceneObject* outside = SceneObject::Create("Outside");
  SceneObject* tpl = SceneObject::Create("Fish");
  SceneObject* body = SceneObject::Create("body");
  body->transform()->SetParent(tpl->transform());
  body->transform()->set_localPosition({1, 2, 3});
  SceneObject* off = SceneObject::Create("off");
  off->transform()->SetParent(tpl->transform());
  off->SetActive(false);
  // The template is active, so this Link wakes here, before its target is set, and records 0. The
  // 1 expected in the copy below therefore cannot come from the source.
  auto* inner = tpl->AddComponent<Link>();
  inner->target = body;
  inner->value = 7;
  auto* outer = body->AddComponent<Link>();
  outer->target = outside;
  outer->set_enabled(false);
  tpl->set_tag("Fish");
  tpl->set_layer(5);

  Transform* holder = SceneObject::Create("Holder")->transform();
  holder->set_localPosition({100, 0, 0});
  SceneObject* copy = SceneObject::Instantiate(tpl, holder);
  // The rest of the test reads through copy, so a null result has to end it here.
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->name(), "Fish(Clone)");
  EXPECT_EQ(copy->transform()->parent(), holder);
  EXPECT_EQ(copy->tag(), "Fish");
  EXPECT_EQ(copy->layer(), 5);
  // The inactive child is copied too, and stays inactive.
  ASSERT_EQ(copy->transform()->childCount(), 2);
  SceneObject* cbody = copy->transform()->Find("body")->sceneObject();
  EXPECT_NE(cbody, body);
  EXPECT_EQ(cbody->transform()->localPosition(), Vector3(1, 2, 3));
  EXPECT_FALSE(copy->transform()->Find("off")->sceneObject()->activeSelf());
  auto* cinner = copy->GetComponent<Link>();
  // The template's Link pointed at body, so the copy's must point at the copied body and not at
  // the original.
  EXPECT_EQ(cinner->target.get(), cbody);  // inside the copy: remapped
  EXPECT_EQ(cinner->value, 7);
  EXPECT_EQ(cinner->awoken_with_target, 1);  // woke after the copy was complete
  auto* couter = cbody->GetComponent<Link>();
  EXPECT_EQ(couter->target.get(), outside);  // outside: kept
  EXPECT_FALSE(couter->enabled());
  // A copy of a copy is named once more.
  EXPECT_EQ(SceneObject::Instantiate(copy)->name(), "Fish(Clone)(Clone)");
  EXPECT_EQ(SceneObject::Instantiate(nullptr), nullptr);
}

TEST(Scenes, ComponentQueries) {
  Journal j;
  TestRuntime rt;
  SceneObject* a = SceneObject::Create("A");
  SceneObject* b = SceneObject::Create("B");
  b->transform()->SetParent(a->transform());
  auto* rb = b->AddComponent<Recorder>(&j, "rb", false);
  EXPECT_EQ(a->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(a->GetComponentInChildren<Recorder>(), rb);
  // The search upwards begins with the object itself, so b finds its own transform and not a's.
  EXPECT_EQ(b->GetComponentInParent<Transform>(), b->transform());
  // The search downwards counts the starting object as well: a's transform and b's make 2.
  EXPECT_EQ(a->GetComponentsInChildren<Transform>().size(), 2u);
  EXPECT_EQ(SceneObject::FindObjectOfType<Recorder>(), rb);
  b->SetActive(false);
  // b is inactive now, so by default the queries pass over it; the argument true brings it back
  // in.
  EXPECT_EQ(a->GetComponentInChildren<Recorder>(), nullptr);
  EXPECT_EQ(a->GetComponentInChildren<Recorder>(true), rb);
  EXPECT_EQ(SceneObject::FindObjectsOfType<Recorder>().size(), 0u);
  EXPECT_EQ(SceneObject::FindObjectsOfType<Recorder>(true).size(), 1u);
  EXPECT_EQ(a->AddComponent<Transform>(), nullptr);  // one transform per object
  // Whichever call runs first adds the Link and the other must find that same one, so the order of
  // evaluation does not matter.
  EXPECT_EQ(a->GetOrAddComponent<Link>(), a->GetOrAddComponent<Link>());
}

// A component is named by its object: renaming either one renames both, a copy's components
// read the copy's name, and a name read after the rename is never the old one.
TEST(Scenes, ComponentsShareTheirObjectsName) {
  TestRuntime rt;
  SceneObject* o = SceneObject::Create("num_example");
  auto* link = o->AddComponent<Link>();
  EXPECT_EQ(o->transform()->name(), "num_example");
  o->set_name("p_num_17");
  EXPECT_EQ(o->transform()->name(), "p_num_17");
  EXPECT_EQ(link->name(), "p_num_17");
  // Renaming goes through the transform this time, and the object and its other components must
  // follow.
  o->transform()->set_name("target");
  EXPECT_EQ(o->name(), "target");
  EXPECT_EQ(link->name(), "target");
  EXPECT_EQ(link->ToString(), "target (Component)");
  SceneObject* copy = SceneObject::Instantiate(o);
  EXPECT_EQ(copy->transform()->name(), "target(Clone)");
  EXPECT_EQ(copy->GetComponent<Link>()->name(), "target(Clone)");
  // Naming the copy must leave the source's name untouched.
  EXPECT_EQ(o->name(), "target");
}

// Lookups are remembered per object: every change of the component list must show at once.
TEST(Scenes, ComponentLookupsFollowTheComponentList) {
  Journal j;
  TestRuntime rt;
  SceneObject* o = SceneObject::Create("A");
  // Asked before anything is added, so that a remembered "not there" would show up as a wrong
  // answer after the AddComponent below.
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
  EXPECT_EQ(o->GetComponent<Behaviour>(), nullptr);
  auto* first = o->AddComponent<Recorder>(&j, "first", false);
  EXPECT_EQ(o->GetComponent<Recorder>(), first);  // absent before, present now
  // Recorder derives from Behaviour, so an answer remembered for the base type has to change along
  // with it.
  EXPECT_EQ(o->GetComponent<Behaviour>(), first);
  auto* second = o->AddComponent<Recorder>(&j, "second", false);
  auto* link = o->AddComponent<Link>();
  // With two of a type, the one added first is returned.
  EXPECT_EQ(o->GetComponent<Recorder>(), first);
  EXPECT_EQ(o->GetComponent<Link>(), link);
  EXPECT_EQ(o->GetComponent<Transform>(), o->transform());
  EXPECT_EQ(first->GetComponent<Link>(), link);
  Object::DestroyImmediate(first);
  // The destroyed component was the remembered answer for both types; the next in the list takes
  // its place at once.
  EXPECT_EQ(o->GetComponent<Recorder>(), second);
  EXPECT_EQ(o->GetComponent<Behaviour>(), second);
  Object::Destroy(second);  // deferred: still there until the end of the frame
  EXPECT_EQ(o->GetComponent<Recorder>(), second);
  rt.Step();
  EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
  // With both Recorders gone, link is the first Behaviour left on the object.
  EXPECT_EQ(o->GetComponent<Behaviour>(), link);
  SceneObject* copy = SceneObject::Instantiate(o);
  EXPECT_NE(copy->GetComponent<Link>(), nullptr);
  // A copy has lookups of its own and must not answer with the source's component.
  EXPECT_NE(copy->GetComponent<Link>(), link);
  EXPECT_EQ(copy->GetComponent<Recorder>(), nullptr);
}

}  // namespace
}  // namespace engine

namespace engine {
namespace {

TEST(AsyncOperationTest, CompletionCallbacksAndDoneCheck) {
  auto op = std::make_shared<AsyncOperation>();
  int calls = 0;
  // Adds 1 only if the operation already reads as done inside the callback, so calls == 1 proves
  // that as well as the single run.
  op->OnCompleted([&](AsyncOperation& o) { calls += o.isDone(); });
  auto check = op->DoneCheck();
  EXPECT_FALSE(check());
  op->Complete();
  // Completing again must not run the callbacks a second time.
  op->Complete();
  EXPECT_EQ(calls, 1);
  EXPECT_FLOAT_EQ(op->progress(), 1.0f);
  op->OnCompleted([&](AsyncOperation&) { ++calls; });  // already done: at once
  EXPECT_EQ(calls, 2);
  // An operation that is gone counts as done, so no routine waits on it forever.
  auto pending = std::make_shared<AsyncOperation>();
  auto gone = pending->DoneCheck();
  // Drops the last owner. The check must not keep the operation alive itself, or it would go on
  // seeing one that is not done and return false.
  pending.reset();
  EXPECT_TRUE(gone());
}

}  // namespace
}  // namespace engine
