#pragma once
// Internal: the callback sequencing shared by scene objects, components and the runtime.

#include <vector>

namespace engine {

class Component;
class SceneObject;

struct Lifecycle {
  // Awake (once) and OnEnable when the component is enabled. The object must be active.
  static void Wake(Component* c);
  static void Enable(Component* c);
  static void Disable(Component* c);
  // The object just became active / inactive in the hierarchy.
  static void ActivateTree(SceneObject* root);
  static void DeactivateTree(SceneObject* root);
  // Pre-order list of `root` and its descendants.
  static void Collect(SceneObject* root, std::vector<SceneObject*>& out);
  // Stops routines and delayed calls of a behaviour.
  static void StopBehaviourWork(Component* c);
};

}  // namespace engine
