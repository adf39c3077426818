#pragma once
// Position, rotation and scale of a scene object, local to its parent, and the hierarchy.
// World values are derived from the parent chain on demand.

#include <string_view>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine {

class Scene;

class Transform : public Component {
 public:
  Transform() = default;

  Vector3 localPosition() const { return local_position_; }
  void set_localPosition(Vector3 p) { local_position_ = p; }
  Quaternion localRotation() const { return local_rotation_; }
  void set_localRotation(Quaternion q) { local_rotation_ = q.normalized(); }
  Vector3 localScale() const { return local_scale_; }
  void set_localScale(Vector3 s) { local_scale_ = s; }
  Vector3 localEulerAngles() const { return local_rotation_.eulerAngles(); }
  void set_localEulerAngles(Vector3 e) { local_rotation_ = Quaternion::Euler(e); }

  Vector3 position() const;
  void set_position(Vector3 p);
  Quaternion rotation() const;
  void set_rotation(Quaternion q);
  Vector3 eulerAngles() const { return rotation().eulerAngles(); }
  void set_eulerAngles(Vector3 e) { set_rotation(Quaternion::Euler(e)); }
  // World scale, ignoring skew from rotated non-uniform parents.
  Vector3 lossyScale() const;

  Vector3 forward() const { return rotation() * Vector3::forward(); }
  Vector3 right() const { return rotation() * Vector3::right(); }
  Vector3 up() const { return rotation() * Vector3::up(); }

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
  Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
  Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
  Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
  Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
  Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }

  enum class Space { World, Self };
  void Translate(Vector3 d, Space relativeTo = Space::Self);
  void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
  void RotateAround(Vector3 point, Vector3 axis, float degrees);
  void LookAt(Vector3 target, Vector3 worldUp = Vector3::up());
  void SetPositionAndRotation(Vector3 p, Quaternion q) { set_position(p); set_rotation(q); }

  // Hierarchy. A parent from another scene moves the object (and its children) into that scene.
  // Refused with an error line when it would make a cycle.
  Transform* parent() const { return parent_; }
  void set_parent(Transform* p) { SetParent(p, true); }
  void SetParent(Transform* p, bool worldPositionStays = true);
  Transform* root() const;
  int childCount() const { return static_cast<int>(children_.size()); }
  // Null when out of range.
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return children_; }
  // Child by name, or by "a/b/c" path below this transform; inactive children included.
  Transform* Find(std::string_view path) const;
  bool IsChildOf(const Transform* other) const;  // true for itself too
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  void DetachChildren();
  // "Root/Parent/Name".
  std::string GetPath() const;

  std::unique_ptr<Component> Clone() const override;

 protected:
  // Subclasses (rect transforms) are informed after a reparent.
  virtual void OnParentChanged() {}

 private:
  friend class SceneObject;
  void CopyLocalFrom(const Transform& o);
  static void MoveToScene(SceneObject* o, Scene* to);

  Vector3 local_position_;
  Quaternion local_rotation_;
  Vector3 local_scale_ = Vector3::one();
  Transform* parent_ = nullptr;
  std::vector<Transform*> children_;
};

}  // namespace engine
