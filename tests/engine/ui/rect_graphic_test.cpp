/*
 * Checks UI geometry in numbers: where rectangles land, which vertices text and graphics emit, and
 * how layouts, canvas scaling and cameras map sizes and points. Tests that need a canvas build
 * objects under a local UiFixture, change them, then step the runtime, because pending mesh and
 * layout work is done in the late update. Positions are local with y up, so a centred 200 x 100
 * box has its top left at (-100, 50).
 */
#include <gtest/gtest.h>

#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/ui/utf16.h"
#include "tests/engine/ui/ui_fixture.h"

namespace engine::ui {
namespace {

using testing::NewUiObject;
using testing::UiFixture;

// The anchor point plus anchoredPosition gives the pivot's place in the canvas, whose corners lie
// at (-640, -360) and (640, 360). With both anchors at (0, 0), an offset of (10, 20) lands at
// (-630, -340).
TEST(RectTransform, AnchorsPivotAndAnchoredPosition) {
  UiFixture f;
  struct Case {
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    Rect rect;
    Vector2 local;  // local position in the 1280 x 720 canvas (centre pivot)
  };
  // When the anchors are apart, sizeDelta is added to the span between them: the stretched row
  // gets 1280 - 20 by 720 - 20. The rectangle is measured from the pivot, so pivot (1, 1) puts a
  // 40 x 40 box at (-40, -40).
  const Case cases[] = {
      {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, 20}, {-50, -25, 100, 50}, {10, 20}},
      {{0, 0}, {0, 0}, {0, 0}, {100, 50}, {10, 20}, {0, 0, 100, 50}, {-630, -340}},
      {{0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -20}, {0, 0}, {-630, -350, 1260, 700}, {0, 0}},
      {{1, 1}, {1, 1}, {1, 1}, {40, 40}, {-5, -5}, {-40, -40, 40, 40}, {635, 355}},
  };
  for (const Case& c : cases) {
    SceneObject* o = NewUiObject("r", f.root());
    auto* rt = static_cast<RectTransform*>(o->transform());
    rt->anchorMin = c.anchorMin;
    rt->anchorMax = c.anchorMax;
    rt->pivot = c.pivot;
    rt->sizeDelta = c.sizeDelta;
    rt->set_anchoredPosition(c.anchored);
    EXPECT_EQ(rt->rect(), c.rect);
    EXPECT_EQ(Vector2(rt->localPosition().x, rt->localPosition().y), c.local);
    EXPECT_EQ(rt->anchoredPosition(), c.anchored);
  }
}

TEST(Text, GeneratorEmitsOneQuadPerUtf16UnitIncludingLineFeeds) {
  UiFixture f;
  SceneObject* o = NewUiObject("t", f.root(), {200, 100});
  auto* text = o->AddComponent<Text>();
  text->fontSize = 10;
  text->text = "ab\ncd\xF0\x9F\x90\x9F";  // a fish emoji: two units
  f.rt.Step();
  const VertexHelper& vh = text->mesh();
  ASSERT_EQ(vh.currentVertCount(), 7 * 4);
  UIVertex v;
  struct Corner {
    int index;
    float x, y;
  };
  const Corner corners[] = {
      {0, -100, 50}, {4, -95, 50}, {5, -90, 50},  // a, b
      {8, -90, 50}, {9, -90, 50},                  // the line feed: no width
      {12, -100, 40}, {16, -95, 40},               // c, d on the second line
      {14, -95, 30},                               // c's bottom right
  };
  for (const Corner& c : corners) {
    vh.PopulateUIVertex(v, c.index);
    EXPECT_EQ(v.position, Vector3(c.x, c.y, 0)) << c.index;
  }
  EXPECT_THROW(vh.PopulateUIVertex(v, 28), std::out_of_range);
  EXPECT_THROW(vh.PopulateUIVertex(v, -1), std::out_of_range);
  // The stream is six per quad: TL, TR, BR, BR, BL, TL.
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  ASSERT_EQ(stream.size(), 42u);
  EXPECT_EQ(stream[3].position, stream[2].position);
  EXPECT_EQ(stream[5].position, stream[0].position);
  EXPECT_EQ(stream[4].position, Vector3(-100, 40, 0));
  // A direct write of the text is picked up at the next late update.
  const int builds = text->rebuildCount();
  f.rt.Step();
  // A step without a change must not rebuild the mesh.
  EXPECT_EQ(text->rebuildCount(), builds);
  text->text = "x";
  f.rt.Step();
  EXPECT_EQ(text->mesh().currentVertCount(), 4);
}

TEST(Text, IsCopiedWithItsObjectAndTheCopyBuildsItsOwnMesh) {
  UiFixture f;
  SceneObject* tmpl = NewUiObject("bubble", f.root(), {200, 100});
  SceneObject* label = NewUiObject("label", tmpl->transform(), {120, 40});
  auto* text = label->AddComponent<Text>();
  text->text = "template";
  text->fontSize = 20;
  text->lineSpacing = 1.5f;
  text->set_color({1, 0, 0, 0.5f});
  text->set_tint({0.5f, 0.5f, 0.5f, 1});
  text->raycastTarget = false;
  text->maskable = false;
  auto* off = NewUiObject("off", tmpl->transform())->AddComponent<Text>();
  off->set_enabled(false);
  SceneObject* copy = SceneObject::Instantiate(tmpl);
  auto texts = copy->GetComponentsInChildren<Text>(true);
  ASSERT_EQ(texts.size(), 2u);
  Text* c = texts[0];
  EXPECT_NE(c, text);
  EXPECT_EQ(c->sceneObject()->name(), "label");
  EXPECT_EQ(c->text, "template");
  EXPECT_EQ(c->fontSize, 20);
  EXPECT_EQ(c->lineSpacing, 1.5f);
  EXPECT_EQ(c->color(), Color(1, 0, 0, 0.5f));
  EXPECT_EQ(c->tint(), Color(0.5f, 0.5f, 0.5f, 1));
  EXPECT_FALSE(c->raycastTarget);
  EXPECT_FALSE(c->maskable);
  EXPECT_FALSE(texts[1]->enabled());
  // The copy's text is its own and rebuilds from its own rectangle.
  c->set_text("hi");
  f.rt.Step();
  EXPECT_EQ(text->text, "template");
  EXPECT_EQ(c->mesh().currentVertCount(), 2 * 4);
  UIVertex v;
  c->mesh().PopulateUIVertex(v, 0);
  EXPECT_EQ(v.position, Vector3(-60, 20, 0));
}

TEST(Utf16, RoundTripAndLoneSurrogates) {
  EXPECT_EQ(ToUtf16("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x90\x9F").size(), 5u);
  EXPECT_EQ(ToUtf8(ToUtf16("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x90\x9F")), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x90\x9F");
  // Half a surrogate pair has no UTF-8 form, so it becomes U+FFFD, encoded as EF BF BD.
  const std::u16string half = ToUtf16("\xF0\x9F\x90\x9F").substr(0, 1);
  EXPECT_EQ(ToUtf8(half), "\xEF\xBF\xBD");
  // The literals are split because a is a hex digit and would be read as part of the escape. The
  // bad byte gives one U+FFFD and decoding goes on with the next byte.
  EXPECT_EQ(ToUtf16("\xFF" "a"), u"\xFFFD" u"a");
}

// Records the order effects run in.
class Tag : public BaseMeshEffect {
 public:
  // Not owned. ModifyMesh writes through it unchecked, so it must be set before the first rebuild.
  std::vector<int>* order = nullptr;
  int id = 0;
  void ModifyMesh(VertexHelper& vh) override { order->push_back(id); }
};

TEST(Graphic, RebuildRunsActiveEffectsInComponentOrderAndOutlineCopies) {
  UiFixture f;
  SceneObject* o = f.Box("g", {640, 360});
  auto* g = o->GetComponent<Graphic>();
  std::vector<int> order;
  auto* a = o->AddComponent<Tag>();
  a->order = &order;
  a->id = 1;
  auto* b = o->AddComponent<Tag>();
  b->order = &order;
  b->id = 2;
  auto* off = o->AddComponent<Tag>();
  off->order = &order;
  off->id = 3;
  off->set_enabled(false);
  f.rt.Step();
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
  order.clear();
  f.rt.Step();
  EXPECT_TRUE(order.empty());  // not dirty: no rebuild

  auto* outline = o->AddComponent<Outline>();
  f.rt.Step();
  EXPECT_EQ(g->mesh().currentVertCount(), 5 * 6);  // four copies and the original, as a stream
  UIVertex first, last;
  // The shifted copies come first and the original last, so index 0 belongs to a copy and index 29
  // to the original, which keeps its white.
  g->mesh().PopulateUIVertex(first, 0);
  g->mesh().PopulateUIVertex(last, 29);
  EXPECT_EQ(first.position, Vector3(-49, 49, 0));  // top left moved by (1, -1)
  EXPECT_EQ(last.color, Color32(255, 255, 255, 255));
  const int builds = g->rebuildCount();
  outline->set_effectColor(Color::red());  // a property write asks for a rebuild
  f.rt.Step();
  EXPECT_EQ(g->rebuildCount(), builds + 1);
  g->mesh().PopulateUIVertex(first, 0);
  EXPECT_EQ(first.color, Color32(255, 0, 0, 255));
}

// The tint is what fades, and displayColor multiplies it with the set colour: green stays at 0.5 *
// 1 while alpha goes down.
TEST(Graphic, TintCrossFadesInScaledOrUnscaledTime) {
  UiFixture f;
  auto* g = f.Box("g", {0, 0})->GetComponent<Graphic>();
  g->set_color({1, 0.5f, 1, 1});
  g->CrossFadeAlpha(0, 1, false);
  f.rt.StepSeconds(0.5);
  EXPECT_NEAR(g->tint().a, 0.5f, 1e-3f);
  EXPECT_NEAR(g->displayColor().g, 0.5f, 1e-6f);
  // Scaled time stands still from here, so the alpha fade waits at its halfway value.
  f.rt.time().set_timeScale(0);
  f.rt.StepSeconds(1);
  EXPECT_NEAR(g->tint().a, 0.5f, 1e-3f);
  // This fade ignores the time scale, so it ends although time is stopped. Stepping 0.6 s
  // overshoots its 0.5 s length, and the tint must stop exactly at the target.
  g->CrossFadeColor({0, 0, 0, 0.25f}, 0.5f, true, true);
  f.rt.StepSeconds(0.6);
  EXPECT_EQ(g->tint(), Color(0, 0, 0, 0.25f));
  g->CrossFadeColor({1, 1, 1, 1}, 0, false, false);  // no length: at once, alpha kept
  EXPECT_EQ(g->tint(), Color(1, 1, 1, 0.25f));
}

TEST(Layout, GroupsPlaceActiveChildrenWithSpacingAndPadding) {
  UiFixture f;
  SceneObject* list = NewUiObject("list", f.root(), {200, 400});
  auto* v = list->AddComponent<VerticalLayoutGroup>();
  v->set_spacing(10);
  v->padding.top = 5;
  v->padding.left = 3;
  std::vector<RectTransform*> items;
  // Heights of 20, 30 and 40 make a wrong running offset show. The third top is 195 - 20 - 10 - 30
  // - 10 = 125, and half its height lower is 105.
  for (int i = 0; i < 3; ++i)
    items.push_back(static_cast<RectTransform*>(NewUiObject("i", list->transform(), {50, 20 + 10.0f * i})->transform()));
  NewUiObject("hidden", list->transform(), {50, 999})->SetActive(false);
  LayoutRebuilder::ForceRebuildLayoutImmediate(static_cast<RectTransform*>(list->transform()));
  // Tops at 200 - 5, then below each item plus the spacing; left edges at -100 + 3.
  EXPECT_EQ(items[0]->localPosition(), Vector3(-72, 185, 0));
  EXPECT_EQ(items[1]->localPosition(), Vector3(-72, 150, 0));
  EXPECT_EQ(items[2]->localPosition(), Vector3(-72, 105, 0));
  SceneObject* row = NewUiObject("row", f.root(), {400, 100});
  auto* h = row->AddComponent<HorizontalLayoutGroup>();
  h->set_spacing(4);
  auto* a = NewUiObject("a", row->transform(), {30, 10})->transform();
  auto* b = NewUiObject("b", row->transform(), {20, 10})->transform();
  f.rt.Step();  // laid out in the late update
  // From the left edge at -200, b is centred at -200 + 30 + 4 + 10 = -156.
  EXPECT_EQ(a->localPosition(), Vector3(-185, 45, 0));
  EXPECT_EQ(b->localPosition(), Vector3(-156, 45, 0));
}

TEST(LayoutGroup, GridFillsRowsOfCellsAndSkipsIgnoredChildren) {
  UiFixture f;
  SceneObject* grid = NewUiObject("grid", f.root(), {200, 200});
  auto* g = grid->AddComponent<GridLayoutGroup>();
  g->cellSize = {60, 40};
  g->set_spacing(10);
  g->padding.left = g->padding.top = 5;
  std::vector<Transform*> items;
  for (int i = 0; i < 4; ++i) items.push_back(NewUiObject("c", grid->transform(), {10, 10}, {7, 7})->transform());
  items[1]->sceneObject()->AddComponent<LayoutElement>()->ignoreLayout = true;
  EXPECT_EQ(g->ColumnCount(), 2);  // (200 - 5 + 10) / 70
  f.rt.Step();
  // Cell centres from the top left (-100, 100) past the padding; the ignored child stays put.
  EXPECT_EQ(items[0]->localPosition(), Vector3(-65, 75, 0));
  EXPECT_EQ(items[1]->localPosition(), Vector3(7, 7, 0));
  EXPECT_EQ(items[2]->localPosition(), Vector3(5, 75, 0));
  EXPECT_EQ(items[3]->localPosition(), Vector3(-65, 25, 0));
  EXPECT_EQ(static_cast<RectTransform*>(items[3])->sizeDelta, Vector2(60, 40));
  // The count overrides the fit: three columns need 5 + 3 * 60 + 2 * 10 = 205 of the 200
  // available. The last child moves up to the third cell, at -65 + 2 * 70 = 75. Marking a child
  // gets its parent group laid out again.
  g->constraintCount = 3;
  LayoutRebuilder::MarkLayoutForRebuild(static_cast<RectTransform*>(items[0]));
  f.rt.Step();
  EXPECT_EQ(items[3]->localPosition(), Vector3(75, 75, 0));
}

// Width and height ratios against 1920 x 1080 are blended as logarithms. For 3840 x 1080 they are
// 2 and 1, and halfway gives the square root of 2, where a plain mean would give 1.5.
TEST(CanvasScaler, MatchesWidthOrHeightInLogSpace) {
  CanvasScaler s;
  struct Case {
    int w, h;
    float match, factor;
  };
  const Case cases[] = {
      {1920, 1080, 0, 1}, {1280, 720, 0.5f, 0.6666667f}, {1024, 768, 0, 0.5333333f},
      {1024, 768, 1, 0.7111111f}, {3840, 1080, 0.5f, 1.4142135f},
  };
  for (const Case& c : cases) {
    s.matchWidthOrHeight = c.match;
    EXPECT_NEAR(s.ScaleFactorFor(c.w, c.h), c.factor, 1e-5f) << c.w << "x" << c.h;
  }
}

TEST(Camera, ScreenToWorldUnderBothProjections) {
  TestRuntime rt;
  rt.screen().SetResolution(1280, 720);
  auto* cam = SceneObject::Create("cam")->AddComponent<Camera>();
  cam->transform()->set_position({1, 2, -10});
  cam->orthographic = true;
  cam->orthographicSize = 3.6f;  // 0.01 world units per pixel
  // The z passed in is depth in front of the camera, so 0 stays at -10 and 5 gives -5.
  // WorldToScreenPoint returns the same measure: from -10 to 0 is 10.
  EXPECT_EQ(cam->ScreenToWorldPoint({640, 360, 0}), Vector3(1, 2, -10));
  EXPECT_EQ(cam->ScreenToWorldPoint({650, 360, 0}), Vector3(1.1f, 2, -10));
  EXPECT_EQ(cam->ScreenToWorldPoint({0, 0, 5}), Vector3(1 - 6.4f, 2 - 3.6f, -5));
  EXPECT_EQ(cam->WorldToScreenPoint({1.1f, 2, 0}), Vector3(650, 360, 10));
  cam->orthographic = false;
  EXPECT_EQ(cam->ScreenToWorldPoint({0, 0, 0}), Vector3(1, 2, -10));  // depth 0: the camera itself
  const Vector3 top = cam->ScreenToWorldPoint({640, 720, 10});
  // The top screen edge lies 30 degrees above the view axis, so at depth 10 it is 10 * tan 30
  // above the camera.
  EXPECT_NEAR(top.y - 2, 10 * std::tan(30 * Mathf::Deg2Rad), 1e-4f);
  Ray ray = cam->ScreenPointToRay({640, 360, 0});
  EXPECT_EQ(ray.direction, Vector3::forward());
  cam->rect = {0, 0.25f, 1, 0.5f};
  EXPECT_EQ(cam->pixelRect(), Rect(0, 180, 1280, 360));
}

}  // namespace
}  // namespace engine::ui
