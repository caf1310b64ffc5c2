// AttentionAnimation: a looping scale pulse that draws the eye to a button (the repair button once the car is
// badly damaged). Play starts it from the widget's rest scale; Stop kills it and puts the rest scale back.
#pragma once

#include "engine/core/component.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"

namespace game {

class AttentionAnimation : public engine::Component {
    STL_COMPONENT(AttentionAnimation)
public:
    float pulseScale = 1.15f;  // scale at the top of a pulse, times the rest scale
    float halfPeriod = 0.45f;  // seconds from rest to the top of a pulse
    engine::Tweener tween;

    void Play();
    void Stop();
    bool isPlaying() const { return tween.IsActive(); }

    void OnDisable() override;  // a hidden button stops pulsing (and keeps its rest scale)

private:
    bool hasRest_ = false;
    engine::Vector3 restScale_ = engine::Vector3::one();
};

}  // namespace game
