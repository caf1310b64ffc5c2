// Components: the behaviour attached to game objects.
//
// Lifecycle of a component (the engine drives it; game code overrides the virtuals it needs):
//   Awake      once, when the component's object is first active in the hierarchy (at once for an active
//              object; otherwise at its first activation). Inside a construction batch (a scene load, or an
//              explicit `ConstructionBatch`), Awake waits until the batch ends so designer fields are set first.
//   OnEnable   each time the component becomes active and enabled; OnDisable when it stops being so.
//   Start      once, before the first Update after the component was first active and enabled.
//   FixedUpdate / Update / LateUpdate  every fixed step / frame, while active and enabled and started.
//   OnTrigger* / OnCollision*  contact callbacks, delivered after the physics step.
//   OnDestroy  when the component (or its object) is destroyed, if it was ever awoken.
//   OnApplicationPause / OnApplicationFocus / OnApplicationQuit  application events.
// `ExecutionOrder()` orders all of these between classes: lower runs first; ties keep creation order.
//
// Every concrete component class declares STL_COMPONENT(ClassName) in its body; that gives it a type name and
// the copy used by Instantiate (its copy constructor: designer fields are copied by value, handles into the
// copied tree are retargeted to the copies).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/core/object.h"

namespace engine {

class GameObject;
class Transform;
class Collider;
struct Collision;
class Routine;
enum class Clock;
using TaskId = uint64_t;

class Component : public Object {
public:
    Component();
    Component(const Component& other);
    ~Component() override;

    virtual std::unique_ptr<Component> Clone() const = 0;
    virtual const char* TypeName() const = 0;
    virtual int ExecutionOrder() const { return 0; }

    GameObject* gameObject() const { return gameObject_; }
    Transform* transform() const;

    bool enabled() const { return enabled_; }
    void set_enabled(bool e);
    bool isActiveAndEnabled() const;

    // Convenience forwarding to the game object.
    template <class T>
    T* GetComponent() const;
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    T* GetComponentInParent() const;
    const std::string& tag() const;
    bool CompareTag(const std::string& t) const;

    // Timed work owned by this component. It is dropped when the component is destroyed and, as for routines,
    // when its game object is deactivated.
    TaskId StartCoroutine(Routine routine);
    TaskId Delay(float seconds, std::function<void()> action);  // game clock
    TaskId Delay(float seconds, Clock clock, std::function<void()> action);
    void StopCoroutine(TaskId id);
    void StopAllCoroutines();

    // Lifecycle (see the header comment).
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // A class that does not override one of these three lands here the first time it is called: the engine then
    // stops calling it for this component (the frame visits thousands of components, most with nothing to do).
    virtual void FixedUpdate() { state_.noFixedUpdate = true; }
    virtual void Update() { state_.noUpdate = true; }
    virtual void LateUpdate() { state_.noLateUpdate = true; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnTriggerEnter(Collider* /*other*/) {}
    virtual void OnTriggerExit(Collider* /*other*/) {}
    virtual void OnCollisionEnter(const Collision& /*collision*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}
    virtual void OnApplicationFocus(bool /*focused*/) {}
    virtual void OnApplicationQuit() {}

    // Engine bookkeeping; not for game code.
    struct State {
        bool awoken = false;
        bool started = false;
        bool enableCalled = false;  // OnEnable ran and OnDisable did not yet
        bool registered = false;    // in the engine's behaviour list
        bool pendingStart = false;
        bool destroyed = false;     // Destroy requested
        bool noFixedUpdate = false, noUpdate = false, noLateUpdate = false;  // not overridden (seen once called)
        uint64_t serial = 0;        // creation order
        int order = 0;              // cached ExecutionOrder()
    };
    State& engineState() { return state_; }
    const State& engineState() const { return state_; }

private:
    friend class GameObject;
    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    State state_;
};

#define STL_COMPONENT(Type)                                                                         \
public:                                                                                             \
    static constexpr const char* kTypeName = #Type;                                                 \
    std::unique_ptr<::engine::Component> Clone() const override { return std::make_unique<Type>(*this); } \
    const char* TypeName() const override { return #Type; }                                         \
                                                                                                    \
private:

// For abstract bases that still want a type name in dumps.
#define STL_ABSTRACT_COMPONENT(Type) \
public:                              \
    const char* TypeName() const override { return #Type; } \
                                     \
private:

}  // namespace engine
