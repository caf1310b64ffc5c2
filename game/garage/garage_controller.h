// The garage: the player browses the car catalogue (VehicleSystem templates, in garage order), sees the shown
// car on the display spot with its name and four stat bars, and unlocks locked cars with cash, by watching
// rewarded ads (k/N) or with diamonds. A car is offered one way only: cash, else ads, else diamonds.
//
//   CarUIFrame         one frame of the horizontal strip: picture, background, lock badge, selection mark.
//   GarageController   the strip, the display cars, the stats and the three unlock buttons.
//
// The garage writes the owned cars and the rewarded-ad counters of the profile in memory; the profile's own save
// policy writes them. It never changes the profile's `currentCarSelected`: the main menu does that when the
// player confirms (Ready) or starts a level (Play). Not enough cash opens the cash offer, not enough diamonds the
// shop; nothing is spent.
//
// Every display car wears the look the player gave it (its stored look, game/customize/car_customize.h).
//
// Guards: a profile whose `currentCarSelected` is outside the catalogue (an old save, a shorter catalogue) shows
// car 0; a catalogue shorter than the five visible slots of the strip never scrolls it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "engine/math/color.h"

namespace game {

class CarUIFrame : public engine::Component {
    STL_COMPONENT(CarUIFrame)
public:
    engine::Ref<engine::Image> imgCarFrame;
    engine::Ref<engine::GameObject> lockObject;
    engine::Ref<engine::GameObject> selectObject;
    engine::Ref<engine::Button> button;
    engine::Ref<engine::Image> imageBG;
    // Locked frames are drawn dimmed (the tint stands for the grey-scale material).
    engine::Color lockedTint{0.35f, 0.35f, 0.35f, 1};
    engine::Tweener selectedAnimationTween;
    static constexpr float selectedScaleX = 1.1f;
    static constexpr float selectedScaleY = 1.25f;
    std::string id;
    int index = 0;
    int costCash = 0, costDiamond = 0, costAds = 0;
    bool isShown = false, isSelected = false, isLock = false;

    void SetShown(bool flag, bool animation);
    void SetLocked(bool flag);
    void SetSelected(bool flag);

private:
    engine::Color carColor_ = engine::Color::white(), bgColor_ = engine::Color::white();
    bool colorsTaken_ = false;
};

class GarageController : public engine::Component {
    STL_COMPONENT(GarageController)
public:
    static inline engine::Ref<GarageController> Instance;

    engine::Ref<engine::Transform> tfCar;  // display spot
    std::vector<engine::Ref<engine::GameObject>> listCars;
    engine::Ref<engine::Text> textCarName, textSpeed, textPower, textBrake, textDrift;
    engine::Ref<engine::Image> fillSpeed, fillPower, fillBrake, fillDrift;
    engine::Ref<CarUIFrame> currentCarSelected;
    // Makes one frame of the strip under `parent` (the designer's frame template).
    std::function<CarUIFrame*(engine::Transform* parent)> templateCarUI;
    // Makes the extra element after the last frame.
    std::function<void(engine::Transform* parent)> templateCarBackup;
    engine::Ref<engine::RectTransform> tfCarUI;
    std::vector<engine::Ref<CarUIFrame>> listCarUIFrames;
    engine::Ref<engine::Button> buttonPlay, buttonReady;
    engine::Ref<engine::Button> buttonUnlockCarCash, buttonUnlockCarAds, buttonUnlockCarDiamond;
    engine::Ref<engine::GameObject> goScrollCar, goCarInfo;
    // The customization panel and the button that opens it (shown for an owned car only).
    engine::Ref<engine::GameObject> goCustomizeCar;
    engine::Ref<engine::Button> buttonCustomize;
    float stripStep = 296;   // strip units per frame
    int visibleSlots = 5;    // frames in view; the shown car sits in the middle one except near the ends

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void InitCar();
    void InitCarUI();
    void ShowSelectedCar(int id);
    void SetCarInfo(int index);
    void UpdateCarFrameState(CarUIFrame* frame);
    void SetButtonUnlockCar(int cash, int diamond, int ads);
    void OnClickUnlockCar(int currencyType);
    void UnlockCarInternal(int currencyType);
    void UnlockCarExternal(int carID);
    void UnlockAllCar();
    void DelayDoFunction(float delay, std::function<void()> action);
    // Stats and strip out, customization panel in; and back.
    void OnClickCustomize();
    void OnClickCustomizeBack();

    int carCount() const { return static_cast<int>(listCarUIFrames.size()); }
    // The index of the car shown now (0 when there is none).
    int selectedIndex() const { return currentCarSelected ? currentCarSelected->index : 0; }
    // The strip's x position for car `id` among `n` frames.
    static float StripX(int id, int n, float step = 296, int visibleSlots = 5);

    // A purchase that failed for want of money ("cash" or "diamond"): the main menu's cash offer or shop, or,
    // where the scene has neither, `onNotEnough` (a toast).
    void ShowNotEnough(const std::string& currency);
    std::function<void(const std::string& currency)> onNotEnough;

private:
    void SetLabel(engine::Button* b, const std::string& text);
};

}  // namespace game
