/*
 * Runs the win screen: it works out the level's reward, plays the staggered entry of its parts,
 * and pays the reward as the player leaves for home, a replay or the next level. Awake must come
 * first, because it records the resting positions that the entry animations return to and reads
 * the level from the profile. Show then starts the tweens and, after a fatality, the bonus count.
 * The exits share the leaving_ flag, so just one of them is carried out, and most of their work
 * waits in the callback of an interstitial ad.
 */
#include "game/frontend/track_complete_ui_controller.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/time/scheduler.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/ui_tweens.h"
#include "game/ads/ad_manager.h"
#include "game/frontend/loading_manager.h"
#include "game/frontend/unlock_ramp_mode_popup.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/constants.h"
#include "game/profile/serialize_event_handler.h"
#include "game/profile/user_data.h"
#include "game/profile/utility.h"
#include "game/services/app_event_tracker.h"
#include "game/services/remote_config_control.h"
#include "game/session/game_manager.h"

namespace game {

using engine::Ease;
using Button = Analytics::Feature_CLICK_BUTTON::BUTTON_NAME;

namespace {

void ShowLoading() { LoadingManager::Instance()->ShowLoading(); }

void Load(int buildIndex) { engine::Engine::Current().scenes().LoadSceneAsync(buildIndex); }

// The profile stores a level index from 0, while the events use numbers from 1. Without a profile
// the level counts as 1.
int Level(const UserData* p) { return p ? p->currentTrackSelected + 1 : 1; }

}  // namespace

void TrackCompleteUIController::Awake() {
    if (cashReward) cashRewardPosition = cashReward->anchoredPosition();
    if (diamondReward) diamondRewardPosition = diamondReward->anchoredPosition();
    if (background) blockerTargetColor = background->color;
    // The positions are recorded before an animation shifts them. If Show read them from the
    // transforms instead, a show during a running tween would take a displaced position as the
    // target.
    for (engine::RectTransform* rt :
         {imageRectTransform.get(), rewardRectTransform.get(), x3RectTransform.get(), sideRewardRectTransform.get(),
          homeRectTransform.get(), nextCharacterRectTransform.get(), retryRectTransform.get(),
          nextLevelRectTransform.get()})
        if (rt) rest_.push_back({rt, rt->anchoredPosition()});
    current = UserData::current;
    if (current) {
        const int level = current->currentTrackSelected + 1;
        // The preset rewardCash is a base that is added to, while rewardDiamond is replaced. With
        // a base of 0, Track index 4 (level 5) gives 2500 cash and 25 diamonds; VizuRivoz index 1
        // (level 2) gives 1000 + 2500 = 3500 cash and 10 + 25 = 35 diamonds.
        if (current->currentModeSelected == GameMode::VizuRivoz) {
            rewardCash = rewardCash + 500 * level + 2500;
            rewardDiamond = 5 * level + 25;
        } else {
            rewardCash = rewardCash + 500 * level;
            rewardDiamond = 5 * level;
        }
    }
    SetReward(rewardCash, rewardDiamond);
}

// Gives the position recorded in Awake, or the current one for a transform that was not recorded
// there.
engine::Vector2 TrackCompleteUIController::RestOf(engine::RectTransform* rt) const {
    for (const Rest& r : rest_)
        if (r.rt.get() == rt) return r.position;
    return rt->anchoredPosition();
}

// Fills in the labels only. Payments are made from the fields rewardCash and rewardDiamond, so a
// caller passing other amounts has to change those as well.
void TrackCompleteUIController::SetReward(int cash, int diamond) {
    // The button's active state also records whether the tripled reward can still be claimed, so
    // this call makes it claimable again.
    if (buttonX3Reward) buttonX3Reward->SetActive(true);
    if (textCashReward) textCashReward->text = Utility::Convert(cash);
    // Tripling as a double avoids int overflow for large amounts.
    if (textX3Reward) textX3Reward->text = Utility::Convert(static_cast<double>(cash) * 3);
    if (textDiamondReward) textDiamondReward->text = std::to_string(diamond);
    if (diamond > 0) {
        if (cashReward) cashReward->set_anchoredPosition(cashRewardPosition);
        if (diamondReward) diamondReward->gameObject()->SetActive(true);
    } else {
        // Without diamonds the cash item stands alone, so it moves to x = 0 and keeps its height.
        if (cashReward) cashReward->set_anchoredPosition({0, cashRewardPosition.y});
        if (diamondReward) diamondReward->gameObject()->SetActive(false);
    }
}

// Slides a part in from 150 units beside its resting place while it fades in; direction -1 starts
// on the left, +1 on the right. The delay is counted from 1.5 s after the show: the home button's
// 2.0 starts at 3.5 s and ends at 3.95 s.
void TrackCompleteUIController::Enter(engine::RectTransform* rt, engine::CanvasGroup* group, float delay,
                                      float direction) {
    if (group) {
        group->alpha = 0;
        engine::DOFade(group, 1.0f, 0.45f).SetEase(Ease::OutCubic).SetDelay(delay + 1.5f);
    }
    if (rt) {
        const engine::Vector2 rest = RestOf(rt);
        rt->set_anchoredPosition(rest + engine::Vector2(direction * 150.0f, 0));
        engine::DOAnchorPos(rt, rest, 0.45f).SetDelay(delay + 1.5f);
    }
}

void TrackCompleteUIController::Show() {
    BaseUIController::Show();  // the first show creates the screen (Awake)
    if (OnShowing) OnShowing();
    // The win (the next level opened when the car reached the platform) is kept at once.
    SerializeEventHandler::SaveProgress();

    UIManager* ui = UIManager::Instance.get();
    // The fatality text still being visible is the sign that a bonus is to be counted. Hiding it
    // afterwards stops a later show from counting for the same text.
    if (ui && ui->textFatality && ui->textFatality->gameObject()->activeSelf()) {
        if (goBonus) goBonus->SetActive(true);
        StartBonusCount();
        ui->textFatality->gameObject()->SetActive(false);
    }

    // The blocker stays active until afterX3 runs, once the x3 part has arrived.
    if (blocker) blocker->SetActive(true);
    // An earlier show may have left the endless rotation running, so it is stopped and the
    // transform reset before the new entry begins.
    if (x3RectTransform) {
        engine::Tween::Kill(x3RectTransform.get());
        x3RectTransform->set_localScale(engine::Vector3::one());
        x3RectTransform->set_localRotation(engine::Quaternion::identity());
    }

    if (background) {
        background->color = engine::Color::white();
        engine::DOColor(background.get(), blockerTargetColor, fadeInDuration);
    }

    // Fades a part in and raises it 50 units to its resting place, with separate delays for the
    // two. The returned tween is the movement; it is empty when there is no transform.
    auto block = [this](engine::RectTransform* rt, engine::CanvasGroup* group, float duration, float fadeDelay,
                        float moveDelay) -> engine::Tweener {
        if (group) {
            group->alpha = 0;
            engine::DOFade(group, 1.0f, duration).SetEase(Ease::OutCubic).SetDelay(fadeDelay);
        }
        if (!rt) return {};
        const engine::Vector2 rest = RestOf(rt);
        rt->set_anchoredPosition(rest - engine::Vector2(0, 50));
        return engine::DOAnchorPos(rt, rest, duration).SetDelay(moveDelay);
    };
    block(imageRectTransform.get(), imageCanvasGroup.get(), imageDuration, fadeInDuration, fadeInDuration);
    block(rewardRectTransform.get(), rewardCanvasGroup.get(), rewardDuration, 1.3f, 1.0f);
    engine::Tweener x3Move = block(x3RectTransform.get(), x3CanvasGroup.get(), x3Duration, 1.7f, 1.3f);
    // The tween's callback may run after the screen is destroyed, so it holds a Ref that can be
    // tested rather than a plain pointer.
    engine::Ref<TrackCompleteUIController> self = this;
    auto afterX3 = [self] {
        if (!self) return;
        if (engine::RectTransform* x3 = self->x3RectTransform.get()) {
            // The loop count of -1 repeats the rotation without end; Hide or the next Show has to
            // kill it.
            engine::DOLocalRotate(x3, {0, 0, 10}, self->x3HighlightDuration)
                .SetEase(self->x3HighlightCurve)
                .SetDelay(0.5f)
                .SetLoops(-1, engine::LoopType::Restart);
        }
        if (self->blocker) self->blocker->SetActive(false);
    };
    // With no x3 transform there is no movement to complete, so the follow-up runs directly;
    // otherwise the blocker would stay up for good.
    if (x3Move.IsActive())
        x3Move.OnComplete(afterX3);
    else
        afterX3();

    Enter(sideRewardRectTransform.get(), sideRewardCanvasGroup.get(), 0.5f, -1);
    Enter(homeRectTransform.get(), homeCanvasGroup.get(), 2.0f, +1);
    // Retry and next character share one time slot, as SetLastChance shows one and hides the
    // other. It has to be called before Show for the visible one to be animated.
    if (retryRectTransform && retryRectTransform->gameObject()->activeSelf())
        Enter(retryRectTransform.get(), retryCanvasGroup.get(), 2.25f, +1);
    if (nextCharacterRectTransform && nextCharacterRectTransform->gameObject()->activeSelf())
        Enter(nextCharacterRectTransform.get(), nextCharacterCanvasGroup.get(), 2.25f, +1);
    Enter(nextLevelRectTransform.get(), nextLevelCanvasGroup.get(), 2.5f, +1);
}

namespace {

// Counts up the bonus after a 2 s pause, one step every 0.05 s, then fades the number towards the
// bonus text. For 12 bonuses the count takes 0.6 s, and after another second bonusCash becomes
// 1200, about 3.6 s after the start.
engine::Routine BonusCount(TrackCompleteUIController* self) {
    engine::Text* count = self->textCountBonus.get();
    if (count) count->gameObject()->SetActive(false);
    co_await engine::WaitForSeconds(2.0f);
    const int n = GameManager::Instance ? GameManager::Instance->countBonus : 0;
    // The text is fetched again after each wait, since it may have been destroyed while the
    // routine was suspended.
    count = self->textCountBonus.get();
    if (count) {
        count->gameObject()->SetActive(true);
        engine::DOColor(count, engine::Color(0, 1, 0.6f, 1), 0.5f);
    }
    for (int k = 1; k <= n; ++k) {
        if (engine::Text* c = self->textCountBonus.get()) c->text = "x" + std::to_string(k);
        co_await engine::WaitForSeconds(0.05f);
    }
    co_await engine::WaitForSeconds(1.0f);
    count = self->textCountBonus.get();
    if (count && self->textBonus) {
        engine::DOLocalMove(count->transform(), self->textBonus->transform()->localPosition(), 0.5f);
        engine::DOColor(count, engine::Color(0, 1, 0.6f, 0), 0.7f);
    }
    self->bonusCash = n * 100;
    if (self->textBonus)
        engine::DOText(self->textBonus.get(), std::to_string(self->bonusCash), 0.5f, true,
                       engine::ScrambleMode::Numerals);
}

}  // namespace

void TrackCompleteUIController::StartBonusCount() { StartCoroutine(BonusCount(this)); }

// Kills the x3 rotation, which loops forever and would otherwise go on running on a hidden screen.
void TrackCompleteUIController::Hide() {
    BaseUIController::Hide();
    if (x3RectTransform) engine::Tween::Kill(x3RectTransform.get());
}

// The cash is added in the reward callback, so merely asking for the ad pays nothing.
void TrackCompleteUIController::GetFreeRewards() {
    AdManager::Instance()->ShowRewardedAd(
        [] {
            if (UserData::current) UserData::current->cash += Constants::CASH_REWARD_ADS;
        },
        "get_cash_win", nullptr);
}

void TrackCompleteUIController::X3RewardButtonClicked() {
    engine::Ref<TrackCompleteUIController> self = this;
    AdManager::Instance()->ShowRewardedAd(
        [self] {
            if (!self) return;
            if (self->buttonX3Reward) {
                // Checking and then hiding the button before paying means a second reward callback
                // finds it inactive and adds nothing.
                if (!self->buttonX3Reward->activeSelf()) return;  // the tripled reward was already paid
                self->buttonX3Reward->SetActive(false);
            }
            if (self->textCashReward && self->textX3Reward) self->textCashReward->text = self->textX3Reward->text;
            if (UserData* p = UserData::current) {
                // The factor of three covers the level's cash and the counted bonus; diamonds are
                // added at their single amount.
                p->cash += 3 * (self->rewardCash + self->bonusCash);
                p->diamond += self->rewardDiamond;
            }
        },
        "get_x3_win_reward", nullptr);
}

void TrackCompleteUIController::ShowLeavingInterstitial(const char* adPosition, std::function<void()> closed) {
    // The name is copied into a string because the callbacks may run long after this call, when
    // the caller's pointer need not be valid.
    const std::string position = adPosition;
    AdManager::Instance()->ShowInterstitialAd(
        std::move(closed), [position] { AppEventTracker::PushEvent_Force_Ads(position, true); },
        [position] { AppEventTracker::PushEvent_Force_Ads(position, false); });
}

// Common way out for Replay and BackHome. The flag is set before the ad is requested, so another
// tap while the ad is up cannot pay the reward again; nothing here clears it, as a scene load
// follows. In the callback, the replay hooks run first, then the reward is paid and saved, and
// last the scene is loaded.
void TrackCompleteUIController::LeaveTo(int buildIndex, const char* adPosition, bool replay) {
    if (leaving_) return;
    leaving_ = true;
    engine::Ref<TrackCompleteUIController> self = this;
    ShowLeavingInterstitial(adPosition, [self, buildIndex, replay] {
        if (!self) return;
        if (replay) {
            self->Hide();
            if (self->OnReplay) self->OnReplay();
        }
        if (UserData* p = UserData::current) {
            p->cash += self->rewardCash;
            p->diamond += self->rewardDiamond;
            SerializeEventHandler::SaveProgress();
        }
        ShowLoading();
        Load(buildIndex);
    });
}

void TrackCompleteUIController::Replay() {
    // LeaveTo makes the same check, but it is needed here as well so that an ignored tap sends no
    // click events.
    if (leaving_) return;
    LeaveTo(1, "win_replay", true);
    AppEventTracker::PushEvent_ClickButton(Level(UserData::current), Button::_replay_click);
    AppEventTracker::PushEvent_EntryClick("replay");
}

void TrackCompleteUIController::BackHome() {
    if (leaving_) return;
    LeaveTo(0, "win_back_home", false);
    AppEventTracker::PushEvent_ClickButton(Level(UserData::current), Button::_home_win_click);
    AppEventTracker::PushEvent_EntryClick("home_win");
}

void TrackCompleteUIController::NextLevel() {
    if (leaving_) return;
    UserData* p = UserData::current;
    if (!p) {
        engine::Log::Error("TrackCompleteUIController::NextLevel: no profile loaded");
        return;
    }
    leaving_ = true;
    LoadingManager::Instance()->checkpointIndex = -1;
    const int n = p->numTrackUnlocked;
    const int i = p->currentTrackSelected;
    // n counts the open Track levels and i is the index just played, so n == i + 2 means the win
    // was on the newest level but one. With n = 7, index 5 qualifies, while index 2 does not,
    // since 7 is not 4. The count must also exceed the remote threshold, stay below the last
    // level, and the VizuRivoz mode must still be closed.
    const bool unlockPath = n < Constants::MAX_LEVEL_TRACK && n == i + 2 &&
                            n > RemoteConfigControl::levelUnlock_vizuRivoz && p->numTrackVizuRivozUnlocked == 0;
    if (!unlockPath) {
        ShowLoading();
        engine::Ref<TrackCompleteUIController> self = this;
        ShowLeavingInterstitial("win_next_level", [self] {
            UserData* q = UserData::current;
            if (!q) return;
            q->currentTrackSelected += 1;
            // VizuRivoz has indices 0 to 3. After the last one the index becomes 4, and play goes
            // on in Track mode at index 5, which is level 6.
            if (q->currentModeSelected == GameMode::VizuRivoz && q->currentTrackSelected > 3) {
                q->currentTrackSelected = 5;
                q->currentModeSelected = GameMode::Track;
            }
            // Only the payment depends on the screen still existing. Saving and loading go ahead
            // without it, so the player is not left behind the loading panel.
            if (self) {
                q->cash += self->rewardCash;
                q->diamond += self->rewardDiamond;
            }
            SerializeEventHandler::SaveProgress();
            AppEventTracker::PushEvent_EntryClick("next_level");
            Load(1);
        });
    } else {
        // On this path no scene is loaded here: the reward is paid and saved at once, and the
        // popup's buttons choose where to go. The index is advanced first because the popup's
        // Close continues with the selected level, while PlayNow overrides it.
        p->currentTrackSelected += 1;
        p->cash += rewardCash + bonusCash;
        p->diamond += rewardDiamond;
        SerializeEventHandler::SaveProgress();
        Hide();
        AppEventTracker::PushEvent_EntryClick("next_level");
        AppEventTracker::PushEvent_ClickButton(p->currentTrackSelected + 1, Button::_next_level_click);
        UIManager* ui = UIManager::Instance.get();
        if (ui && ui->popupUnlockNewMode)
            ui->popupUnlockNewMode->Show();
        else
            engine::Log::Error("TrackCompleteUIController::NextLevel: no mode-unlock popup in this scene");
    }
    AppEventTracker::PushEvent_ClickButton(p->currentTrackSelected, Button::_next_level_click);
}

// Hides the screen and hands over to the callback. It pays no reward and leaves leaving_
// untouched, so the exits still work if the screen is shown again.
void TrackCompleteUIController::NextCharacter() {
    Hide();
    if (OnNextCharacter) OnNextCharacter();
}

void TrackCompleteUIController::SetLastChance(bool flag) {
    if (retryRectTransform) retryRectTransform->gameObject()->SetActive(flag);
    if (nextCharacterRectTransform) nextCharacterRectTransform->gameObject()->SetActive(!flag);
}

}  // namespace game
