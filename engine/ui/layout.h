#pragma once
// Layout groups: children placed one after another along one axis with spacing and padding,
// from the top left of the group's rectangle. A rebuild places the subtree, inner groups first.

#include "engine/core/behaviour.h"
#include "engine/math/vector2.h"

namespace engine::ui {

class RectTransform;

struct RectOffset {
  int left = 0, right = 0, top = 0, bottom = 0;
};

class LayoutGroup : public Behaviour {
 public:
  RectOffset padding;
  float spacing() const { return spacing_; }
  void set_spacing(float s) { spacing_ = s; dirty_ = true; }
  void SetDirty() { dirty_ = true; }
  // Places the active children now.
  virtual void SetLayout() = 0;

 protected:
  void OnEnable() override { dirty_ = true; }
  void LateUpdate() override;
  bool dirty_ = true;

 private:
  float spacing_ = 0;
};

// One axis. The child-control flags are kept for the scenes; children keep their own sizes.
class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
 public:
  bool childForceExpandWidth = true;
  bool childForceExpandHeight = true;
  bool childControlWidth = false;
  bool childControlHeight = false;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void SetLayout() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
 public:
  void SetLayout() override;
};

// Children in rows of cells from the top left: `constraintCount` columns when it is positive,
// otherwise as many as fit the width (at least one). Cells are `spacing` apart on both axes.
class GridLayoutGroup : public LayoutGroup {
 public:
  Vector2 cellSize{100, 100};
  int constraintCount = 0;
  void SetLayout() override;
  // Columns for the group's current width.
  int ColumnCount() const;
};

// A child that layout groups skip when `ignoreLayout` is set; the sizes are kept for the scenes.
class LayoutElement : public Behaviour {
 public:
  bool ignoreLayout = false;
  float minWidth = -1, minHeight = -1;
  float preferredWidth = -1, preferredHeight = -1;
  float flexibleWidth = -1, flexibleHeight = -1;
};

// Kept for the scenes: the fit modes of the two axes (0 unconstrained, 1 minimum size, 2
// preferred size); a rectangle is not resized headless.
class ContentSizeFitter : public Behaviour {
 public:
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;
};

struct LayoutRebuilder {
  // Lays out every group in the subtree of `root`, the deepest first.
  static void ForceRebuildLayoutImmediate(RectTransform* root);
  // Marks the groups on `rect` and above it for layout at their next late update.
  static void MarkLayoutForRebuild(RectTransform* rect);
};

}  // namespace engine::ui
