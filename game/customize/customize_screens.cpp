/*
 * Runs the screens where a car's paint, decal, wheels and ride height are tried out and bought.
 * Option panels hold an index and report each step through OnIndexChanged; the screen answers by
 * previewing the choice on the car. Each editor remembers the look it opened with and puts it back
 * on closing. Confirming takes the money first, then moves the remembered values to the new look
 * and hides, so that the same restore keeps what was bought. Writing a confirmed look to the
 * settings and saving progress is a separate step at the end.
 */
#include "game/customize/customize_screens.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/storage/settings_store.h"
#include "engine/render/texture.h"
#include "engine/time/time.h"
#include "engine/ui/ui_tweens.h"
#include "game/customize/customize_catalogue.h"
#include "game/frontend/main_menu_manager.h"
#include "game/profile/serialize_event_handler.h"
#include "game/profile/user_data.h"
#include "game/ui/one_shot_ui_audio_handler.h"
#include "game/ui/simple_slider.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_wheel.h"

namespace game {

using engine::Color;
using engine::Vector2;
using engine::Vector3;

// ---- SelectOptionPanel --------------------------------------------------------------------------------------

void SelectOptionPanel::SetIndex(int currentIdx, int count) {
    // Sets the position without calling OnIndexChanged; only Prev and Next report a change, so
    // opening a screen does not count as a choice.
    index = currentIdx;
    total = count;
}

// Wraps round at the start. Adding total keeps the left side of % from going negative: index 0 of
// 6 gives 5, where -1 % 6 would give -1.
void SelectOptionPanel::Prev() {
    if (total <= 0) return;
    index = (index + total - 1) % total;
    if (OnIndexChanged) OnIndexChanged(index);
}

// Wraps from the last entry to the first: index 5 of 6 gives 0. The check for total also avoids a
// division by zero.
void SelectOptionPanel::Next() {
    if (total <= 0) return;
    index = (index + 1) % total;
    if (OnIndexChanged) OnIndexChanged(index);
}

// ---- TireOptionPanel ----------------------------------------------------------------------------------------

namespace {
// Passes null through, so callers can test one result for both a missing component and a missing
// rectangle.
engine::RectTransform* RectOf(engine::Component* c) {
    return c ? c->gameObject()->GetComponent<engine::RectTransform>() : nullptr;
}
// Scaled by the frame time, so the speed of the turn does not depend on the frame rate.
void Spin(engine::RectTransform* rt) {
    if (rt) rt->Rotate(Vector3(0, 0, 1), 100 * engine::Time::deltaTime());
}
}  // namespace

// Dots sit 60 apart with index 3 in the middle: index 0 at y = 180, 3 at 0 and 6 at -180. Seven
// dots thus span 360, the height of the bar, and the buttons at 252 and -252 lie beyond both ends.
void TireOptionPanel::Awake() {
    for (size_t i = 0; i < dotImages.size(); ++i)
        if (auto* rt = RectOf(dotImages[i].get()))
            rt->set_anchoredPosition({0, (static_cast<float>(i) - 3) * -60});
    if (auto* bar = RectOf(imageBar.get())) {
        bar->set_anchoredPosition({0, 0});
        bar->set_sizeDelta({bar->sizeDelta().x, 360});
    }
    if (auto* rt = RectOf(imageButtonPrev.get())) rt->set_anchoredPosition({0, 252});
    if (auto* rt = RectOf(imageButtonNext.get())) rt->set_anchoredPosition({0, -252});
}

void TireOptionPanel::Update() { Spin(wheelRectTransform.get()); }

// Must use the same formula as the dots in Awake, so the turning wheel lands on the dot of the
// chosen index: index 1 is at y = 120.
void TireOptionPanel::PlaceWheel() {
    if (wheelRectTransform) wheelRectTransform->set_anchoredPosition({0, (static_cast<float>(index) - 3) * -60});
}

// Running fades are stopped first, or an older one would go on writing its colour over the new
// one. With one entry or none at index 0, both buttons take the disabled colour.
void TireOptionPanel::SetButtonColors(bool animated) {
    tweenPrevButtonColor.Kill(false);
    tweenNextButtonColor.Kill(false);
    const Color prev = index <= 0 ? disabledColor : enabledColor;
    const Color next = index < total - 1 ? enabledColor : disabledColor;
    // The new tween is kept in the member passed in, so the next call can stop it.
    auto set = [animated](engine::Image* img, const Color& c, engine::Tweener& tween) {
        if (!img) return;
        if (animated) tween = engine::DOColor(img, c, 0.35f);
        else img->color = c;
    };
    set(imageButtonPrev.get(), prev, tweenPrevButtonColor);
    set(imageButtonNext.get(), next, tweenNextButtonColor);
}

// Used when the panel is filled, so the colours are set at once instead of fading in.
void TireOptionPanel::SetIndex(int currentIdx, int count) {
    SelectOptionPanel::SetIndex(currentIdx, count);
    PlaceWheel();
    SetButtonColors(false);
}

// Stops at the ends, unlike the base panel, which wraps round. The index is already the new one
// when OnIndexChanged runs.
void TireOptionPanel::Prev() {
    if (index <= 0) return;
    --index;
    if (OnIndexChanged) OnIndexChanged(index);
    PlaceWheel();
    SetButtonColors(true);
}

void TireOptionPanel::Next() {
    if (index >= total - 1) return;
    ++index;
    if (OnIndexChanged) OnIndexChanged(index);
    PlaceWheel();
    SetButtonColors(true);
}

// ---- WheelSelectOptionPanel ---------------------------------------------------------------------------------

void WheelSelectOptionPanel::Update() { Spin(wheelRectTransform.get()); }

// Brings the column of dots to count entries, then places it. Without a sample dot only index and
// total are set, and Prev and Next still work.
void WheelSelectOptionPanel::SetIndex(int currentIdx, int count) {
    index = currentIdx;
    total = count;
    engine::RectTransform* sample = RectOf(dotSample.get());
    if (!sample) return;
    engine::Transform* parent = sample->parent();
    // Dots are rebuilt only when their number changes; otherwise the existing ones are reused and
    // just faded again.
    if (count != static_cast<int>(dotImages.size())) {
        for (auto& d : dotImages)
            if (d) {
                // Detached before being destroyed, so an old dot is no longer a child of the
                // column when the new ones are added.
                d->transform()->SetParent(nullptr, false);
                engine::Destroy(d->gameObject());
            }
        dotImages.clear();
        // The sample is hidden after each call, so it has to be active while it is copied for the
        // copies to be active too.
        dotSample->gameObject()->SetActive(true);
        for (int i = 0; i < count; ++i) {
            engine::GameObject* copy = engine::Instantiate(dotSample->gameObject(), parent);
            copy->GetComponent<engine::RectTransform>()->set_anchoredPosition({0, -dotSpacing * static_cast<float>(i)});
            dotImages.emplace_back(copy->GetComponent<engine::Image>());
        }
    }
    dotSample->gameObject()->SetActive(false);
    // Dot i lies i spacings below the parent's origin, so raising the parent by index spacings
    // brings the chosen dot to 0. For index 2 that is +2 and -2 spacings.
    if (dotParentRectTransform) dotParentRectTransform->set_anchoredPosition({0, dotSpacing * static_cast<float>(index)});
    UpdateDotOpacity();
    UpdateButtonSprites();
}

void WheelSelectOptionPanel::UpdateDotOpacity() {
    const float p = dotParentRectTransform ? dotParentRectTransform->anchoredPosition().y : 0;
    for (auto& dot : dotImages) {
        engine::RectTransform* rt = RectOf(dot.get());
        if (!rt) continue;
        // Maps the dot's height -200..200 to 0..1, then to a peak in the middle: height 0 gives
        // alpha 1, 100 gives 0.5 and 200 gives 0. Without the clamp a dot at 300 would get alpha
        // -0.5.
        const float b = (p + rt->anchoredPosition().y + 200) / 400;
        const float a = 1 - std::abs(2 * std::clamp(b, 0.0f, 1.0f) - 1);
        dot->color = Color(1, 1, 1, a);
    }
}

void WheelSelectOptionPanel::UpdateButtonSprites() {
    if (imageButtonPrev) imageButtonPrev->sprite = index <= 0 ? imageButtonSpriteDisabled : imageButtonSpriteEnabled;
    if (imageButtonNext)
        imageButtonNext->sprite = index < total - 1 ? imageButtonSpriteEnabled : imageButtonSpriteDisabled;
}

// Starts from wherever the column is now, so quick presses carry on from a half-finished scroll
// instead of jumping.
void WheelSelectOptionPanel::Scroll() {
    dotTranslateTween.Kill(false);
    if (!dotParentRectTransform) return;
    // The callback holds a Ref and tests it, because the panel may be destroyed while the tween is
    // still running.
    engine::Ref<WheelSelectOptionPanel> self(this);
    dotTranslateTween = engine::DOAnchorPosY(dotParentRectTransform.get(), dotSpacing * static_cast<float>(index), 0.35f)
                            .OnUpdate([self] {
                                // Opacity depends on the parent's position, so it has to follow
                                // every step of the movement and not just the end.
                                if (self) self->UpdateDotOpacity();
                            });
}

void WheelSelectOptionPanel::Prev() {
    if (index <= 0) return;
    --index;
    if (OnIndexChanged) OnIndexChanged(index);
    UpdateButtonSprites();
    Scroll();
}

void WheelSelectOptionPanel::Next() {
    if (index >= total - 1) return;
    ++index;
    if (OnIndexChanged) OnIndexChanged(index);
    UpdateButtonSprites();
    Scroll();
}

// ---- screens ------------------------------------------------------------------------------------------------

void CustomizeScreen::Awake() {
    // The colour, decal and wheel screens call this last in their own Awake, after their callbacks
    // are connected.
    InitializeAnimations();
    if (costText) costText->text = std::to_string(cashPerPaint);
}

void CustomizeScreen::OnShowExtras() {
    if (OneShotUIAudioHandler* a = OneShotUIAudioHandler::current.get()) a->PlayPopupShow();
}

// Takes the price from the profile in memory only; saving is left to CommitLook. Cash equal to the
// price is enough. On false nothing has changed, so callers must stop there.
bool CustomizeScreen::Pay() {
    UserData* p = UserData::current;
    if (!p || p->cash < cashPerPaint) return false;
    p->cash -= cashPerPaint;
    return true;
}

void CustomizeUIController::OnShowExtras() {
    if (OneShotUIAudioHandler* a = OneShotUIAudioHandler::current.get()) a->PlayPopupShow();
}

void CustomizeUIController::Open(const std::function<void()>& show) {
    // Cleared before Hide, so a listener waiting for this menu to close does not run when it only
    // gives way to another screen. It stays cleared and must be set again for the next use.
    OnHide = nullptr;
    Hide();
    if (show) show();
}

// Colour editor.

void CustomizeColorUIController::Awake() {
    engine::Ref<CustomizeColorUIController> self(this);
    // The picker keeps this callback, so it goes through a Ref and does nothing once the screen is
    // gone.
    if (colorPicker) colorPicker->OnColorChanged = [self](Color c) {
        if (self) self->OnColorChanged(c);
    };
    CustomizeScreen::Awake();
}

void CustomizeColorUIController::OnEnable() {
    // Read before the picker is touched, so it is the colour from before any preview and the one
    // OnDisable puts back.
    if (target) startColor = target->ShownColor(CarCustomizeKeeper::MainColorId());
    if (!colorPicker) return;
    colorPicker->EnsureInitialized();
    colorPicker->set_Color(startColor);
}

// Also runs after a purchase. Paint has moved startColor to the bought colour by then, so this
// leaves the new paint on the car.
void CustomizeColorUIController::OnDisable() {
    if (target) target->PreviewColor(CarCustomizeKeeper::MainColorId(), startColor);
}

void CustomizeColorUIController::OnColorChanged(const Color& color) {
    if (target) target->PreviewColor(CarCustomizeKeeper::MainColorId(), color);
}

// startColor must change before Hide, or closing the screen would bring back the old colour.
// Without enough cash the screen stays open and the preview remains.
void CustomizeColorUIController::Paint() {
    if (!Pay()) return;
    const Color color = colorPicker ? colorPicker->Color() : startColor;
    startColor = color;
    if (OnColorApplied) OnColorApplied(color);
    Hide();
}

// Decal editor.

void CustomizeDecalUIController::Awake() {
    engine::Ref<CustomizeDecalUIController> self(this);
    if (colorPicker) colorPicker->OnColorChanged = [self](Color c) {
        if (self) self->OnColorChanged(c);
    };
    if (selectDecalPanel) selectDecalPanel->OnIndexChanged = [self](int i) {
        if (self) self->OnDecalChanged(i);
    };
    CustomizeScreen::Awake();
}

// Remembers the colour and the picture shown now, then sets the panel from the decal id kept in
// the car's property.
void CustomizeDecalUIController::OnEnable() {
    if (target) {
        startColor = target->ShownColor(CarCustomizeKeeper::DecalColorId());
        startDecal = target->ShownDecal();
    }
    const CustomizeCatalogue& catalogue = CustomizeCatalogue::Get();
    if (selectDecalPanel) {
        const int current = target && target->property ? catalogue.DecalIndex(target->property->decalTextureId) : 0;
        // At least 1, so the panel's modulo and the label stay valid for an empty list; Decal()
        // then gives its empty entry.
        selectDecalPanel->SetIndex(current, std::max<int>(1, static_cast<int>(catalogue.decals.size())));
        // The label counts from 1: index 0 of 6 reads 1/6.
        if (decalName) decalName->text = std::to_string(current + 1) + "/" + std::to_string(selectDecalPanel->total);
    }
    if (!colorPicker) return;
    colorPicker->EnsureInitialized();
    colorPicker->set_Color(startColor);
}

// Puts back both remembered values. The picture is kept as a texture, so no lookup in the
// catalogue is needed here.
void CustomizeDecalUIController::OnDisable() {
    if (!target) return;
    target->PreviewColor(CarCustomizeKeeper::DecalColorId(), startColor);
    target->PreviewDecal(startDecal);
}

void CustomizeDecalUIController::OnColorChanged(const Color& color) {
    if (target) target->PreviewColor(CarCustomizeKeeper::DecalColorId(), color);
}

void CustomizeDecalUIController::OnDecalChanged(int index) {
    const CustomizeCatalogue& catalogue = CustomizeCatalogue::Get();
    if (target) target->PreviewDecal(catalogue.Decal(index).texture);
    if (decalName && selectDecalPanel)
        decalName->text = std::to_string(index + 1) + "/" + std::to_string(selectDecalPanel->total);
}

// Colour and decal are bought together for one price. Both start values are moved before Hide,
// because OnDisable restores from them. Without a panel the index is 0, which is no decal.
void CustomizeDecalUIController::Paint() {
    if (!Pay()) return;
    const Color color = colorPicker ? colorPicker->Color() : startColor;
    const int index = selectDecalPanel ? selectDecalPanel->index : 0;
    startColor = color;
    startDecal = CustomizeCatalogue::Get().Decal(index).texture;
    if (OnApply) OnApply(color, index);
    Hide();
}

// Ride-height spring.

void SuspensionSpring::SetTarget(engine::GameObject* car) {
    // Starts from the height the car already shows and with no speed, so choosing a car does not
    // make it bounce.
    target = car;
    auto* visual = car ? car->GetComponent<CarVisualKeeper>() : nullptr;
    height = visual ? visual->rideHeight : 0;
    velocity = 0;
}

// How far this object has moved from its rest position, measured along the car's up axis. Movement
// sideways to that axis counts as 0, and without a car the world's up is used.
float SuspensionSpring::anchorHeight() const {
    const Vector3 up = target ? target->transform()->up() : Vector3(0, 1, 0);
    return Vector3::Dot(transform()->position() - restPosition, up);
}

void SuspensionSpring::LateUpdate() {
    if (!target) return;
    const float goal = anchorHeight();
    // At rest nothing is written, so an idle car costs only this check.
    if (std::abs(goal - height) < 1e-5f && std::abs(velocity) < 1e-4f) return;
    // Small fixed sub-steps keep the spring the same at any frame rate.
    float left = engine::Time::deltaTime();
    while (left > 0) {
        // A frame of 0.01 s is split into two steps of 1/240 and a last one of about 0.0017, so
        // the whole frame time is used up.
        const float dt = std::min(left, 1.0f / 240);
        // The speed is updated first and the height then moves with the new speed; this order
        // keeps the spring steadier than using the old speed.
        velocity += (-k * (height - goal) - drag * velocity) * dt;
        height += velocity * dt;
        left -= dt;
    }
    // These limits are wider than those of the early return, so the spring is snapped to the goal,
    // shown there once, and skipped from the next frame on.
    if (std::abs(goal - height) < 1e-4f && std::abs(velocity) < 1e-3f) {
        height = goal;
        velocity = 0;
    }
    SetShownRideHeight(target.get(), height);
}

// Wheel editor.

void CustomizeRimUIController::Awake() {
    engine::Ref<CustomizeRimUIController> self(this);
    if (selectWheelPanel) selectWheelPanel->OnIndexChanged = [self](int i) {
        if (self) self->OnWheelIndexChanged(i);
    };
    if (selectTyrePanel) selectTyrePanel->OnIndexChanged = [self](int i) {
        if (self) self->OnTyreIndexChanged(i);
    };
    // The slider's value is limited to 0..1, because ChangeSuspension uses it as a share of the
    // greatest distance.
    if (distanceSlider) distanceSlider->OnValueChanged = [self](float v) {
        if (self) self->OnSuspensionChange(std::clamp(v, 0.0f, 1.0f));
    };
    CustomizeScreen::Awake();
}

void CustomizeRimUIController::OnShowExtras() {
    OnUIShow();
    CustomizeScreen::OnShowExtras();
}

// Apply ends here too. Its start values then equal the current ones, so OnUIHide only turns the
// front wheels straight.
void CustomizeRimUIController::Hide() {
    AnimatedUIController::Hide();
    OnUIHide();
}

void CustomizeRimUIController::OnUIShow() {
    startWheelIndex = wheelIndex;
    startTyreIndex = tyreIndex;
    // The suspension comes from the car's property, while wheelIndex and tyreIndex must already be
    // set when the screen is shown.
    suspension = startSuspension = carCustomizeProperty ? carCustomizeProperty->suspension : 0;
    auto* visual = carObject ? carObject->GetComponent<CarVisualKeeper>() : nullptr;
    // Child 0 of a mount is its rim, which MountWheelModel adds first. Slots without a mount or
    // child are cleared, so no wheel of an earlier car is left.
    for (size_t i = 0; i < wheels.size(); ++i) {
        wheels[i] = nullptr;
        if (visual && i < visual->wheelPositions.size() && visual->wheelPositions[i] &&
            visual->wheelPositions[i]->childCount() > 0)
            wheels[i] = visual->wheelPositions[i]->GetChild(0)->gameObject();
    }
    const WheelCatalogue& catalogue = CustomizeCatalogue::Get().wheels;
    if (selectWheelPanel) selectWheelPanel->SetIndex(wheelIndex, static_cast<int>(catalogue.wheels.size()));
    if (selectTyrePanel) selectTyrePanel->SetIndex(tyreIndex, static_cast<int>(catalogue.tyres.size()));
    if (oscilation && carObject) oscilation->SetTarget(carObject.get());
    if (distanceSlider) {
        distanceSlider->EnsureInitialized();
        distanceSlider->set_NormalizedValue(suspension);
    }
    TurnFrontWheels(25);
}

void CustomizeRimUIController::OnUIHide() {
    if (wheelIndex != startWheelIndex || tyreIndex != startTyreIndex) {
        // Set directly, so the ChangeWheel call below restores rim and tyre with a single remount.
        tyreIndex = startTyreIndex;
        ChangeWheel(startWheelIndex);
    }
    // An exact comparison is enough: both values are set from the same number on opening, and they
    // differ only after a change.
    if (suspension != startSuspension) ChangeSuspension(startSuspension);
    // Must come last, because Remount ends by turning the front wheels to 25 degrees again.
    TurnFrontWheels(0);
}

void CustomizeRimUIController::TurnFrontWheels(float degrees) {
    auto* visual = carObject ? carObject->GetComponent<CarVisualKeeper>() : nullptr;
    if (!visual) return;
    // The first two mounts are taken as the front wheels; a car with fewer is handled by the
    // second bound.
    for (size_t i = 0; i < 2 && i < visual->wheelPositions.size(); ++i) {
        engine::Transform* mount = visual->wheelPositions[i].get();
        if (!mount) continue;
        // A car's wheel places its mount every frame from its steering angle.
        if (auto* w = mount->gameObject()->GetComponent<engine::CarWheel>()) w->steerAngle = degrees;
        // Set here as well, so the turn shows at once and also works on a mount without a
        // CarWheel.
        mount->set_localRotation(engine::Quaternion::Euler(0, degrees, 0));
    }
}

void CustomizeRimUIController::Remount() {
    auto* visual = carObject ? carObject->GetComponent<CarVisualKeeper>() : nullptr;
    auto* cc = carObject ? carObject->GetComponent<engine::CarController>() : nullptr;
    if (!visual || !cc) return;
    const WheelCatalogue& catalogue = CustomizeCatalogue::Get().wheels;
    // Needed before the clamp below, whose upper bound would be -1 for an empty list, and
    // std::clamp is undefined when the upper bound is less than the lower.
    if (catalogue.wheels.empty()) return;
    const auto& model = catalogue.wheels[static_cast<size_t>(std::clamp<int>(
        wheelIndex, 0, static_cast<int>(catalogue.wheels.size()) - 1))];
    // A valid tyreIndex wins over the tyre of the wheel model, so the chosen tyre stays on when
    // another wheel is picked. An index outside the list gives the model's own tyre.
    const std::string tyreId =
        tyreIndex >= 0 && tyreIndex < static_cast<int>(catalogue.tyres.size())
            ? catalogue.tyres[static_cast<size_t>(tyreIndex)].id
            : model.tyre;
    // The old wheel objects are destroyed while mounting, so each entry must be replaced by the
    // new rim that is returned.
    for (size_t i = 0; i < visual->wheelPositions.size() && i < wheels.size(); ++i)
        wheels[i] = MountWheelModel(visual->wheelPositions[i].get(), catalogue, model, tyreId, cc->params,
                                    static_cast<int>(i));
    // Records the ids now on the car, so the keeper's idea of the shown wheel matches the meshes
    // just built.
    visual->shownWheelId = model.id;
    visual->shownTireId = tyreId;
    TurnFrontWheels(25);
}

void CustomizeRimUIController::ChangeWheel(int index) {
    wheelIndex = index;
    Remount();
}

void CustomizeRimUIController::ChangeTyre(int index) {
    tyreIndex = index;
    Remount();
}

// Moves only the anchor; SuspensionSpring reads its position in LateUpdate and lets the car
// follow. A value of 0.5 puts it half of maxSuspensionDistance from the start position.
void CustomizeRimUIController::ChangeSuspension(float value) {
    suspension = value;
    if (oscilation)
        oscilation->transform()->set_position(chassisStartPosition +
                                              suspensionDirection *
                                                  (suspension * CarCustomizeProperty::maxSuspensionDistance));
}

void CustomizeRimUIController::Apply() {
    if (!Pay()) return;
    if (carCustomizeProperty) carCustomizeProperty->suspension = suspension;
    // These must be updated before Hide, because OnUIHide compares against them and would
    // otherwise remount the old wheel and put back the old height.
    startWheelIndex = wheelIndex;
    startTyreIndex = tyreIndex;
    startSuspension = suspension;
    if (OnApply) OnApply(wheelIndex, suspension);
    Hide();
}

void CustomizePanelCloser::OnDisable() {
    // All screens are switched off before onClosed runs, so its listener sees none of them active.
    for (auto& s : screens)
        if (s) s->SetActive(false);
    if (onClosed) onClosed();
}

// ---- keeping a confirmed look -------------------------------------------------------------------------------

bool CommitLook(engine::GameObject* car, const CarCustomizeProperty& look) {
    // The look is shown and stored under the car's own key before progress is saved, and the cash
    // display is refreshed last. The result tells only whether SaveProgress succeeded; the look
    // stays on the car either way.
    ApplyLook(car, look);
    engine::Settings::Current().SetString(CarLookKey(look.carId), LookToJson(look));
    const bool saved = SerializeEventHandler::SaveProgress();
    if (MainMenuManager* m = MainMenuManager::Instance.get()) m->SetCashUI();
    return saved;
}

}  // namespace game
