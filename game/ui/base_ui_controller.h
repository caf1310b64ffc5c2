// The base of every screen and popup.
//
//   Show / Hide      switch the screen's own object on / off and call the one-shot OnShow / OnHide callback
//                    (the owner sets it anew before every show). Screens override them to animate.
//   SetActive        the plain switch: no callback, no animation, no blocking.
//   IsActive         the own object's own active flag (parents are not considered).
//   Block(seconds)   shows `blocker` (an overlay that catches every touch) for that long. Calls are independent:
//                    each starts its own timer and each timer hides the blocker when it ends, so the blocker goes
//                    off when the earliest running timer ends.
//
// AnimatedUIController adds the show / hide protocol shared by the animated screens (daily reward, shop,
// customization): `showAnimations` play on show, `fadeOutAnimation` (a fade of the screen's root widget group)
// plays on hide, and the object goes inactive only when that fade completes.
//
// Timers and animations run on the game clock, like every tween of the game's screens.
#pragma once

#include <functional>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/tween/tween.h"

namespace game {

class UIAnimationBase;
class UIAnimationGroupFade;

class BaseUIController : public engine::Component {
    STL_ABSTRACT_COMPONENT(BaseUIController)
public:
    engine::Ref<engine::GameObject> blocker;
    float showBlockDuration = 1;
    float hideBlockDuration = 1;
    std::function<void()> OnShow;
    std::function<void()> OnHide;

    virtual void Show();
    virtual void Hide();
    virtual void SetActive(bool flag);
    bool IsActive() const;
    void Block(float duration);

private:
    float blockTimer_ = 0;  // the private value the block timers animate; never read
};

class AnimatedUIController : public BaseUIController {
    STL_ABSTRACT_COMPONENT(AnimatedUIController)
public:
    std::vector<engine::Ref<UIAnimationBase>> showAnimations;
    engine::Ref<UIAnimationGroupFade> fadeOutAnimation;

    void Show() override;
    void Hide() override;
    // The screen's creation step: initialises every show animation, in order.
    void InitializeAnimations();
    // Screen-specific extras after the show animations started (e.g. a popup sound).
    virtual void OnShowExtras() {}
};

}  // namespace game
