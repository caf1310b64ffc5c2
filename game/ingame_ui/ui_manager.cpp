/*
 * Drives the HUD of a running level and the choices offered after a loss. Start prepares the
 * driving buttons and the next-checkpoint offer, Update keeps the repair button in step with the
 * car's damage, and the click handlers pass on to GameManager, an ad or a scene load. Handlers
 * that lead back into the game scene first leave their choice in LoadingManager (isIngame,
 * checkpointIndex, isUseNextCheckpoint), because the next scene's Start reads it from there. While
 * the lose popup is active, UpdateTextScore returns early, so the score stays as it was at the
 * loss.
 */
#include "game/ingame_ui/ui_manager.h"

#include <cmath>
#include <string>

#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_tweens.h"
#include "game/ads/ad_manager.h"
#include "game/frontend/loading_manager.h"
#include "game/frontend/track_complete_ui_controller.h"
#include "game/ingame_ui/hud_pop.h"
#include "game/ingame_ui/track_screens.h"
#include "game/profile/user_data.h"
#include "game/profile/utility.h"
#include "game/services/app_event_tracker.h"
#include "game/session/game_manager.h"
#include "game/session/track_controller.h"
#include "game/ui/attention_animation.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_dashboard.h"
#include "vehicle/vehicle_system.h"

namespace game {

engine::Ref<UIManager> UIManager::Instance;

// Defined with the level screens (the same notification sequence).
engine::Sequence PlayCheckPointNotification(engine::Sequence& previous, engine::CanvasGroup* group,
                                            const engine::Object* owner);

namespace {

using Button = Analytics::Feature_CLICK_BUTTON::BUTTON_NAME;

void LoadGameScene() { engine::Engine::Current().scenes().LoadSceneAsync(1); }

// Once a way to go on has asked for the next scene, the popup's other buttons do nothing: a second press in the
// frames before the load completes would otherwise skip two checkpoints or send the click events twice.
bool Leaving() { return engine::Engine::Current().scenes().hasPendingLoad(); }

// Lets the flows below switch optional scene references without testing each one; an unset
// reference is skipped.
void SetActive(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

}  // namespace

void UIManager::Awake() { Instance = this; }

void UIManager::Start() {
    // Repeats Awake's assignment, so this manager is the one found from here on even if another
    // one's Awake ran in between.
    Instance = this;
    // The driving buttons come in now; the intro's overlay, shown right after, hides them again for its flight.
    if (hudControls) hudControls->SetActive(true);
    if (buttonNextCheckpoint) {
        LoadingManager* loading = LoadingManager::Instance();
        // The level's checkpoint controller (searched, never created here).
        TrackController* track = engine::FindObjectOfType<TrackController>();
        // Without a track controller the count is 0, which also rules out the offer at the
        // starting index: -1 < -1 is false.
        const int checkpoints = track ? static_cast<int>(track->listCheckpoints.size()) : 0;
        // A checkpoint must still lie ahead. With 5 checkpoints the last index is 4, so index 3
        // gets the button (3 < 4) and index 4 does not. A scene entered through a next-checkpoint
        // skip gets none, so two skips in a row are not offered.
        const bool offer = loading->isIngame && !loading->isUseNextCheckpoint &&
                           loading->checkpointIndex < checkpoints - 1;
        buttonNextCheckpoint->SetActive(offer);
        // The first skip costs no ad: firstSkipCheckpoint stays 0 until OnClickNextCP uses it up.
        // Without a profile the ad marker shows, which matches that handler's choice of the ad
        // path.
        const bool free = UserData::current && UserData::current->firstSkipCheckpoint == 0;
        engine::Transform* t = buttonNextCheckpoint->transform();
        if (t->childCount() > 0) t->GetChild(0)->gameObject()->SetActive(free);
        if (t->childCount() > 1) t->GetChild(1)->gameObject()->SetActive(!free);
    }
    // The flag counts for one scene start. It is cleared after the offer above has read it, and
    // even when there is no button; left set, it would withhold the button at later starts as
    // well.
    LoadingManager::Instance()->isUseNextCheckpoint = false;
}

void UIManager::Update() {
    if (engine::Button* repair = repairButtonFace.get()) {
        const bool damaged = PlayerCarDamaged();
        if (repair->interactable != damaged) repair->interactable = damaged;
    }
}

// Update and OnClickRepairCar use this same test, so the look of the button and the guard on its
// click agree. Counted hits are enough: a car that reports itself whole still counts as damaged
// while countDamage is above 0.
bool UIManager::PlayerCarDamaged() {
    auto* vs = engine::VehicleSystem::Find();
    engine::CarController* car = vs ? vs->activePlayerCar() : nullptr;
    // Without a player car there is nothing to judge by: the repair stays on offer.
    return !car || car->countDamage > 0 || !car->IsWhole();
}

void UIManager::OnClickResetCar() {
    if (GameManager* gm = GameManager::Instance.get()) gm->ResetCar();
}

void UIManager::OnClickRestart() {
    if (GameManager* gm = GameManager::Instance.get()) gm->RestartScene();
}

// To be called after scoreDamage changes. Once the win or lose screen is up it returns at once, so
// a late hit alters neither the display nor the result.
void UIManager::UpdateTextScore() {
    if (GameManager::Instance && GameManager::Instance->isShowWin) return;
    if (IsLoseShowing()) return;
    if (textScore)
        engine::DOText(textScore.get(), FormatGrouped(scoreDamage), 0.5f, true, engine::ScrambleMode::Numerals);
    // Each scoring hit shows what it added as it lands, while the total above counts up to it.
    if (engine::Text* pop = textScorePop.get(); pop && scoreDamage > shownScore_) {
        // With 12000 shown last and a score of 22400 now, the pop reads "+10,400".
        pop->text = "+" + FormatGrouped(scoreDamage - shownScore_);
        // A hidden pop is switched on; one still showing from the previous hit is already active,
        // so it has to be played again explicitly.
        if (!pop->gameObject()->activeSelf())
            pop->gameObject()->SetActive(true);
        else if (auto* hp = pop->GetComponent<HudPop>())
            hp->Play();
    }
    // Updated even without a pop, and also when the score went down, so the next difference is
    // counted from the latest score.
    shownScore_ = scoreDamage;
    // The bar aims at the score's share of the requirement: 5000 of 20000 gives 0.25. The shares
    // are then held within the slider's own range.
    if (engine::Slider* slider = sliderScoreVizuRivoz.get()) {
        // Division by a zero requirement gives infinity (or NaN for 0 / 0): the bar is then full (or empty),
        // as the slider's own clamping would show it.
        float target = static_cast<float>(scoreDamage) / static_cast<float>(scoreVizuRivozRequire);
        // NaN fails every comparison, so the two limits below would let it through; it has to be
        // replaced before them.
        if (std::isnan(target)) target = slider->minValue();
        if (target > slider->maxValue()) target = slider->maxValue();
        if (target < slider->minValue()) target = slider->minValue();
        // Ends the tween of the previous hit, found through the SetTarget below. Otherwise two
        // tweens would pull the same slider towards different values.
        engine::Tween::Kill(slider);
        // The tween runs on after this method returns, so it holds a Ref and tests it at each step
        // instead of keeping the raw pointer.
        engine::Ref<engine::Slider> s = slider;
        engine::Tween::To([s] { return s ? s->value() : 0.0f; },
                          [s](float v) {
                              if (s) s->set_value(v);
                          },
                          target, 0.5f)
            .SetTarget(slider)
            .SetLink(slider);
    }
    // Compares the integer scores and not the bar, so the win does not wait for the half-second
    // animation.
    if (scoreDamage >= scoreVizuRivozRequire && GameManager::Instance) GameManager::Instance->isVizuRivozWin = true;
}

bool UIManager::IsLoseShowing() const {
    return popupLose && popupLose->gameObject()->activeSelf();
}

void UIManager::ClearRepairPrompts() {
    SetActive(notiRepair, false);
    SetActive(tutRepair, false);
    // The hint and the badge above are hidden even when the scene has no repair button.
    if (!buttonRepair) return;
    // Stopped before the colours are set, so that white replaces whatever tint the animation left
    // and is not written over by it.
    if (auto* anim = buttonRepair->GetComponent<AttentionAnimation>()) anim->Stop();
    if (auto* img = buttonRepair->GetComponent<engine::Image>()) img->color = engine::Color::white();
    engine::Transform* t = buttonRepair->transform();
    if (t->childCount() > 0)
        if (auto* img = t->GetChild(0)->gameObject()->GetComponent<engine::Image>())
            img->color = engine::Color::white();
}

void UIManager::StartRepairAttention() {
    if (!buttonRepair) return;
    if (auto* anim = buttonRepair->GetComponent<AttentionAnimation>()) anim->Play();
}

void UIManager::ShowPopupLose(const std::string& loseTitle) {
    // The first loss counts: a second cause arriving while the popup is up cannot replace its
    // title.
    if (IsLoseShowing()) return;
    if (auto* vs = engine::VehicleSystem::Find())
        if (engine::CarDashboard* dash = vs->playerDashboard())
            if (dash->speedReadout) dash->speedReadout->SetActive(false);
    ClearRepairPrompts();
    SetActive(uiWarningExplosion, false);
    // The prompts and the warning are already cleared here, so a scene without the popup still
    // gets that cleanup, and the log tells why no screen appeared.
    if (!popupLose) {
        engine::Log::Error("UIManager: no lose popup set; cannot show \"{}\"", loseTitle);
        return;
    }
    popupLose->Show();
    if (textLoseTitle) engine::DOText(textLoseTitle.get(), loseTitle, 1.0f, true, engine::ScrambleMode::None);
}

void UIManager::ShowCheckPointNotification() {
    PlayCheckPointNotification(showCheckPointTween, checkPointCanvasGroup.get(), this);
}

void UIManager::OnClickRepairCar() {
    // Nothing to repair: no ad for an undamaged car.
    if (!PlayerCarDamaged()) return;
    // The ad's callback comes later, when this scene may be gone, so it captures a Ref and tests
    // it before touching the manager.
    engine::Ref<UIManager> self = this;
    AdManager::Instance()->ShowRewardedAd(
        [self] {
            if (!self) return;
            auto* vs = engine::VehicleSystem::Find();
            // Looked up again, because the active car may have changed or gone while the ad was
            // running.
            engine::CarController* car = vs ? vs->activePlayerCar() : nullptr;
            if (car) car->Repair();
            self->ClearRepairPrompts();
            SetActive(self->uiWarningExplosion, false);
            if (GameManager* gm = GameManager::Instance.get()) {
                SetActive(gm->fxSmoke1, false);
                SetActive(gm->fxSmoke2, false);
            }
            // Unless the count returns to 0, PlayerCarDamaged goes on reporting damage and the
            // repair button stays enabled.
            if (car) car->countDamage = 0;
        },
        "repair_car", nullptr);
}

void UIManager::OnClickNextCP() {
    if (Leaving()) return;
    // The free path and the ad path share this step, so both leave the same state behind. Index 2
    // becomes 3, and isUseNextCheckpoint makes the next Start withhold the button once.
    auto skip = [] {
        LoadingManager* loading = LoadingManager::Instance();
        loading->isIngame = true;
        loading->checkpointIndex += 1;
        loading->isUseNextCheckpoint = true;
        LoadGameScene();
    };
    UserData* profile = UserData::current;
    // The free skip is marked as used before the load starts; later skips, and skips without a
    // profile, go through the ad.
    if (profile && profile->firstSkipCheckpoint == 0) {
        profile->firstSkipCheckpoint = 1;
        skip();
        return;
    }
    AdManager::Instance()->ShowRewardedAd(skip, "next_checkpoint", nullptr);
}

void UIManager::OnClickRetry() {
    if (Leaving()) return;
    AdManager::Instance()->ShowInterstitialAd(
        [] {
            // checkpointIndex is left alone, so the retry goes on from the checkpoint already
            // recorded.
            LoadingManager::Instance()->isIngame = true;
            LoadGameScene();
        },
        [] { AppEventTracker::PushEvent_Force_Ads("lose_retry", true); },
        [] { AppEventTracker::PushEvent_Force_Ads("lose_retry", false); });
    // Track indexes start at 0 and are reported from 1: index 4 is sent as level 5. Without a
    // profile, level 1 is sent.
    const int level = UserData::current ? UserData::current->currentTrackSelected + 1 : 1;
    AppEventTracker::PushEvent_ClickButton(level, Button::_retry_click);
    AppEventTracker::PushEvent_EntryClick("retry");
}

void UIManager::OnBackHome() {
    if (Leaving()) return;
    AdManager::Instance()->ShowInterstitialAd([] { engine::Engine::Current().scenes().LoadSceneAsync(0); },
                                              [] { AppEventTracker::PushEvent_Force_Ads("lose_back_home", true); },
                                              [] { AppEventTracker::PushEvent_Force_Ads("lose_back_home", false); });
    const int level = UserData::current ? UserData::current->currentTrackSelected + 1 : 1;
    AppEventTracker::PushEvent_ClickButton(level, Button::_home_lose_click);
    AppEventTracker::PushEvent_EntryClick("home_lose");
}

// The skipped-to level starts from its beginning with the full intro, so the checkpoint record goes back to the
// start too: left at the old level's checkpoint, the new level would hide its own checkpoints up to that index.
void UIManager::OnSkipLevel() {
    if (Leaving()) return;
    AdManager::Instance()->ShowRewardedAd(
        [] {
            UserData* p = UserData::current;
            if (!p) return;
            const int next = p->currentTrackSelected + 1;
            p->currentTrackSelected = next;
            if (p->currentModeSelected == GameMode::VizuRivoz) {
                if (next < 4) {
                    engine::Debug::Log("{} {}", next, p->numTrackVizuRivozUnlocked);
                    // The unlock count is one above the highest open index, so next equals it only
                    // when the skipped level was the last open one. With 2 unlocked, skipping
                    // index 1 gives next 2 and raises the count to 3, while skipping index 0 gives
                    // next 1 and unlocks nothing.
                    if (next == p->numTrackVizuRivozUnlocked && p->numTrackVizuRivozUnlocked <= 3) {
                        p->numTrackVizuRivozUnlocked = next + 1;
                        engine::Debug::Log("up {}", p->numTrackVizuRivozUnlocked);
                        AppEventTracker::PushEventProperty_Level(p->numTrackVizuRivozUnlocked, "VizuRivoz");
                    }
                } else {
                    p->currentModeSelected = GameMode::Track;
                }
            }
            if (p->currentModeSelected == GameMode::Track) {
                // The bound keeps the count at 20 or below: with 19 unlocked, skipping index 18
                // gives next 19 and raises it to 20, after which it no longer grows here.
                if (next == p->numTrackUnlocked && p->numTrackUnlocked <= 19) {
                    p->numTrackUnlocked = next + 1;
                    AppEventTracker::PushEventProperty_Level(p->numTrackUnlocked, "Track");
                }
            }
            LoadingManager* loading = LoadingManager::Instance();
            loading->checkpointIndex = -1;
            loading->isUseNextCheckpoint = false;
            LoadGameScene();
        },
        "skip_level", nullptr);
}

}  // namespace game
