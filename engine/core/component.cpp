/*
 * Switches components on and off and forwards their timed work to the current engine's scheduler.
 * A change of the enabled flag calls OnEnable or OnDisable at once only if the component is awoken
 * and its object active in the hierarchy; otherwise just the flag changes, and a later activation
 * reads it. Coroutines and delays are registered with this component as owner, so starting one
 * needs a current engine.
 */
#include "engine/core/component.h"

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/time/scheduler.h"

namespace engine {

Component::Component() = default;
// Only the enabled flag is taken over here. gameObject_ stays null and state_ starts fresh, so a
// copy of an awoken component still gets its own Awake and Start.
Component::Component(const Component& other) : Object(other), enabled_(other.enabled_) {}
Component::~Component() = default;

Transform* Component::transform() const { return gameObject_ ? gameObject_->transform() : nullptr; }

bool Component::isActiveAndEnabled() const {
    return enabled_ && gameObject_ && gameObject_->activeInHierarchy() && !state_.destroyed;
}

void Component::set_enabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    if (!gameObject_ || !gameObject_->activeInHierarchy() || !state_.awoken) return;
    if (e) {
        if (!state_.enableCalled) {
            state_.enableCalled = true;
            OnEnable();
        }
        if (!state_.started) Engine::Current().QueueStart(this);
    } else if (state_.enableCalled) {
        state_.enableCalled = false;
        OnDisable();
    }
}

const std::string& Component::tag() const {
    static const std::string none;
    return gameObject_ ? gameObject_->tag() : none;
}
bool Component::CompareTag(const std::string& t) const { return gameObject_ && gameObject_->CompareTag(t); }

TaskId Component::StartCoroutine(Routine routine) { return Engine::Current().scheduler().Start(this, std::move(routine)); }
TaskId Component::Delay(float seconds, std::function<void()> action) {
    return Engine::Current().scheduler().Delay(this, seconds, Clock::Game, std::move(action));
}
TaskId Component::Delay(float seconds, Clock clock, std::function<void()> action) {
    return Engine::Current().scheduler().Delay(this, seconds, clock, std::move(action));
}
void Component::StopCoroutine(TaskId id) { Engine::Current().scheduler().Stop(id); }
void Component::StopAllCoroutines() { Engine::Current().scheduler().StopAll(this); }

}  // namespace engine
