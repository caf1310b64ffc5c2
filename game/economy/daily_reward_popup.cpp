/*
 * Shows the reward calendar and pays the day that is due. The profile's receiveRewardIndex drives
 * it all: it decides which frames are ticked, which one is highlighted and which day of the reward
 * table comes next. A plain claim is paid directly and a doubled one after a rewarded ad, and both
 * end in Claim, which checks again that a reward is due, records it, credits it and closes the
 * popup. Closing goes through an interstitial, whose callback runs the base class's hide.
 */
#include "game/economy/daily_reward_popup.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "engine/log/log.h"
#include "engine/math/quaternion.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_tweens.h"
#include "game/ads/ad_manager.h"
#include "game/economy/reward_once.h"
#include "game/garage/garage_controller.h"
#include "game/profile/user_data.h"
#include "game/services/app_event_tracker.h"
#include "vehicle/vehicle_system.h"

namespace game {

namespace {

void SetShown(engine::GameObject* go, bool on) {
    if (go) go->SetActive(on);
}

// The text of child `index` of `holder` (the holder's first child carries it).
engine::GameObject* Child(engine::GameObject* holder, int index) {
    // A missing holder or one with too few children gives null, which SetShown and SetChildText
    // pass over.
    if (!holder || holder->transform()->childCount() <= index) return nullptr;
    return holder->transform()->GetChild(index)->gameObject();
}

void SetChildText(engine::GameObject* holder, const std::string& text) {
    engine::GameObject* first = Child(holder, 0);
    if (!first) return;
    if (auto* t = first->GetComponent<engine::Text>()) t->text = text;
}

}  // namespace

// ---- DailyBonusFrame ----------------------------------------------------------------------------------------

void DailyBonusFrame::SetChecked(bool flag) {
    // Both flags start false, so the first SetChecked(false) touches nothing: the scene has to
    // start with the tick hidden and the frame undimmed. The same holds for the highlight in
    // SetSelected.
    if (flag == check) return;
    check = flag;
    if (checkedCanvasGroup) checkedCanvasGroup->alpha = flag ? 0.5f : 1.0f;
    SetShown(checkObject.get(), flag);
}

void DailyBonusFrame::SetSelected(bool flag) {
    if (flag == selected) return;
    selected = flag;
    SetShown(selectedObject.get(), flag);
}

// ---- DailyRewardPopup ---------------------------------------------------------------------------------------

DailyReward DailyRewardPopup::RewardOfDay(int day) {
    static const std::array<DailyReward, 7> table{{{1000, 0, ""},
                                                   {0, 50, ""},
                                                   {5000, 0, ""},
                                                   {0, 100, "Vantrex"},
                                                   {10000, 0, ""},
                                                   {0, 150, ""},
                                                   {0, 250, "Vidide"}}};
    // A day past the table is a normal case, not an error: after the seventh claim the next day is
    // 8, and the empty reward lets the claim run through with zero amounts.
    if (day < 1 || day > static_cast<int>(table.size())) return {};
    return table[static_cast<size_t>(day - 1)];
}

int DailyRewardPopup::GarageIndexOf(const std::string& carId) {
    engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
    for (int i = 0; i < vehicles.templateCount(); ++i)
        if (const engine::CarTemplate* t = vehicles.GetTemplate(i); t && t->name == carId) return i;
    return -1;
}

// When the car is not found, `carIndex` keeps its earlier value, so a caller must check the lookup
// itself before using it.
DailyReward DailyRewardPopup::GetRewards(int day) {
    DailyReward r = RewardOfDay(day);
    if (!r.carId.empty()) {
        const int index = GarageIndexOf(r.carId);
        if (index >= 0)
            carIndex = index;
        else
            engine::Log::Warn("Daily reward: the car \"{}\" of day {} is not in the garage", r.carId, day);
    }
    return r;
}

void DailyRewardPopup::Awake() { InitializeAnimations(); }

void DailyRewardPopup::UpdateState() {
    const UserData* p = UserData::current;
    if (!p) return;
    // The index is the zero-based frame of the last claim. With 2, frames 0 to 2 are ticked and
    // frame 3 is highlighted if a reward is due; with -1 no frame is ticked and frame 0 is next.
    const int r = p->tempData.receiveRewardIndex;
    const bool a = p->tempData.IsDailyRewardAvailable();
    for (size_t b = 0; b < frames.size(); ++b) {
        if (!frames[b]) continue;
        const int day = static_cast<int>(b);
        frames[b]->SetChecked(r >= day);
        frames[b]->SetSelected(a && day == r + 1);
    }
}

void DailyRewardPopup::EnterFrames() {
    // Rest positions are recorded once and again only if the number of frames changes. Reading
    // them at every opening could catch a frame in mid-flight and make its displaced position the
    // new rest.
    if (restPositions_.size() != frames.size()) {
        restPositions_.clear();
        for (auto& f : frames)
            restPositions_.push_back(f && f->rectTransform ? f->rectTransform->anchoredPosition() : engine::Vector2());
    }
    for (size_t i = 0; i < frames.size(); ++i) {
        DailyBonusFrame* f = frames[i].get();
        if (!f) continue;
        // With the default timings frame 0 starts at 0.25 s and frame 6 at 0.55 s, ending at 0.95
        // s.
        const float t = frameDelay + frameInterval * static_cast<float>(i);
        if (f->canvasGroup) {
            engine::Tween::Kill(f->canvasGroup.get());
            f->canvasGroup->alpha = 0;
            // The fade is registered under the canvas group, the same key the Kill above uses, so
            // reopening the popup stops a fade still running.
            engine::DOFade(f->canvasGroup.get(), 1.0f, frameDuration).SetDelay(t).SetTarget(f->canvasGroup.get());
        }
        engine::Transform* tr = f->transform();
        engine::Tween::Kill(tr);
        tr->set_localScale({frameScale, frameScale, frameScale});
        engine::DOScale(tr, 1.0f, frameDuration).SetDelay(t).SetEase(ease);
        if (f->rectTransform) {
            const engine::Vector2 rest = restPositions_[i];
            f->rectTransform->set_anchoredPosition(rest + frameTranslation);
            engine::DOAnchorPos(f->rectTransform.get(), rest, frameDuration).SetDelay(t).SetEase(ease);
        }
    }
}

// Cash decides the label: day 3 shows 10000 cash, day 4 shows 200 diamonds. A reward without cash
// takes the diamond label even if its amount is 0.
void DailyRewardPopup::LabelOffer(const DailyReward& r) {
    engine::GameObject* cash = Child(buttonOffer.get(), 2);
    engine::GameObject* diamond = Child(buttonOffer.get(), 3);
    if (r.cash > 0) {
        SetShown(cash, true);
        SetShown(diamond, false);
        SetChildText(cash, std::to_string(2 * r.cash));
    } else {
        SetShown(cash, false);
        SetShown(diamond, true);
        SetChildText(diamond, std::to_string(2 * r.diamond));
    }
}

void DailyRewardPopup::Show() {
    gameObject()->SetActive(true);
    UpdateState();
    AnimatedUIController::Show();
    EnterFrames();

    const UserData* p = UserData::current;
    const bool due = p && p->tempData.IsDailyRewardAvailable();
    SetShown(buttonClaim.get(), due);
    SetShown(buttonOffer.get(), due);
    SetShown(buttonOfferHand.get(), due);
    if (!due) return;
    // One step leads to the next frame and one turns the zero-based index into a 1-based day:
    // index 2 gives day 4.
    const DailyReward r = GetRewards(p->tempData.receiveRewardIndex + 2);
    engine::Debug::Log("{} {} {}", r.cash, r.diamond, r.carId.empty() ? "none" : r.carId);
    LabelOffer(r);

    if (buttonOffer) {
        engine::Transform* t = buttonOffer->transform();
        engine::Tween::Kill(t);
        // A stopped wobble leaves the button tilted, so the turn is reset before the endless loop
        // starts anew.
        t->set_localRotation(engine::Quaternion::identity());
        engine::DOLocalRotate(t, {0, 0, 10}, buttonOfferHighlightDuration)
            .SetEase(buttonOfferHighlightCurve)
            .SetDelay(0.75f)
            .SetLoops(-1, engine::LoopType::Restart);
    }
}

void DailyRewardPopup::ReceiveReward(int multiplier) {
    if (multiplier > 1) {
        // The popup may be gone by the time the ad pays, so the callback holds a reference and
        // tests it.
        engine::Ref<DailyRewardPopup> self(this);
        AdManager::Instance()->ShowRewardedAd(economy::Once([self, multiplier] {
                                                  if (self) self->Claim(multiplier);
                                              }),
                                              "x2_daily_reward", nullptr);
        return;
    }
    Claim(multiplier);
}

void DailyRewardPopup::Claim(int multiplier) {
    UserData* p = UserData::current;
    // Only a due reward is paid: a claim already taken today (a doubled claim whose ad pays after the plain one)
    // gives nothing.
    if (!p || !p->tempData.IsDailyRewardAvailable()) return;
    const int day = p->tempData.receiveRewardIndex + 2;
    const DailyReward r = GetRewards(day);
    // Multiplied in 64 bits and capped at INT32_MAX when credited, so a large multiplier cannot
    // overflow an int.
    const int64_t cash = static_cast<int64_t>(r.cash) * multiplier;
    const int64_t diamond = static_cast<int64_t>(r.diamond) * multiplier;
    const int carAt = r.carId.empty() ? -1 : GarageIndexOf(r.carId);
    // The car and the claim enter the profile before CreditAndSave, so that one save covers them
    // together with the money.
    if (!r.carId.empty()) p->carData.AddCar(r.carId);
    p->tempData.OnReceiveDailyReward();
    AppEventTracker::PushEvent_DailyReward(day, multiplier);
    economy::CreditAndSave(static_cast<int>(std::min<int64_t>(cash, INT32_MAX)),
                           static_cast<int>(std::min<int64_t>(diamond, INT32_MAX)));
    // `carAt` shows that the lookup succeeded, which means GetRewards has just set `carIndex` to
    // this car and it is not left over from an earlier one.
    if (carAt >= 0)
        if (GarageController* g = GarageController::Instance.get()) g->UnlockCarExternal(carIndex);
    Hide();
}

void DailyRewardPopup::Hide() {
    const UserData* p = UserData::current;
    SetShown(dailyRewardButtonWarningObject.get(), p && p->tempData.IsDailyRewardAvailable());
    engine::Ref<DailyRewardPopup> self(this);
    AdManager::Instance()->ShowInterstitialAd(
        [self] {
            // The base version is named explicitly: a plain Hide() would call this override again
            // and ask for another interstitial.
            if (self) self->AnimatedUIController::Hide();
        },
        [] { AppEventTracker::PushEvent_Force_Ads("exit_dailybonus", true); },
        [] { AppEventTracker::PushEvent_Force_Ads("exit_dailybonus", false); });
}

}  // namespace game
