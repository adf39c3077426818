#pragma once
// Layout groups: children placed one after another along one axis with spacing and padding,
// from the top left of the group's rectangle. A rebuild places the subtree, inner groups first.

#include "engine/core/behaviour.h"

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

class HorizontalLayoutGroup : public LayoutGroup {
 public:
  void SetLayout() override;
};

class VerticalLayoutGroup : public LayoutGroup {
 public:
  void SetLayout() override;
};

struct LayoutRebuilder {
  // Lays out every group in the subtree of `root`, the deepest first.
  static void ForceRebuildLayoutImmediate(RectTransform* root);
};

}  // namespace engine::ui
