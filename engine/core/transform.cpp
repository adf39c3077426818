/*
 * Stores only local position, rotation and scale; world values are worked out up the parent chain,
 * and world setters convert back through the parent, so moving a parent carries its children with
 * no update step. Each link is held at both ends, as a parent pointer and an entry in the child
 * list, and SetParent changes the two together. It also brings the subtree into the new parent's
 * scene and switches it on or off when the new place changes its active state.
 */
#include "engine/core/transform.h"

#include <algorithm>

#include "engine/core/lifecycle.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/io/log.h"

namespace engine {

Matrix4x4 Transform::localToWorldMatrix() const {
  Matrix4x4 local = Matrix4x4::TRS(local_position_, local_rotation_, local_scale_);
  return parent_ ? parent_->localToWorldMatrix() * local : local;
}

Vector3 Transform::position() const {
  return parent_ ? parent_->TransformPoint(local_position_) : local_position_;
}

void Transform::set_position(Vector3 p) {
  local_position_ = parent_ ? parent_->InverseTransformPoint(p) : p;
}

Quaternion Transform::rotation() const {
  return parent_ ? (parent_->rotation() * local_rotation_).normalized() : local_rotation_;
}

void Transform::set_rotation(Quaternion q) {
  q = q.normalized();
  // World is parent times local, so the parent's turn is taken off on the left: under a parent at
  // 90 degrees about y, a world 120 is stored as 30.
  local_rotation_ = parent_ ? (Quaternion::Inverse(parent_->rotation()) * q).normalized() : q;
}

Vector3 Transform::lossyScale() const {
  return parent_ ? Vector3::Scale(parent_->lossyScale(), local_scale_) : local_scale_;
}

void Transform::Translate(Vector3 d, Space relativeTo) {
  if (relativeTo == Space::World) set_position(position() + d);
  else set_position(position() + TransformDirection(d));
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
  Quaternion e = Quaternion::Euler(eulers);
  // Multiplying on the right turns about the object's own axes; on the left, below, about the
  // world's.
  if (relativeTo == Space::Self) set_localRotation(local_rotation_ * e);
  else set_rotation(e * rotation());
}

void Transform::RotateAround(Vector3 point, Vector3 axis, float degrees) {
  Quaternion q = Quaternion::AngleAxis(degrees, axis);
  set_position(point + q * (position() - point));
  set_rotation(q * rotation());
}

void Transform::LookAt(Vector3 target, Vector3 worldUp) {
  Vector3 d = target - position();
  // A target within about 1e-6 units gives no usable direction, so the rotation is kept.
  if (d.sqrMagnitude() < 1e-12f) return;
  set_rotation(Quaternion::LookRotation(d, worldUp));
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->parent_) t = t->parent_;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<size_t>(index)];
}

Transform* Transform::Find(std::string_view path) const {
  const Transform* cur = this;
  size_t pos = 0;
  bool any = false;
  while (pos <= path.size()) {
    size_t end = path.find('/', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view seg = path.substr(pos, end - pos);
    pos = end + 1;
    // Empty segments are skipped, so "/a//b" finds the same child as "a/b", and "" or "/" gives
    // null.
    if (seg.empty()) continue;
    any = true;
    const Transform* next = nullptr;
    for (Transform* c : cur->children_) {
      if (c->sceneObject() && c->sceneObject()->name() == seg) {
        // The first child with the name wins and the search never backs up, so a later sibling of
        // the same name is not tried.
        next = c;
        break;
      }
    }
    if (!next) return nullptr;
    cur = next;
  }
  return any ? const_cast<Transform*>(cur) : nullptr;
}

bool Transform::IsChildOf(const Transform* other) const {
  if (!other) return false;
  for (const Transform* t = this; t; t = t->parent_)
    if (t == other) return true;
  return false;
}

int Transform::GetSiblingIndex() const {
  if (!parent_) {
    SceneObject* o = sceneObject();
    if (!o || !o->scene()) return 0;
    auto roots = o->scene()->GetRootObjects();
    auto it = std::find(roots.begin(), roots.end(), o);
    return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
  }
  auto& sib = parent_->children_;
  auto it = std::find(sib.begin(), sib.end(), this);
  return static_cast<int>(it - sib.begin());
}

void Transform::SetSiblingIndex(int index) {
  if (!parent_) return;  // root order is creation order
  auto& sib = parent_->children_;
  auto it = std::find(sib.begin(), sib.end(), this);
  if (it == sib.end()) return;
  sib.erase(it);
  // Clamped after the erase, so the size counts only the others: with three children, index 3
  // becomes 2, the last place.
  index = std::clamp(index, 0, static_cast<int>(sib.size()));
  sib.insert(sib.begin() + index, this);
}

void Transform::SetAsLastSibling() {
  if (parent_) SetSiblingIndex(static_cast<int>(parent_->children_.size()));
}

void Transform::DetachChildren() {
  // Works on a copy because SetParent erases from children_ during the loop.
  std::vector<Transform*> kids = children_;
  for (Transform* c : kids) c->SetParent(nullptr, true);
}

std::string Transform::GetPath() const {
  std::string path = sceneObject() ? sceneObject()->name() : std::string();
  for (const Transform* t = parent_; t; t = t->parent_)
    path = (t->sceneObject() ? t->sceneObject()->name() : std::string()) + "/" + path;
  return path;
}

void Transform::CopyLocalFrom(const Transform& o) {
  local_position_ = o.local_position_;
  local_rotation_ = o.local_rotation_;
  local_scale_ = o.local_scale_;
}

std::unique_ptr<Component> Transform::Clone() const {
  // Only local values are copied; the clone starts with no parent and no children.
  auto t = std::make_unique<Transform>();
  t->CopyLocalFrom(*this);
  return t;
}

void Transform::MoveToScene(SceneObject* o, Scene* to) {
  if (o->scene() != to && o->scene()) {
    // Ownership passes from the old scene to the new one through this pointer; the children follow
    // one by one below.
    auto owned = o->scene()->Release(o);
    to->Adopt(std::move(owned));
  }
  for (Transform* c : o->transform()->children()) MoveToScene(c->sceneObject(), to);
}

void Transform::SetParent(Transform* p, bool worldPositionStays) {
  if (p == parent_) return;
  SceneObject* self = sceneObject();
  // IsChildOf is true for the transform itself, so this also refuses self-parenting.
  if (p && p->IsChildOf(this)) {
    Log::Error("Cannot make \"" + (self ? self->name() : std::string()) +
               "\" a child of itself or of one of its children.");
    return;
  }
  if (p && (p->IsDestroyed() || !p->sceneObject())) return;
  // World values and the active state depend on the parent chain, so they must be read before
  // parent_ changes.
  Vector3 wp = position();
  Quaternion wr = rotation();
  Vector3 ws = lossyScale();
  bool was_active = self && self->activeInHierarchy();

  if (parent_) {
    auto& sib = parent_->children_;
    sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
  }
  parent_ = p;
  if (p) {
    p->children_.push_back(this);
    if (self && p->sceneObject()->scene() && p->sceneObject()->scene() != self->scene())
      MoveToScene(self, p->sceneObject()->scene());
  }
  if (worldPositionStays) {
    set_position(wp);
    set_rotation(wr);
    Vector3 ps = p ? p->lossyScale() : Vector3::one();
    // A world scale of 6 under a parent scale of 2 is stored as 3; a zero parent axis keeps the
    // world value instead of dividing by zero.
    auto div = [](float a, float b) { return b != 0 ? a / b : a; };
    local_scale_ = Vector3(div(ws.x, ps.x), div(ws.y, ps.y), div(ws.z, ps.z));
  }
  // Runs once the link and local values are final, but before any activation change.
  OnParentChanged();
  if (self && !self->in_teardown_) {
    bool now_active = self->activeInHierarchy();
    if (now_active && !was_active) Lifecycle::ActivateTree(self);
    else if (!now_active && was_active) {
      // Deactivate as if the subtree were switched off, then leave activeSelf untouched.
      Lifecycle::DeactivateTree(self);
    }
  }
}

}  // namespace engine
