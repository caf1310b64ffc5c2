// The garage's customization screens and their option panels.
//
//   CustomizeUIController       the menu: leads to the three editors (OpenCustomizeColor / Decal / Rim).
//   CustomizeColorUIController  body colour: the HSV picker previews "_MainColor" on the shown car at once.
//   CustomizeDecalUIController  decal colour and picture: previews "_DecalColor" and the decal picture.
//   CustomizeRimUIController    wheel model, tyre and ride height: the wheel panel, the tyre panel and the
//                               suspension slider preview on the shown car (the body follows the ride height
//                               on a spring).
//
// Every editor charges cashPerPaint (100) cash when the player confirms, and nothing when the player does not
// have that much (the editor stays open, no message). What an editor shows is a preview on the car's renderers
// (per-renderer overrides through its CarCustomizeKeeper, never the shared material): the colour and decal
// editors take their start values when they become active and put them back when they become inactive (at the
// end of the closing fade); the wheel editor takes them when it shows and puts them back as soon as it starts to
// hide. A confirmed change moves the start values to the new ones, so nothing is put back; the receiver of
// OnColorApplied / OnApply keeps the new look (see CommitLook).
//
// Option panels step through numbered options:
//   SelectOptionPanel       the base: Prev / Next wrap around.
//   TireOptionPanel         a vertical column of dots 60 units apart with a tyre picture on the current one; no
//                           wrap; the step buttons are tinted enabled / disabled (animated over 0.35 s).
//   WheelSelectOptionPanel  dots made at run time from a template, `dotSpacing` apart, scrolled so the current
//                           one sits at the centre, fading with their distance from it; no wrap; the step
//                           buttons show the enabled / disabled picture.
// The tyre and wheel panels spin their wheel picture at 100 degrees a second.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/render/sprite.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/customize/car_customize.h"
#include "game/customize/color_picker.h"
#include "game/ui/base_ui_controller.h"

namespace game {

class SimpleSlider;

// ---- option panels ------------------------------------------------------------------------------------------

class SelectOptionPanel : public engine::Component {
    STL_COMPONENT(SelectOptionPanel)
public:
    int index = 0;
    int total = 1;
    std::function<void(int)> OnIndexChanged;

    virtual void SetIndex(int currentIdx, int count);
    virtual void Prev();
    virtual void Next();
};

class TireOptionPanel : public SelectOptionPanel {
    STL_COMPONENT(TireOptionPanel)
public:
    engine::Color enabledColor = engine::Color::white();
    engine::Color disabledColor = engine::Color(1, 1, 1, 0.3f);
    engine::Ref<engine::RectTransform> wheelRectTransform;
    engine::Ref<engine::Image> imageButtonPrev, imageButtonNext, imageBar;
    std::vector<engine::Ref<engine::Image>> dotImages;
    engine::Tweener tweenPrevButtonColor, tweenNextButtonColor;

    void Awake() override;
    void Update() override;
    void SetIndex(int currentIdx, int count) override;
    void Prev() override;
    void Next() override;

private:
    void PlaceWheel();
    void SetButtonColors(bool animated);
};

class WheelSelectOptionPanel : public SelectOptionPanel {
    STL_COMPONENT(WheelSelectOptionPanel)
public:
    engine::Ref<engine::Image> imageButtonPrev, imageButtonNext;
    std::shared_ptr<engine::Sprite> imageButtonSpriteEnabled, imageButtonSpriteDisabled;
    engine::Ref<engine::RectTransform> wheelRectTransform;
    engine::Ref<engine::Image> dotSample;
    std::vector<engine::Ref<engine::Image>> dotImages;
    engine::Ref<engine::RectTransform> dotParentRectTransform;
    float dotSpacing = 120;
    engine::Tweener dotTranslateTween;

    void Update() override;
    void SetIndex(int currentIdx, int count) override;
    void Prev() override;
    void Next() override;
    void UpdateDotOpacity();

private:
    void UpdateButtonSprites();
    void Scroll();
};

// ---- screens ------------------------------------------------------------------------------------------------

// The part every customization screen shares: created with its show animations initialised and its price
// written; after the show steps it plays the popup sound.
class CustomizeScreen : public AnimatedUIController {
    STL_ABSTRACT_COMPONENT(CustomizeScreen)
public:
    static constexpr int cashPerPaint = 100;
    std::string carId;
    engine::Ref<engine::Text> costText;

    void Awake() override;
    void OnShowExtras() override;

protected:
    // Takes the price from the player's cash; false (and nothing taken) when there is not enough.
    static bool Pay();
};

class CustomizeUIController : public AnimatedUIController {
    STL_COMPONENT(CustomizeUIController)
public:
    std::function<void()> OnCustomizeColorShow, OnCustomizeDecalShow, OnCustomizeRimShow;

    void Awake() override { InitializeAnimations(); }
    void OnShowExtras() override;
    void OpenCustomizeColor() { Open(OnCustomizeColorShow); }
    void OpenCustomizeDecal() { Open(OnCustomizeDecalShow); }
    void OpenCustomizeRim() { Open(OnCustomizeRimShow); }

private:
    void Open(const std::function<void()>& show);
};

class CustomizeColorUIController : public CustomizeScreen {
    STL_COMPONENT(CustomizeColorUIController)
public:
    engine::Ref<ColorPicker> colorPicker;
    std::function<void(engine::Color)> OnColorApplied;
    engine::Ref<CarCustomizeKeeper> target;  // the shown car's paint
    engine::Color startColor = engine::Color::white();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnColorChanged(const engine::Color& color);
    void Paint();
};

class CustomizeDecalUIController : public CustomizeScreen {
    STL_COMPONENT(CustomizeDecalUIController)
public:
    engine::Ref<ColorPicker> colorPicker;
    engine::Ref<SelectOptionPanel> selectDecalPanel;
    engine::Ref<engine::Text> decalName;  // "2/6" under the panel
    std::function<void(engine::Color, int)> OnApply;
    engine::Ref<CarCustomizeKeeper> target;
    engine::Color startColor = engine::Color::white();
    std::shared_ptr<engine::Texture> startDecal;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnColorChanged(const engine::Color& color);
    // Previews decal picture `index` of the catalogue.
    void OnDecalChanged(int index);
    void Paint();
};

// The spring that carries a shown car's body to its ride height: this component's object is the anchor; the
// body of `target` follows the anchor's height above `restPosition` (along the car's up axis) with a damped
// spring, its wheels staying where they stand.
class SuspensionSpring : public engine::Component {
    STL_COMPONENT(SuspensionSpring)
public:
    engine::Ref<engine::GameObject> target;
    engine::Vector3 restPosition;
    float k = 300;
    float drag = 12;
    float height = 0;  // the body's ride height now
    float velocity = 0;

    // Attaches a car (its present ride height is where the spring starts).
    void SetTarget(engine::GameObject* car);
    float anchorHeight() const;
    void LateUpdate() override;
};

class CustomizeRimUIController : public CustomizeScreen {
    STL_COMPONENT(CustomizeRimUIController)
public:
    engine::Ref<SelectOptionPanel> selectWheelPanel;
    engine::Ref<SelectOptionPanel> selectTyrePanel;
    engine::Ref<SimpleSlider> distanceSlider;
    engine::Ref<SuspensionSpring> oscilation;
    std::function<void(int, float)> OnApply;  // wheel model index, ride height (the tyre is tyreIndex)
    int wheelIndex = 0;
    int tyreIndex = 0;
    float suspension = 0;
    int startWheelIndex = 0;
    int startTyreIndex = 0;
    float startSuspension = 0;
    std::array<engine::Ref<engine::GameObject>, 4> wheels;
    std::shared_ptr<CarCustomizeProperty> carCustomizeProperty;
    engine::Ref<engine::GameObject> carObject;
    engine::Ref<engine::Transform> chassis;
    engine::Vector3 chassisStartPosition;
    engine::Vector3 suspensionDirection = engine::Vector3(0, 1, 0);

    void Awake() override;
    void OnShowExtras() override;
    void Hide() override;
    // Switched off without a hide (the garage closed under it): the preview is undone all the same.
    void OnDisable() override { OnUIHide(); }
    void OnWheelIndexChanged(int index) { ChangeWheel(index); }
    void OnTyreIndexChanged(int index) { ChangeTyre(index); }
    void OnSuspensionChange(float value) { ChangeSuspension(value); }
    void ChangeWheel(int index);
    void ChangeTyre(int index);
    void ChangeSuspension(float value);
    void Apply();
    void OnUIShow();
    void OnUIHide();

private:
    void Remount();
    void TurnFrontWheels(float degrees);
};

// On the garage panel: when the panel goes (the player leaves the garage), the customization screens close at
// once and the garage is back to its stats and strip for the next visit.
class CustomizePanelCloser : public engine::Component {
    STL_COMPONENT(CustomizePanelCloser)
public:
    std::vector<engine::Ref<BaseUIController>> screens;
    std::function<void()> onClosed;
    void OnDisable() override;
};

// Keeps a confirmed look: puts it on the car, writes it to the settings store under the car's key together with
// the player's cash (one save), and refreshes the cash counter of the home screen. False when the save failed
// (the look and the cash stay changed in memory; the next save writes them).
bool CommitLook(engine::GameObject* car, const CarCustomizeProperty& look);

}  // namespace game
