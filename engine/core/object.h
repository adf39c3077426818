#pragma once
// Base of every engine object (scene objects, components, assets). Objects are owned by their
// scene or by the resource layer; everything else refers to them through Ref<T>, a weak handle
// that reads as null once the object has been destroyed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace engine {

namespace meta {
struct TypeInfo;
}

class Object;

// Shared between an object and every handle to it; `object` is cleared on destruction.
struct ObjectLife {
  Object* object = nullptr;
};

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Objects of one size share blocks, one after another in creation order: the frame passes
  // then walk each kind of component through memory in order instead of all over the heap.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
  static void* operator new(std::size_t size, std::align_val_t align) { return ::operator new(size, align); }
  static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept { ::operator delete(p, align); }

  // Unique for the life of the process, never reused.
  uint64_t GetInstanceID() const { return id_; }

  // A component has no name of its own: it reads and renames its scene object.
  virtual const std::string& name() const { return name_; }
  virtual void set_name(std::string name) { name_ = std::move(name); }

  // True once Destroy has taken effect (or DestroyImmediate ran).
  bool IsDestroyed() const { return destroyed_; }

  // Most-derived type known to the run-time type registry; used by the Lua layer to choose the
  // class of a pushed object. Types that register themselves override it.
  virtual const meta::TypeInfo* GetTypeInfo() const { return nullptr; }

  // Text form used by __tostring: "name (TypeName)".
  virtual std::string ToString() const;

  const std::shared_ptr<ObjectLife>& life() const { return life_; }

  // Destroys `object` at the end of the current frame (after `delay` seconds of scaled time when
  // given). Scene objects take their children and components with them. Without a running
  // frame loop the object is destroyed at once. Null or already destroyed: nothing happens.
  static void Destroy(Object* object, float delay = 0.0f);
  // Destroys now. Handles read null at once; memory is freed at the end of the frame, so a
  // callback may destroy its own object safely.
  static void DestroyImmediate(Object* object);
  // True between Destroy and the moment it takes effect.
  bool IsDestroyPending() const { return destroy_pending_; }

 protected:
  // Called by the owner when the object dies; clears every handle.
  void MarkDestroyed();
  // Does the actual destruction. The default only marks the object destroyed (its owner frees
  // it); scene objects and components tear down their hierarchy.
  virtual void DestroyNow() { MarkDestroyed(); }

 private:
  uint64_t id_;
  std::string name_;
  bool destroyed_ = false;
  bool destroy_pending_ = false;
  std::shared_ptr<ObjectLife> life_;
};

// Weak handle to an engine object of type T (or a base of it).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : life_(object ? object->life() : nullptr) {}

  T* get() const {
    if (!life_ || !life_->object) return nullptr;
    return static_cast<T*>(life_->object);
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool alive() const { return get() != nullptr; }
  void reset() { life_.reset(); }

  template <class U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(static_cast<Object*>(get())));
  }

  friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }

 private:
  std::shared_ptr<ObjectLife> life_;
};

}  // namespace engine
