// Button effects that designers attach to interface widgets.
//
//   ButtonScaleAnimation  presses shrink the widget to `targetScale`, releases grow it back to `normalScale`
//                         (x, y; z is 1). Each move takes the fraction of `scaleDuration` that is still to go, so
//                         a press released half-way returns in half the time. Default ease of the tweens.
//   ButtonLightingEffect  a band of light sweeping across the button, looping for as long as the widget is
//                         active. The widget's Image draws with `material` (a "UI/LightSweep" material, see
//                         CreateLightSweepMaterial); each step writes the material's "_Brightness", "_CosAngle",
//                         "_SinAngle" and "_LightTilingOffset", so every widget that shares the material shows
//                         the same sweep. How the picture reads them: the point (u, v) of the picture (0..1) is
//                         turned by `angle` about the centre, then scaled by (scaleX, scaleY) and moved by the
//                         offset; the light is a soft band over the stripe 0 < x < 1 of that point, strongest at
//                         x = 0.5, where 0 <= y <= 1 (fading just beyond), times the brightness. scaleX s makes
//                         the band 1/s of the picture wide; an offset of +1 puts it just left of the picture and
//                         -s just right of it, so a sweep from left to right runs from startOffset.x = 1 to
//                         endOffset.x = -s (1 to -3 for a band a third of the picture wide). scaleY and the
//                         offset's y do the same up and down: the band's height and where it stands.
//   FXButton              a shine strip: the widget's first child runs from x = -border to +border in `time`
//                         seconds with `ease`, over and over, from the moment the widget starts.
//   ToggleButton          a two-state picture (the shop's tabs): SetSelected shows `selectedSprite` or
//                         `normalSprite`; selecting the state it already has changes nothing.
//
// Tweens run on the game clock (the tween library's default) and are linked to their component or transform, so
// a destroyed widget stops them.
#pragma once

#include <memory>

#include "engine/core/component.h"
#include "engine/math/animation_curve.h"
#include "engine/math/vector.h"
#include "engine/render/material.h"
#include "engine/render/sprite.h"
#include "engine/tween/ease.h"
#include "engine/tween/tween.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"

namespace game {

class ButtonScaleAnimation : public engine::Component,
                             public engine::IPointerDownHandler,
                             public engine::IPointerUpHandler {
    STL_COMPONENT(ButtonScaleAnimation)
public:
    float scaleDuration = 0.2f;
    engine::Vector2 targetScale{0.9f, 0.9f};  // while pressed
    engine::Vector2 normalScale{1.0f, 1.0f};  // at rest
    engine::Tweener tween;

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnPointerUp(engine::PointerEventData& e) override;
    // Stops the running scale tween where it is (it does not complete).
    void KillTween();

private:
    void ScaleTo(const engine::Vector2& to, const engine::Vector2& from);
};

class ButtonLightingEffect : public engine::Component {
    STL_COMPONENT(ButtonLightingEffect)
public:
    std::shared_ptr<engine::Material> material;
    int angle = 0;  // degrees
    float brightness = 1;
    float scaleX = 1;
    float scaleY = 1;
    engine::Vector2 startOffset;
    engine::Vector2 endOffset;
    float duration = 1;
    float delay = 0;
    engine::AnimationCurve offsetCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    engine::AnimationCurve brightCurve = engine::AnimationCurve::Linear(0, 0, 1, 1);
    engine::Tweener tween;

    // Starts the endless sweep (after `delay`); a sweep already running is replaced.
    void StartTween();
    // Writes the material's properties for the sweep value t (0..1).
    void ApplySweep(float t);

    void OnEnable() override { StartTween(); }
    void OnDisable() override;
};

// A new material for ButtonLightingEffect: the "UI/LightSweep" shader with no light yet.
std::shared_ptr<engine::Material> CreateLightSweepMaterial();

class FXButton : public engine::Component {
    STL_COMPONENT(FXButton)
public:
    float border = 300;
    float time = 1;  // seconds per run
    engine::Ease ease = engine::Ease::Linear;
    engine::Tweener tween;

    // Without a child there is nothing to move (an error line names the widget).
    void Start() override;
};

class ToggleButton : public engine::Component {
    STL_COMPONENT(ToggleButton)
public:
    std::shared_ptr<engine::Sprite> normalSprite;
    std::shared_ptr<engine::Sprite> selectedSprite;
    engine::Ref<engine::Image> image;
    bool isSelected = false;

    void SetSelected(bool flag);
};

}  // namespace game
