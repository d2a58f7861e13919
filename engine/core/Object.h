#pragma once
// Base of everything the engine hands out: scene objects, components, assets.
// Nobody but the owner holds a raw pointer for long; everyone else holds a
// Ref<T>, a weak handle whose bool value is the liveness test: a destroyed
// object tests empty at once, even before its memory goes.
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace engine {

class Object;

namespace detail {
struct Life {
  Object* object = nullptr;  // null once the object is destroyed
};
}  // namespace detail

// Raised when a destroyed or empty handle is used (Lua turns it into a Lua error).
class MissingReferenceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using InstanceId = std::int64_t;

class Object {
 public:
  Object();
  virtual ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  virtual void set_name(std::string name) { name_ = std::move(name); }
  InstanceId GetInstanceID() const { return id_; }
  bool IsAlive() const { return life_->object != nullptr; }

  // The type's simple class name (no namespace); components and assets
  // registered with the factory report their registered name.
  virtual std::string TypeName() const;

  const std::shared_ptr<detail::Life>& life() const { return life_; }
  // Engine internal: every handle to the object tests empty from now on.
  void MarkDeadInternal() { life_->object = nullptr; }

 private:
  std::string name_;
  InstanceId id_;
  std::shared_ptr<detail::Life> life_;
};

// Simple (unqualified) name of a C++ type, for log lines and object names.
std::string SimpleTypeName(const std::type_info& type);
template <typename T>
std::string SimpleTypeName() {
  return SimpleTypeName(typeid(T));
}

template <typename T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) {  // NOLINT: a raw pointer becomes a handle implicitly
    if (object) {
      life_ = object->life();
      ptr_ = object;
    }
  }
  template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {
    if (!other.get() && other.life_) {
      life_ = other.life_;  // keep identity of a dead handle
    }
  }

  T* get() const { return (life_ && life_->object) ? ptr_ : nullptr; }
  explicit operator bool() const { return get() != nullptr; }
  // Held an object that has been destroyed since (not merely never set).
  bool IsDestroyed() const { return life_ && !life_->object; }
  T* operator->() const { return Checked(); }
  T& operator*() const { return *Checked(); }
  T* Checked() const {
    T* p = get();
    if (!p) throw MissingReferenceError("The object of type " + SimpleTypeName<T>() + " has been destroyed or was never set");
    return p;
  }
  // Identity: two handles to the same object are equal, dead or alive.
  template <typename U>
  bool operator==(const Ref<U>& other) const {
    return life_ == other.life_;
  }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool SameIdentity(const Object* other) const { return other && life_ == other->life(); }
  void reset() {
    life_.reset();
    ptr_ = nullptr;
  }
  // Dynamic cast to another handle type (empty when the object is not a U).
  template <typename U>
  Ref<U> As() const {
    return Ref<U>(dynamic_cast<U*>(get()));
  }

 private:
  template <typename U>
  friend class Ref;
  std::shared_ptr<detail::Life> life_;
  T* ptr_ = nullptr;
};

// True when the pointer is non-null and the object is alive.
inline bool IsAlive(const Object* o) { return o && o->IsAlive(); }

}  // namespace engine
