#include "engine/core/object.h"

#include <atomic>

namespace engine {

namespace {
std::atomic<uint64_t> g_next_id{1};
}

Object::Object() : id_(g_next_id.fetch_add(1)), life_(std::make_shared<ObjectLife>()) {
  life_->object = this;
}

Object::~Object() { MarkDestroyed(); }

void Object::MarkDestroyed() {
  destroyed_ = true;
  if (life_) life_->object = nullptr;
}

std::string Object::ToString() const { return name_ + " (Object)"; }

}  // namespace engine

#include "engine/core/runtime.h"

namespace engine {

void Object::Destroy(Object* object, float delay) {
  if (!object || object->IsDestroyed()) return;
  Runtime* rt = Runtime::Current();
  if (!rt) {
    DestroyImmediate(object);
    return;
  }
  if (delay > 0) {
    rt->QueueDestroy(object, delay);
    return;
  }
  if (object->destroy_pending_) return;
  object->destroy_pending_ = true;
  rt->QueueDestroy(object, 0);
}

void Object::DestroyImmediate(Object* object) {
  if (!object || object->IsDestroyed()) return;
  object->DestroyNow();
}

}  // namespace engine
