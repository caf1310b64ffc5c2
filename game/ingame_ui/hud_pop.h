// HudPop: the entrance of a HUD marker. Each time its object is shown (or Play is called) it grows from
// `fromScale` to its size with a little overshoot and fades in over `duration`; with `floatAway` it then rises
// `rise` units and fades out, and hides its object at the end (a "+10,400" that floats off the score).
//
// The object needs a CanvasGroup for the fade (added when missing). Game clock: a paused game freezes it.
//
// HideWhileShown (below) keeps HUD buttons out of the intro.
#pragma once

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/vector.h"
#include "engine/tween/tween.h"

namespace engine {
class CanvasGroup;
}

namespace game {

class HudPop : public engine::Component {
    STL_COMPONENT(HudPop)
public:
    float fromScale = 1.8f;
    float duration = 0.35f;
    bool floatAway = false;
    float hold = 0.35f;   // seconds shown at full size before floating away
    float rise = 70;      // units
    float riseDuration = 0.7f;

    void Play();
    void OnEnable() override;
    void OnDisable() override;

private:
    void KillTweens();
    engine::Vector2 restPosition_;
    bool haveRest_ = false;
    engine::Tweener scale_, fade_, move_, fadeOut_;
};

// HideWhileShown: on an overlay (the intro's), hides `target` for as long as the overlay's object is active, and
// shows it again the moment the overlay goes.
class HideWhileShown : public engine::Component {
    STL_COMPONENT(HideWhileShown)
public:
    engine::Ref<engine::GameObject> target;
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace game
