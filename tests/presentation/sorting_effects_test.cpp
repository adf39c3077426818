// Sorting orders, small behaviours, mesh effects and screen adaptation.

#include <gtest/gtest.h>

#include "engine/render/particle_system.h"
#include "engine/ui/text.h"
#include "presentation/mesh_effects.h"
#include "presentation/screen_adapt.h"
#include "framework/startup/main_root.h"
#include "presentation/sorting.h"
#include "tests/engine/ui/ui_fixture.h"

namespace presentation {
namespace {

namespace ui = engine::ui;
using engine::SceneObject;
using ui::testing::NewUiObject;
using ui::testing::UiFixture;

engine::Vector3 Vector3Of(float s) { return {s, s, s}; }

// An order below canvasOrder is raised by it, and one at or above it is left alone. With
// canvasOrder 10, 3 becomes 13 and 15 stays. A canvas is raised only if it overrides sorting, so
// plain keeps its 1.
TEST(UIDepth, LiftsRenderersAndOverrideCanvasesBelowTheOrder) {
  UiFixture f;
  SceneObject* branch = NewUiObject("branch", f.root());
  auto* low = SceneObject::Create("low")->AddComponent<engine::MeshRenderer>();
  low->transform()->SetParent(branch->transform());
  low->sortingOrder = 3;
  auto* high = SceneObject::Create("high")->AddComponent<engine::MeshRenderer>();
  high->transform()->SetParent(branch->transform());
  high->sortingOrder = 15;
  SceneObject* hidden = SceneObject::Create("hidden");
  hidden->transform()->SetParent(branch->transform());
  // Inactive objects are included: this renderer must also rise, from 1 to 11.
  hidden->SetActive(false);
  auto* inactive = hidden->AddComponent<engine::SkinnedMeshRenderer>();
  inactive->sortingOrder = 1;
  auto* over = NewUiObject("over", branch->transform())->AddComponent<ui::Canvas>();
  over->overrideSorting = true;
  over->sortingOrder = 2;
  auto* plain = NewUiObject("plain", branch->transform())->AddComponent<ui::Canvas>();
  plain->sortingOrder = 1;

  auto* depth = branch->AddComponent<UIDepth>();  // wakes with order 0: nothing below 0
  depth->canvasOrder = 10;
  f.rt.Step();
  struct Row {
    int actual, expected;
  };
  const Row after10[] = {{low->sortingOrder, 13}, {high->sortingOrder, 15}, {inactive->sortingOrder, 11},
                         {over->sortingOrder, 12}, {plain->sortingOrder, 1}, {depth->canvas->sortingOrder, 10}};
  for (const Row& r : after10) EXPECT_EQ(r.actual, r.expected);
  EXPECT_TRUE(depth->canvas->overrideSorting);
  // With this off, graphics turned away from the viewer still receive clicks.
  EXPECT_FALSE(branch->GetComponent<ui::GraphicRaycaster>()->ignoreReversedGraphics);
  // The second lift works on the current orders, not the original ones: 13 + 30 = 43, 15 + 30 = 45
  // and 12 + 30 = 42. Changing the order repeatedly therefore adds up.
  depth->canvasOrder = 30;
  f.rt.Step();
  EXPECT_EQ(low->sortingOrder, 43);
  EXPECT_EQ(high->sortingOrder, 45);
  EXPECT_EQ(over->sortingOrder, 42);
  // Content added later is not gathered.
  auto* late = SceneObject::Create("late")->AddComponent<engine::MeshRenderer>();
  late->transform()->SetParent(branch->transform());
  depth->canvasOrder = 50;
  f.rt.Step();
  // An order of 0 is below 50 and would have been lifted had the renderer been gathered.
  EXPECT_EQ(late->sortingOrder, 0);
}

// Each renderer gets baseLayerOrder plus its entry in selfLayerSetting. The skinned ones start at
// the index of the last mesh renderer instead of the one after it: with two meshes that is entry
// 1, so 100 + 2 = 102, and the value 3 goes unused.
TEST(RenderSorting, SkinnedRenderersShareTheLastMeshEntry) {
  UiFixture f;
  SceneObject* o = SceneObject::Create("o");
  auto* s = o->AddComponent<RenderSorting>();
  std::vector<engine::MeshRenderer*> all;
  for (int i = 0; i < 2; ++i) {
    auto* m = SceneObject::Create("m")->AddComponent<engine::MeshRenderer>();
    s->meshRenderer.emplace_back(m);
    all.push_back(m);
  }
  auto* sk = SceneObject::Create("s")->AddComponent<engine::SkinnedMeshRenderer>();
  s->skinnmeshRenderer.emplace_back(sk);
  s->selfLayerSetting = {1, 2, 3};
  s->baseLayerOrder = 100;
  s->SetLayer();
  EXPECT_EQ(all[0]->sortingOrder, 101);
  EXPECT_EQ(all[1]->sortingOrder, 102);
  EXPECT_EQ(sk->sortingOrder, 102);
  // No mesh renderers: the skinned ones start at entry 0.
  s->meshRenderer.clear();
  s->SetLayer();
  EXPECT_EQ(sk->sortingOrder, 101);
  // A short list is a checked error, after the renderers before it were set.
  s->meshRenderer.emplace_back(all[0]);
  s->meshRenderer.emplace_back(all[1]);
  // One entry for two mesh renderers: the first gets 0 + 7, and the second has no entry to read.
  // The change to the first is not undone.
  s->selfLayerSetting = {7};
  s->baseLayerOrder = 0;
  EXPECT_THROW(s->SetLayer(), std::out_of_range);
  EXPECT_EQ(all[0]->sortingOrder, 7);
}

TEST(Textlenthlimit, CutsToUnitsWithDotsAndRefusesNegative) {
  UiFixture f;
  SceneObject* o = NewUiObject("name", f.root());
  auto* text = o->AddComponent<ui::Text>();
  text->text = "abcdefg";
  auto* limit = o->AddComponent<Textlenthlimit>();
  limit->TextCom = engine::Ref<ui::Text>(text);
  limit->namelenth = 4;
  // The second frame meets the already cut text. Its first four units are still abcd, so cutting
  // again gives the same result and the dots do not pile up.
  f.rt.Step(2);
  EXPECT_EQ(text->text, "abcd...");  // settles after the first cut
  text->text = "ab";
  f.rt.Step();
  EXPECT_EQ(text->text, "ab");
  text->text = "\xF0\x9F\x90\x9F\xF0\x9F\x90\x9F";  // two fish: four units
  // The setter cuts at once, without waiting for a frame. Three units take the whole first fish
  // and half of the second.
  limit->Setnamelength(3);
  EXPECT_EQ(text->text, "\xF0\x9F\x90\x9F\xEF\xBF\xBD...");  // the split pair becomes U+FFFD
  EXPECT_THROW(limit->Setnamelength(-1), std::out_of_range);
  // Writing the field bypasses the setter's check. The frame then meets the negative length and
  // logs it, whereas the setter throws to its caller.
  limit->namelenth = -1;
  f.rt.Step();
  EXPECT_TRUE(f.rt.log().Contains(engine::LogLevel::Error, "negative"));
}

// The toggle is disabled for exactly one frame, so both frames have to be checked separately.
TEST(ToggleActive, SwitchesTheToggleOffThenOn) {
  UiFixture f;
  SceneObject* o = NewUiObject("t", f.root());
  auto* toggle = o->AddComponent<ui::Toggle>();
  o->AddComponent<ToggleActive>();
  f.rt.Step();
  EXPECT_FALSE(toggle->enabled());
  f.rt.Step();
  EXPECT_TRUE(toggle->enabled());
}

// The texture takes the area's size with the fractions cut off, 300.7 by 200.2 becoming 300 by
// 200. Camera and image must share that one texture, or the image would not show what the camera
// draws.
TEST(ScrollView3DObj, RendersIntoATextureOfTheAreaSize) {
  UiFixture f;
  SceneObject* o = NewUiObject("v", f.root(), {300.7f, 200.2f});
  auto* view = o->AddComponent<ScrollView3DObj>();
  auto* cam = SceneObject::Create("fishcam")->AddComponent<engine::Camera>();
  auto* raw = NewUiObject("raw", o->transform())->AddComponent<ui::RawImage>();
  view->fishCamera = engine::Ref<engine::Camera>(cam);
  // The cast relies on NewUiObject giving the object a RectTransform; a plain scene object must
  // not be cast this way.
  view->area = engine::Ref<ui::RectTransform>(static_cast<ui::RectTransform*>(o->transform()));
  view->fishRawImage = engine::Ref<ui::RawImage>(raw);
  f.rt.Step();
  ASSERT_NE(view->fishRenderTexture(), nullptr);
  EXPECT_EQ(view->fishRenderTexture()->width, 300);
  EXPECT_EQ(view->fishRenderTexture()->height, 200);
  EXPECT_EQ(view->fishRenderTexture()->depth, 16);
  EXPECT_EQ(cam->targetTexture.get(), view->fishRenderTexture());
  EXPECT_EQ(raw->texture(), view->fishRenderTexture());
}

TEST(Gradient, RowsTakeTheirColoursAndFlatMeshesTakeTheBottom) {
  UiFixture f;
  SceneObject* o = f.Box("g", {640, 360}, {100, 40});
  auto* g = o->AddComponent<Gradient>();
  g->topColor = {255, 0, 0, 255};
  g->bottomColor = {0, 0, 255, 255};
  f.rt.Step();
  const ui::VertexHelper& vh = o->GetComponent<ui::Graphic>()->mesh();
  // A box is two triangles with three vertices each, and corners on the shared diagonal appear
  // twice.
  ASSERT_EQ(vh.currentVertCount(), 6);
  for (int i = 0; i < 6; ++i) {
    ui::UIVertex v;
    vh.PopulateUIVertex(v, i);
    // The box's local origin is at its centre, so a positive y means the top row.
    EXPECT_EQ(v.color, v.position.y > 0 ? engine::Color32(255, 0, 0, 255) : engine::Color32(0, 0, 255, 255));
  }
  // At zero height top and bottom coincide and there is no span to blend over, so the bottom
  // colour is the defined result. The direct Rebuild refreshes the mesh that vh refers to.
  static_cast<ui::RectTransform*>(o->transform())->sizeDelta = {100, 0};
  o->GetComponent<ui::Graphic>()->Rebuild();
  ui::UIVertex v;
  vh.PopulateUIVertex(v, 0);
  EXPECT_EQ(v.color, engine::Color32(0, 0, 255, 255));
}

// A character moves by its index within its line times the spacing. Text uses four vertices per
// character, so vertex 4 opens the second one: -95 + 1 * 2. The line feed has its own quad and
// counts as index 2, moving by 4, after which c starts again at index 0.
TEST(TextSpacing, MovesEachCharacterOfALineByItsIndex) {
  UiFixture f;
  SceneObject* o = NewUiObject("t", f.root(), {200, 100});
  auto* text = o->AddComponent<ui::Text>();
  text->fontSize = 10;
  text->text = "ab\ncd";
  o->AddComponent<TextSpacing>()->_textSpacing = 2;
  f.rt.Step();
  const ui::VertexHelper& vh = text->mesh();
  struct Case {
    int vertex;
    float x;
  };
  // Quads: a, b, line feed, c, d; each line's first character stays.
  const Case cases[] = {{0, -100}, {4, -95 + 2}, {5, -90 + 2}, {8, -90 + 4}, {12, -100}, {16, -95 + 2}, {17, -90 + 2}};
  for (const Case& c : cases) {
    ui::UIVertex v;
    vh.PopulateUIVertex(v, c.vertex);
    EXPECT_FLOAT_EQ(v.position.x, c.x) << c.vertex;
  }
  // Without a text element it logs on every rebuild.
  SceneObject* img = f.Box("img", {0, 0});
  img->AddComponent<TextSpacing>();
  f.rt.Step();
  img->GetComponent<ui::Graphic>()->Rebuild();
  // One error comes from the rebuild in the frame and one from the direct call.
  EXPECT_EQ(f.rt.log().Count(engine::LogLevel::Error), 2u);
  EXPECT_TRUE(f.rt.log().Contains("Missing Text component"));
}

TEST(GradientColor, ModesAndRebuildTiming) {
  UiFixture f;
  SceneObject* o = f.Box("g", {640, 360}, {100, 100});
  auto* graphic = o->GetComponent<ui::Graphic>();
  // The half alpha becomes 128 in the cases below and shows where the graphic's own colour takes
  // part.
  graphic->set_color({1, 1, 1, 0.5f});
  auto* gc = o->AddComponent<GradientColor>();
  gc->set_firstColor({1, 0, 0, 1});
  gc->set_secondColor({0, 0, 1, 1});
  struct Case {
    GradientDirection dir;
    ColorMode mode;
    bool alpha;
    int vertex;  // 0 top left, 2 bottom right
    engine::Color32 expected;
  };
  // Override ignores the graphic's alpha unless useGraphicAlpha is set. Multiply brings it in even
  // without the flag: 1 * 0.5 gives 128. Additive sums blue and half-transparent white, and each
  // channel stops at 255. Vertex 2 is both the bottom and the right corner, so it takes the second
  // colour in either direction.
  const Case cases[] = {
      {GradientDirection::Vertical, ColorMode::Override, false, 0, {255, 0, 0, 255}},
      {GradientDirection::Vertical, ColorMode::Override, false, 2, {0, 0, 255, 255}},
      {GradientDirection::Horizontal, ColorMode::Override, false, 2, {0, 0, 255, 255}},
      {GradientDirection::Vertical, ColorMode::Override, true, 0, {255, 0, 0, 128}},
      {GradientDirection::Vertical, ColorMode::Multiply, false, 0, {255, 0, 0, 128}},
      {GradientDirection::Vertical, ColorMode::Additive, false, 2, {255, 255, 255, 255}},
  };
  for (const Case& c : cases) {
    gc->set_gradientDirection(c.dir);
    gc->set_colorMode(c.mode);
    gc->set_useGraphicAlpha(c.alpha);
    f.rt.Step();
    ui::UIVertex v;
    graphic->mesh().PopulateUIVertex(v, c.vertex);
    EXPECT_EQ(v.color, c.expected) << static_cast<int>(c.mode) << " " << c.vertex;
  }
  // The control: the gradient's fields wait for a rebuild, the outline's colour asks for one.
  auto* outline = o->AddComponent<ui::Outline>();
  auto* control = o->AddComponent<GradientAndOutlineControl>();
  control->gc = engine::Ref<GradientColor>(gc);
  control->ol = engine::Ref<ui::Outline>(outline);
  gc->set_colorMode(ColorMode::Override);
  gc->set_useGraphicAlpha(false);
  f.rt.Step();
  // Taken after a frame, so rebuilds already asked for by the changes above are not counted
  // against the control.
  const int builds = graphic->rebuildCount();
  control->SetGradientColor({0, 1, 0, 1}, {0, 1, 0, 1});
  f.rt.Step();
  EXPECT_EQ(graphic->rebuildCount(), builds);
  // The single rebuild this causes also picks up the green set earlier, which is why the last
  // check finds it in the mesh.
  control->SetOutlineColor({1, 1, 0, 1});
  f.rt.Step();
  EXPECT_EQ(graphic->rebuildCount(), builds + 1);
  ui::UIVertex v;
  graphic->mesh().PopulateUIVertex(v, graphic->mesh().currentVertCount() - 6);  // the original's top left
  EXPECT_EQ(v.color, engine::Color32(0, 255, 0, 255));
}

TEST(BetterOutline, EightCopiesAndTheOriginal) {
  UiFixture f;
  SceneObject* o = f.Box("b", {640, 360});
  o->AddComponent<BetterOutline>();
  f.rt.Step();
  // The box has 6 vertices, so nine layers make 54.
  EXPECT_EQ(o->GetComponent<ui::Graphic>()->mesh().currentVertCount(), 9 * 6);
}

TEST(ScreenAdaptation, CameraFactorsOverScreens) {
  struct Case {
    int w, h;
    float scale;      // CameraScale factor
    float modifyFov;  // CameraModify factor on 60 degrees
    float band;       // CameraModify viewport height
    float match;      // CanvaAdapt weight (-1: unchanged)
  };
  // The numbers fit these rules. The scale is the height of the same screen shape at a width of
  // 1920, at least 1080, over 640: 1920 * 768 / 1024 = 1440, and 1440 / 640 = 2.25. The view
  // factor in landscape is 16:9 over the screen's ratio, so 2400x1080 gives 0.8. In portrait it is
  // the inverse, and the viewport shrinks by the same 0.3164.
  const Case cases[] = {
      {1920, 1080, 1.6875f, 1.0f, 1, -1},
      {1024, 768, 2.25f, 1.3333334f, 1, 0},
      {1080, 1920, 3413.0f / 640, 0.31640625f, 0.31640625f, 0},  // b = 3413.33 rounded
      {2400, 1080, 1.6875f, 0.8f, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    engine::TestRuntime rt;
    // The resolution is set before the components exist, so the size they adapt to is the case's
    // own. A new runtime per case keeps the previous screen out.
    rt.screen().SetResolution(c.w, c.h);
    SceneObject* a = SceneObject::Create("a");
    auto* ca = a->AddComponent<engine::Camera>();
    a->AddComponent<CameraScale>();
    SceneObject* b = SceneObject::Create("b");
    auto* cb = b->AddComponent<engine::Camera>();
    b->AddComponent<CameraModify>();
    SceneObject* canvas = SceneObject::Create("canvas");
    auto* scaler = canvas->AddComponent<engine::ui::CanvasScaler>();
    // The weight normally runs from 0, match the width, to 1, match the height. A -1 lies outside
    // that range, so finding it afterwards proves that nothing was written.
    scaler->matchWidthOrHeight = -1;
    canvas->AddComponent<CanvaAdapt>();
    rt.Step();
    EXPECT_NEAR(ca->fieldOfView, 60 * c.scale, 1e-3f);
    EXPECT_NEAR(cb->fieldOfView, 60 * c.modifyFov, 1e-3f);
    EXPECT_NEAR(cb->rect.height, c.band, 1e-6f);
    // The narrowed viewport is centred: a height of 0.3164 leaves 0.3418 below it and as much
    // above.
    EXPECT_NEAR(cb->rect.y, (1 - c.band) / 2, 1e-6f);
    EXPECT_EQ(scaler->matchWidthOrHeight, c.match);
  }
  EXPECT_FLOAT_EQ(CameraScale::Factor(1920, 1080), 1.6875f);
  EXPECT_FLOAT_EQ(CameraScale::Factor(1024, 768), 2.25f);
}

TEST(ScreenAdaptation, ParticleEffectsShrinkOnNarrowerScreens) {
  struct Case {
    int w, h;
    float factor;
  };
  // The factor is the screen's ratio over 16:9, at most 1: 1024x768 gives 1.3333 / 1.7778 = 0.75,
  // while the wider 2400x1080 does not enlarge anything.
  const Case cases[] = {{1024, 768, 0.75f}, {1920, 1080, 1}, {2400, 1080, 1}};
  for (const Case& c : cases) {
    engine::TestRuntime rt;
    rt.screen().SetResolution(c.w, c.h);
    SceneObject* root = SceneObject::Create("fx");
    // The root stays inactive until its children are in place, so ParticleScale finds both systems
    // and their scales when it wakes.
    root->SetActive(false);
    SceneObject* a = SceneObject::Create("a");
    a->transform()->SetParent(root->transform());
    a->transform()->set_localScale({2, 2, 2});
    a->AddComponent<engine::ParticleSystem>();
    SceneObject* b = SceneObject::Create("b");
    b->transform()->SetParent(root->transform());
    b->SetActive(false);
    b->AddComponent<engine::ParticleSystem>();
    root->AddComponent<ParticleScale>();
    root->SetActive(true);
    a->transform()->set_localScale({9, 9, 9});  // changed after creation: the recorded scale counts
    rt.Step();
    // The result comes from the recorded 2, so 2 * 0.75 = 1.5 and not 9 * 0.75. The inactive b is
    // scaled as well.
    EXPECT_EQ(a->transform()->localScale(), Vector3Of(2 * c.factor)) << c.w;
    EXPECT_EQ(b->transform()->localScale(), Vector3Of(c.factor)) << c.w;
  }
}

TEST(ScreenAdaptation, UrlLockOutsideLoginAndRefusedRatio) {
  engine::TestRuntime rt;
  engine::Screen& s = rt.screen();
  ScreenManager m;
  // Begins in landscape so that the change to portrait on opening is visible. Closing then allows
  // both landscape sides again and forbids portrait.
  s.set_orientation(engine::ScreenOrientation::LandscapeRight);
  m.OnUrlOpen();
  EXPECT_EQ(s.orientation(), engine::ScreenOrientation::Portrait);
  EXPECT_TRUE(s.autorotateToPortrait);
  EXPECT_FALSE(s.autorotateToLandscapeLeft);
  m.OnUrlClose();
  EXPECT_TRUE(s.autorotateToLandscapeLeft);
  EXPECT_TRUE(s.autorotateToLandscapeRight);
  EXPECT_FALSE(s.autorotateToPortrait);
  SceneObject* b = SceneObject::Create("b");
  b->AddComponent<engine::Camera>();
  b->AddComponent<CameraModify>()->screenRatioY = 0;  // would divide by zero: refused
  rt.Step();
  EXPECT_TRUE(rt.log().Contains(engine::LogLevel::Error, "positive"));
}

}  // namespace
}  // namespace presentation

namespace presentation {
namespace {

TEST(UILayer, HandsTheInterfaceToTheRootObject) {
  UiFixture f;
  SceneObject* rootObject = SceneObject::Create("Main");
  // Kept inactive so that Main does not run its own start-up. For the same reason inst is set by
  // hand below.
  rootObject->SetActive(false);
  SceneObject::KeepAcrossLoads(rootObject);  // the root object outlives the scene loads below
  auto* main = rootObject->AddComponent<framework::Main>();
  framework::Main::inst = main;
  auto* cam = SceneObject::Create("UICamera")->AddComponent<engine::Camera>();
  SceneObject* layerObject = SceneObject::Create("layer");
  // UILayer passes its references on when it wakes, so the object is activated only after all
  // three are filled in.
  layerObject->SetActive(false);
  auto* layer = layerObject->AddComponent<UILayer>();
  layer->UICamera = engine::Ref<engine::Camera>(cam);
  layer->UIRoot = engine::Ref<SceneObject>(f.canvasObject);
  layer->canvasRect = engine::Ref<ui::RectTransform>(static_cast<ui::RectTransform*>(f.root()));
  layerObject->SetActive(true);
  EXPECT_EQ(main->UIRoot.get(), f.root());
  EXPECT_EQ(main->UICamera.get(), cam);
  EXPECT_EQ(main->rootCanvasRect.get(), f.root());
  // In the scene "Login" the web page only sets and clears the flag.
  f.rt.scenes().RegisterScene("Login", [](engine::Scene&) {});
  f.rt.scenes().LoadScene("Login");
  // The requested scene becomes current during a frame, and the Login rule applies only from then
  // on.
  f.rt.Step();
  ScreenManager m;
  f.rt.screen().set_orientation(engine::ScreenOrientation::LandscapeLeft);
  m.OnUrlOpen();
  EXPECT_TRUE(main->isOpenUrl);
  // The screen keeps its landscape side here, whereas outside Login the same call turns it to
  // portrait.
  EXPECT_EQ(f.rt.screen().orientation(), engine::ScreenOrientation::LandscapeLeft);
  m.OnUrlClose();
  EXPECT_FALSE(main->isOpenUrl);
  // The static pointer would outlive this test's runtime, so it is cleared for the tests that
  // follow.
  framework::Main::inst = nullptr;
}

}  // namespace
}  // namespace presentation
