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
