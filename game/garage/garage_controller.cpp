/*
 * Runs the garage screen: it spawns a display car and builds a strip frame for the catalogue's
 * entries, then shows one car at a time with its ratings and its price or customize button. Start
 * builds cars and frames before the first selection, which needs both. A press on a frame goes
 * through ShowSelectedCar, which sets currentCarSelected; the unlock and button code works on that
 * selection. Unlocking by cash, diamonds or rewarded ads ends in UnlockCarInternal, which records
 * the car in the profile and refreshes the frame.
 */
#include "game/garage/garage_controller.h"

#include <algorithm>
#include <string>

#include "engine/log/log.h"
#include "engine/physics/rigidbody.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/ui_tweens.h"
#include "game/ads/ad_manager.h"
#include "game/customize/car_customize.h"
#include "game/economy/shop_ui_controller.h"
#include "game/frontend/loading_manager.h"
#include "game/frontend/main_menu_manager.h"
#include "game/profile/user_data.h"
#include "game/services/app_event_tracker.h"
#include "game/services/game_seams.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace game {

using Button = Analytics::Feature_CLICK_BUTTON::BUTTON_NAME;

namespace {

// Null when no profile is loaded, so callers test it before use.
UserData* Profile() { return UserData::current; }

// Asks whether the loading manager exists before reaching for it; without one the answer is false.
bool InGarageHome() { return LoadingManager::IsInstanceExisting() && LoadingManager::Instance()->isInGarageHome; }

// The stored track index counts from 0 and the reported level from 1; with no profile it is level
// 1.
int Level() { return Profile() ? Profile()->currentTrackSelected + 1 : 1; }

void RefreshCash() {
    if (MainMenuManager* m = MainMenuManager::Instance.get()) m->SetCashUI();
}
void RefreshDiamond() {
    if (MainMenuManager* m = MainMenuManager::Instance.get()) m->SetDiamondUI();
}

}  // namespace

// ---- CarUIFrame ---------------------------------------------------------------------------------------------

void CarUIFrame::SetLocked(bool flag) {
    // The untinted colours are taken once, before the first tint. Taking them again from a locked
    // frame would darken it further each time: a tint of 0.5 would become 0.25.
    if (!colorsTaken_) {
        if (imgCarFrame) carColor_ = imgCarFrame->color;
        if (imageBG) bgColor_ = imageBG->color;
        colorsTaken_ = true;
    }
    if (flag != isLock) {
        isLock = flag;
        auto tint = [&](engine::Image* img, engine::Color base) {
            if (img) img->color = flag ? engine::Color(base.r * lockedTint.r, base.g * lockedTint.g,
                                                       base.b * lockedTint.b, base.a)
                                       : base;
        };
        tint(imgCarFrame.get(), carColor_);
        tint(imageBG.get(), bgColor_);
    }
    // Set even when the flag has not changed, so the lock icon is right after the first call
    // whatever state it was laid out in.
    if (lockObject) lockObject->SetActive(flag);
}

void CarUIFrame::SetSelected(bool flag) {
    if (flag == isSelected) return;
    isSelected = flag;
    if (selectObject) selectObject->SetActive(flag);
}

void CarUIFrame::SetShown(bool flag, bool animation) {
    if (flag == isShown) return;
    // Stops the running scale tween first, so that two of them never pull on the same frame.
    selectedAnimationTween.Kill(false);
    isShown = flag;
    engine::Transform* t = transform();
    if (!animation) {
        t->set_localScale(flag ? engine::Vector3(selectedScaleX, selectedScaleY, 1) : engine::Vector3(1, 1, 1));
        return;
    }
    const float s = t->localScale().x;
    if (flag) {
        // The duration shrinks with the distance left. With selectedScaleX 1.2 and the frame
        // halfway at 1.1, p is 0.5 and growing takes 0.2 s instead of 0.4. The test p >= 0 also
        // turns the 0/0 of a selectedScaleX of 1 into no duration.
        const float p = (s - selectedScaleX) / (1 - selectedScaleX);
        const float d = p >= 0 ? 0.4f * std::min(p, 1.0f) : 0.0f;
        selectedAnimationTween =
            engine::DOScale(t, engine::Vector3(selectedScaleX, selectedScaleY, 1), d).SetEase(engine::Ease::OutBack);
    } else {
        // The same measure for the way back: from 1.1 with selectedScaleX 1.2, p is 0.5 and
        // shrinking takes 0.1 s.
        const float p = (s - 1) / (selectedScaleX - 1);
        const float d = p >= 0 ? 0.2f * std::min(p, 1.0f) : 0.0f;
        selectedAnimationTween = engine::DOScale(t, engine::Vector3(1, 1, 1), d).SetEase(engine::Ease::OutQuad);
    }
}

// ---- GarageController ---------------------------------------------------------------------------------------

void GarageController::Awake() { Instance = this; }

void GarageController::OnDestroy() {
    // Clears the shared pointer only if it is still this object, so a controller that has since
    // taken over stays registered.
    if (Instance.get() == this) Instance = nullptr;
}

void GarageController::Start() {
    Instance = this;
    InitCar();
    InitCarUI();
    // Falls back to car 0 when there is no profile.
    ShowSelectedCar(Profile() ? Profile()->currentCarSelected : 0);
}

// Spawns the whole catalogue up front, inactive, so that choosing a car later only switches
// objects on and off.
void GarageController::InitCar() {
    engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
    for (int i = 0; i < vehicles.templateCount(); ++i) {
        engine::Vector3 at = tfCar ? tfCar->position() : engine::Vector3::zero();
        engine::Quaternion rot = tfCar ? tfCar->rotation() : engine::Quaternion::identity();
        engine::CarController* car = vehicles.Spawn(i, at, rot, /*registerAsPlayer=*/false,
                                                    /*controllable=*/false, /*engineRunning=*/false);
        if (!car) {
            // A failed spawn still takes a slot, because listCars is indexed by the catalogue
            // number.
            listCars.emplace_back();
            continue;
        }
        engine::GameObject* go = car->gameObject();
        // Hangs the car under the display spot so that it follows when the spot is turned.
        if (tfCar) go->transform()->SetParent(tfCar.get(), true);
        car->SetEngineRunning(false);
        car->set_enabled(false);
        // Kinematic: the display car turns with the display spot when the player swipes (a free body would
        // keep its own pose); the drag values stay as set for a body that is ever released.
        if (auto* rb = go->GetComponent<engine::Rigidbody>()) {
            rb->drag = 1;
            rb->angularDrag = 100;
            rb->isKinematic = true;
        }
        if (const engine::CarTemplate* t = vehicles.GetTemplate(i)) ApplyStoredLook(go, t->name);
        go->SetActive(false);
        listCars.emplace_back(go);
    }
}

void GarageController::InitCarUI() {
    engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
    const UserData* p = Profile();
    for (int i = 0; i < vehicles.templateCount(); ++i) {
        const engine::CarTemplate* t = vehicles.GetTemplate(i);
        CarUIFrame* frame = templateCarUI ? templateCarUI(tfCarUI ? tfCarUI.get() : transform()) : nullptr;
        if (!frame || !t) continue;
        engine::Ref<GarageController> self(this);
        // The index is captured by value and the controller by a reference tested on each press,
        // since the button may outlive the controller.
        if (frame->button) frame->button->onClick.AddListener([self, i] {
            if (self) self->ShowSelectedCar(i);
        });
        frame->index = i;
        // The template's name is the car's key in the profile, both for ownership and for the
        // count of watched ads.
        frame->id = t->name;
        frame->costCash = t->garage.priceCash;
        frame->costAds = t->garage.priceAds;
        frame->costDiamond = t->garage.priceDiamond;
        // Without a profile no car counts as owned, so the frames start locked.
        const bool owned = p && std::find(p->carData.carIds.begin(), p->carData.carIds.end(), frame->id) !=
                                    p->carData.carIds.end();
        frame->SetLocked(!owned);
        listCarUIFrames.emplace_back(frame);
    }
    if (templateCarBackup) templateCarBackup(tfCarUI ? tfCarUI.get() : transform());
}

// Keeps up to two frames to the left of the chosen one and stops at the strip's end. With 10
// frames, 5 slots and a step of 200, car 1 gives 0, car 5 gives -600 and car 9 gives -1000 rather
// than -1400.
float GarageController::StripX(int id, int n, float step, int slots) {
    if (id < 2) return 0;
    // A strip with fewer frames than the visible slots never scrolls.
    const int last = std::max(n - slots, 0);
    return -step * static_cast<float>(std::min(id - 2, last));
}

// Makes one car the current selection and brings model, ratings, frame, buttons and strip into
// line with it. The choice is not written to the profile here.
void GarageController::ShowSelectedCar(int id) {
    const int n = carCount();
    if (n == 0) return;
    if (id < 0 || id >= n) {
        engine::Log::Warn("Garage: car {} is not in the catalogue of {} cars; showing car 0", id, n);
        id = 0;
    }
    // Every model goes off before one goes on, so two cars never stand on the spot together; an
    // empty slot leaves it bare.
    for (auto& car : listCars)
        if (car) car->SetActive(false);
    if (static_cast<size_t>(id) < listCars.size() && listCars[static_cast<size_t>(id)])
        listCars[static_cast<size_t>(id)]->SetActive(true);
    SetCarInfo(id);
    if (currentCarSelected) currentCarSelected->SetSelected(false);
    currentCarSelected = listCarUIFrames[static_cast<size_t>(id)];
    for (auto& f : listCarUIFrames)
        if (f) f->transform()->set_localScale({1, 1, 1});
    currentCarSelected->transform()->set_localScale({1.1f, 1.1f, 1.1f});
    currentCarSelected->SetSelected(true);
    // Must follow the assignment of currentCarSelected, because the ad button's label reads its
    // count through that field.
    UpdateCarFrameState(currentCarSelected.get());
    if (tfCarUI) {
        // Ends a scroll still under way, so quick presses do not leave two tweens moving the
        // strip. SetTarget below gives the new tween the key this call looks for.
        engine::Tween::Kill(tfCarUI.get());
        engine::DOAnchorPos(tfCarUI.get(), {StripX(id, n, stripStep, visibleSlots), 0}, 0.3f)
            .SetTarget(tfCarUI.get());
    }
    if (static_cast<size_t>(id) < listCars.size()) {
        engine::Ref<engine::GameObject> car = listCars[static_cast<size_t>(id)];
        // The car may be destroyed during the second's wait, so the callback tests its reference
        // first.
        DelayDoFunction(1.0f, [car] {
            if (!car) return;
            if (auto* rb = car->GetComponent<engine::Rigidbody>()) rb->drag = 100;
        });
    }
}

void GarageController::SetCarInfo(int index) {
    const engine::CarTemplate* t = engine::VehicleSystem::Get().GetTemplate(index);
    if (!t) return;
    const engine::CarGarageInfo& g = t->garage;
    if (textCarName) textCarName->text = t->name;
    // Ratings are on a scale of 100: a speed of 75 prints 75 and fills the bar to 0.75.
    auto put = [](engine::Text* label, engine::Image* bar, int value) {
        if (label) label->text = std::to_string(value);
        if (bar) bar->set_fillAmount(static_cast<float>(value) / 100.0f);
    };
    put(textSpeed.get(), fillSpeed.get(), g.speed);
    put(textPower.get(), fillPower.get(), g.power);
    put(textBrake.get(), fillBrake.get(), g.brake);
    put(textDrift.get(), fillDrift.get(), g.drift);
}

// Matches the buttons to the frame's lock state, so it has to run after SetLocked. Customize is
// offered only for an unlocked car and while the customize panel is closed.
void GarageController::UpdateCarFrameState(CarUIFrame* frame) {
    if (!frame) return;
    if (buttonCustomize)
        buttonCustomize->gameObject()->SetActive(!frame->isLock && !(goCustomizeCar && goCustomizeCar->activeSelf()));
    if (frame->isLock) {
        SetButtonUnlockCar(frame->costCash, frame->costDiamond, frame->costAds);
        return;
    }
    for (engine::Button* b : {buttonUnlockCarCash.get(), buttonUnlockCarAds.get(), buttonUnlockCarDiamond.get()})
        if (b) b->gameObject()->SetActive(false);
}

// The text is expected on the button's first child; a button without children, or whose first
// child has no Text, is left unchanged.
void GarageController::SetLabel(engine::Button* b, const std::string& text) {
    if (!b || b->transform()->childCount() == 0) return;
    if (auto* t = b->transform()->GetChild(0)->GetComponent<engine::Text>()) t->text = text;
}

// Offers a single way to pay, preferring cash, then ads, then diamonds. A car priced at 5000 cash
// and 3 ads shows only the cash button; one with 3 ads and 1 already watched shows 1/3.
void GarageController::SetButtonUnlockCar(int cash, int diamond, int ads) {
    auto show = [](engine::Button* b, bool on) {
        if (b) b->gameObject()->SetActive(on);
    };
    show(buttonUnlockCarCash.get(), cash > 0);
    show(buttonUnlockCarAds.get(), ads > 0);
    if (cash > 0) {
        show(buttonUnlockCarAds.get(), false);
        show(buttonUnlockCarDiamond.get(), false);
        SetLabel(buttonUnlockCarCash.get(), std::to_string(cash));
    } else if (ads > 0) {
        show(buttonUnlockCarDiamond.get(), false);
        const int k = Profile() && currentCarSelected ? Profile()->adsData.GetRewardedAdsCount(currentCarSelected->id) : 0;
        SetLabel(buttonUnlockCarAds.get(), std::to_string(k) + "/" + std::to_string(ads));
    } else if (diamond > 0) {
        show(buttonUnlockCarDiamond.get(), true);
        SetLabel(buttonUnlockCarDiamond.get(), std::to_string(diamond));
    }
}

// currencyType 0 pays with cash, 1 with diamonds and 2 with rewarded ads. The lock state is not
// tested here: UpdateCarFrameState hides the pay buttons for an unlocked car, and other callers
// must keep to locked cars too.
void GarageController::OnClickUnlockCar(int currencyType) {
    UserData* p = Profile();
    CarUIFrame* frame = currentCarSelected.get();
    if (!p || !frame) return;
    const bool home = InGarageHome();
    if (currencyType == 2) {
        engine::Ref<GarageController> self(this);
        AdManager::Instance()->ShowRewardedAd(
            [self, home] {
                // The ad ends later, so profile, controller and selection are looked up again
                // instead of using the pointers from the press.
                UserData* u = Profile();
                if (!self || !u || !self->currentCarSelected) return;
                CarUIFrame* f = self->currentCarSelected.get();
                // The new count is worked out before it is stored. With costAds 3 and 1 ad stored,
                // k is 2 and the label becomes 2/3; the next ad makes k 3 and unlocks the car.
                const int k = u->adsData.GetRewardedAdsCount(f->id) + 1;
                u->adsData.AddRewardedAdsCount(f->id, 1);
                if (k < f->costAds) {
                    self->SetLabel(self->buttonUnlockCarAds.get(), std::to_string(k) + "/" + std::to_string(f->costAds));
                    return;
                }
                self->UnlockCarInternal(2);
                AppEventTracker::PushEvent_ClickButton(Level(), home ? Button::_unlock_car_ads_garage
                                                                     : Button::_unlock_car_ads_play);
            },
            "unlock_car", nullptr);
    } else if (currencyType == 1) {
        // An exact balance is enough: 50 diamonds buy a car costing 50 and leave 0. A short
        // balance returns before anything is deducted.
        if (p->diamond < frame->costDiamond) {
            ShowNotEnough("diamond");
            return;
        }
        p->diamond -= frame->costDiamond;
        RefreshDiamond();
        AppEventTracker::PushEvent_ClickButton(Level(), home ? Button::_unlock_car_diamond_garage
                                                             : Button::_unlock_car_diamond_play);
        UnlockCarInternal(1);
    } else if (currencyType == 0) {
        if (p->cash < frame->costCash) {
            ShowNotEnough("cash");
            return;
        }
        p->cash -= frame->costCash;
        RefreshCash();
        AppEventTracker::PushEvent_ClickButton(Level(), home ? Button::_unlock_car_cash_garage
                                                             : Button::_unlock_car_cash_play);
        UnlockCarInternal(0);
    }
}

void GarageController::ShowNotEnough(const std::string& currency) {
    // Too little cash opens the cash offer, too few diamonds the shop; the toast where the scene has neither.
    MainMenuManager* m = MainMenuManager::Instance.get();
    if (m && currency == "cash" && m->popupOfferCash) {
        m->popupOfferCash->SetActive(true);
        return;
    }
    if (m && currency == "diamond" && m->popupShop) {
        m->popupShop->Show();
        return;
    }
    // Calling an empty std::function would throw, hence the test.
    if (onNotEnough) onNotEnough(currency);
}

// The shared end of all three ways to pay. It charges nothing itself, so the price must have been
// met before the call.
void GarageController::UnlockCarInternal(int currencyType) {
    UserData* p = Profile();
    CarUIFrame* f = currentCarSelected.get();
    if (!p || !f) return;
    const engine::CarTemplate* t = engine::VehicleSystem::Get().GetTemplate(f->index);
    p->carData.AddCar(t ? t->name : f->id);
    p->carData.currentCarShownIndex = f->index;
    // The lock comes off first because UpdateCarFrameState reads it to replace the pay button with
    // customize.
    f->SetLocked(false);
    UpdateCarFrameState(f);
    AppEventTracker::PushEvent_UnlockCar(currencyType, f->id);
}

// Updates the display only; the profile is not changed here. The buttons are refreshed for the
// selected car, so they change only if that is the one unlocked. An index out of range is ignored.
void GarageController::UnlockCarExternal(int carID) {
    if (carID < 0 || carID >= carCount()) return;
    if (auto& f = listCarUIFrames[static_cast<size_t>(carID)]) f->SetLocked(false);
    UpdateCarFrameState(currentCarSelected.get());
}

// Adds the whole catalogue to the profile but leaves existing frames as they are;
// UnlockCarExternal takes the lock off a single frame.
void GarageController::UnlockAllCar() {
    UserData* p = Profile();
    if (!p) return;
    engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
    for (int i = 0; i < vehicles.templateCount(); ++i)
        if (const engine::CarTemplate* t = vehicles.GetTemplate(i)) p->carData.AddCar(t->name);
}

void GarageController::OnClickCustomize() {
    if (goCarInfo) goCarInfo->SetActive(false);
    if (goScrollCar) goScrollCar->SetActive(false);
    if (goCustomizeCar) goCustomizeCar->SetActive(true);
    if (buttonCustomize) buttonCustomize->gameObject()->SetActive(false);
}

void GarageController::OnClickCustomizeBack() {
    // The panel has to close before UpdateCarFrameState runs, which keeps the customize button
    // hidden while the panel is active.
    if (goCustomizeCar) goCustomizeCar->SetActive(false);
    if (goCarInfo) goCarInfo->SetActive(true);
    if (goScrollCar) goScrollCar->SetActive(true);
    UpdateCarFrameState(currentCarSelected.get());
}

void GarageController::DelayDoFunction(float delay, std::function<void()> action) {
    Delay(delay, std::move(action));
}

}  // namespace game
