// The root of everything that lives in a scene: game objects and their components.
//
// Objects are owned by the engine (game objects) or by their game object (components). Everything else holds
// them through `Ref<T>`, a weak handle that reads as empty once its target has been destroyed, so a reference
// to a car that exploded, or to a screen of a scene that was unloaded, can never be followed into freed memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace engine {

namespace detail {
// Shared between an object and every handle to it; `alive` flips to false when the object dies.
struct Life {
    bool alive = true;
};

// Instantiate retargets handles that point into the copied tree (see instantiate.cpp). While a copy is being
// made, every handle that is copy-constructed registers itself here.
struct RefFixups;
RefFixups* ActiveRefFixups();
void RegisterRefFixup(RefFixups* fixups, void* ref, void (*retarget)(void* ref, const void* map));
void UnregisterRefFixup(RefFixups* fixups, void* ref);
}  // namespace detail

class Object {
public:
    Object();
    explicit Object(std::string name);
    Object(const Object& other);  // a copy is a new object: new id, same name
    Object& operator=(const Object&) = delete;
    virtual ~Object();

    const std::string& name() const { return name_; }
    void set_name(std::string n) { name_ = std::move(n); }
    int64_t GetInstanceID() const { return id_; }

    // True until the object is actually destroyed (end of frame after Destroy).
    bool alive() const { return life_->alive; }
    const std::shared_ptr<detail::Life>& life() const { return life_; }

protected:
    void MarkDead() { life_->alive = false; }

private:
    std::string name_;
    int64_t id_;
    std::shared_ptr<detail::Life> life_;
};

// Weak handle to an Object-derived T. Reads as nullptr once the target has been destroyed.
// A handle may be declared (and copied) where T is only forward-declared; assigning a T* needs T complete.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) { reset(p); }  // NOLINT: implicit on purpose, assigning a pointer is the common case
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : life_(o.life_), ptr_(o.ptr_), obj_(o.obj_), downcast_(&Downcast) {}

    Ref(const Ref& o) : life_(o.life_), ptr_(o.ptr_), obj_(o.obj_), downcast_(o.downcast_) {
        if (auto* f = detail::ActiveRefFixups()) detail::RegisterRefFixup(f, this, &Ref::Retarget);
    }
    Ref& operator=(const Ref& o) {
        life_ = o.life_;
        ptr_ = o.ptr_;
        obj_ = o.obj_;
        downcast_ = o.downcast_;
        return *this;
    }
    Ref(Ref&& o) noexcept : life_(std::move(o.life_)), ptr_(o.ptr_), obj_(o.obj_), downcast_(o.downcast_) {
        if (auto* f = detail::ActiveRefFixups()) detail::RegisterRefFixup(f, this, &Ref::Retarget);
    }
    Ref& operator=(Ref&&) noexcept = default;
    ~Ref() {
        if (auto* f = detail::ActiveRefFixups()) detail::UnregisterRefFixup(f, this);
    }
    Ref& operator=(T* p) {
        reset(p);
        return *this;
    }

    T* get() const { return (life_ && life_->alive) ? ptr_ : nullptr; }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }  // NOLINT
    void reset(T* p = nullptr) {
        ptr_ = p;
        obj_ = p ? static_cast<Object*>(const_cast<std::remove_const_t<T>*>(p)) : nullptr;
        life_ = obj_ ? obj_->life() : nullptr;
        downcast_ = &Downcast;
    }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }

private:
    template <class U>
    friend class Ref;
    static T* Downcast(Object* o) { return dynamic_cast<T*>(o); }
    // Used by Instantiate: `map` maps original Object* -> copy Object*.
    static void Retarget(void* self, const void* map);

    std::shared_ptr<detail::Life> life_;
    T* ptr_ = nullptr;
    Object* obj_ = nullptr;
    T* (*downcast_)(Object*) = nullptr;
};

namespace detail {
Object* LookupCopy(const void* map, const Object* original);
}

template <class T>
void Ref<T>::Retarget(void* self, const void* map) {
    auto* r = static_cast<Ref<T>*>(self);
    if (!r->life_ || !r->life_->alive || !r->obj_ || !r->downcast_) return;
    if (Object* copy = detail::LookupCopy(map, r->obj_)) {
        if (T* typed = r->downcast_(copy)) {
            r->ptr_ = typed;
            r->obj_ = copy;
            r->life_ = copy->life();
        }
    }
}

}  // namespace engine
