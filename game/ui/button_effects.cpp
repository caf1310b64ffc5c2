/*
 * Drives button visuals from tweens: press scaling, a light sweep written into a material, and a
 * sliding strip, plus a toggle that swaps sprites directly. Press and release share one scale
 * routine with the end points exchanged. The sweep runs a value from 0 to 1 and passes each step
 * to ApplySweep, which turns it into shader properties. It starts when the component is enabled
 * and is killed when it is disabled.
 */
#include "game/ui/button_effects.h"

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/math/mathf.h"
#include "engine/tween/transform_tweens.h"

namespace game {

// ---- ButtonScaleAnimation ---------------------------------------------------------------------------------------

void ButtonScaleAnimation::KillTween() {
    tween.Kill(false);
    tween.Reset();
}

void ButtonScaleAnimation::ScaleTo(const engine::Vector2& to, const engine::Vector2& from) {
    KillTween();
    const float s = transform()->localScale().x;
    // The fraction of the way from `from` to `to` that is still to go.
    float p = 0;
    // Only x is measured; y is taken to be equally far along. With the defaults, a release at 0.95
    // gives p = (0.95 - 1) / (0.9 - 1) = 0.5, so the way back takes 0.1 s. Equal x ends would
    // divide by zero, so p stays 0, and the clamp keeps a scale outside the range from giving a
    // negative or overlong duration.
    if (from.x != to.x) p = std::clamp((s - to.x) / (from.x - to.x), 0.0f, 1.0f);
    tween = engine::DOScale(transform(), engine::Vector3(to.x, to.y, 1), p * scaleDuration);
}

void ButtonScaleAnimation::OnPointerDown(engine::PointerEventData&) { ScaleTo(targetScale, normalScale); }

void ButtonScaleAnimation::OnPointerUp(engine::PointerEventData&) { ScaleTo(normalScale, targetScale); }

// ---- ButtonLightingEffect ---------------------------------------------------------------------------------------

std::shared_ptr<engine::Material> CreateLightSweepMaterial() {
    auto m = std::make_shared<engine::Material>(engine::shaders::kUILightSweep);
    m->name = "ButtonLighting";
    m->SetFloat("_Brightness", 0);
    m->SetFloat("_CosAngle", 1);
    m->SetFloat("_SinAngle", 0);
    // Scale 1 with an x offset of 1 puts the band just outside the picture, and zero brightness
    // keeps it dark until ApplySweep first writes.
    m->SetVector("_LightTilingOffset", engine::Vector4(1, 1, 1, 0));
    return m;
}

void ButtonLightingEffect::ApplySweep(float t) {
    if (!material) return;
    static const int brightnessId = engine::Shader::PropertyToID("_Brightness");
    static const int cosId = engine::Shader::PropertyToID("_CosAngle");
    static const int sinId = engine::Shader::PropertyToID("_SinAngle");
    static const int tilingId = engine::Shader::PropertyToID("_LightTilingOffset");
    const float radians = static_cast<float>(angle) * engine::Mathf::PI / 180.0f;
    material->SetFloat(brightnessId, brightness * brightCurve.Evaluate(t));
    material->SetFloat(cosId, std::cos(radians));
    material->SetFloat(sinId, std::sin(radians));
    // The clamp stops a curve that overshoots from carrying the band past either end. With offsets
    // from 1 to -3, c = 0.5 gives x = -1, which at scaleX 3 lights the middle third of the
    // picture.
    const float c = std::clamp(offsetCurve.Evaluate(t), 0.0f, 1.0f);
    material->SetVector(tilingId, engine::Vector4(scaleX, scaleY, startOffset.x + (endOffset.x - startOffset.x) * c,
                                                  startOffset.y + (endOffset.y - startOffset.y) * c));
}

void ButtonLightingEffect::StartTween() {
    // Two live sweeps would write the same material in turn, so the old one goes first.
    tween.Kill(false);
    engine::Ref<ButtonLightingEffect> self = this;
    tween = engine::Tween::Float(0.0f, 1.0f, duration,
                                 [self](float t) {
                                     if (self) self->ApplySweep(t);
                                 })
                .SetDelay(delay)
                .SetLoops(-1, engine::LoopType::Restart)
                .SetLink(this);
}

void ButtonLightingEffect::OnDisable() {
    if (tween.IsActive()) tween.Kill(false);
    tween.Reset();
}

// ---- FXButton ---------------------------------------------------------------------------------------------------

void FXButton::Start() {
    if (transform()->childCount() == 0) {
        engine::Debug::LogError("FXButton '{}': no child to move", gameObject()->name());
        return;
    }
    engine::Transform* strip = transform()->GetChild(0);
    // Set before the tween is created, so each run covers -border to border, 600 units by default,
    // and every restart jumps back to the left end.
    strip->set_localPosition(engine::Vector3(-border, 0, 0));
    tween = engine::DOLocalMove(strip, engine::Vector3(border, 0, 0), time)
                .SetEase(ease)
                .SetLoops(-1, engine::LoopType::Restart);
}

// ---- ToggleButton -----------------------------------------------------------------------------------------------

void ToggleButton::SetSelected(bool flag) {
    // isSelected starts false, so a first call with false returns here and leaves the image's
    // sprite as it is.
    if (flag == isSelected) return;
    isSelected = flag;
    if (image) image->sprite = isSelected ? selectedSprite : normalSprite;
}

}  // namespace game
