/*
 * Runs the home scene: shows balances and level lists, plays the loading sequence with its
 * start-up ad, and moves the player between home, lists and garage. Start fills the texts and
 * lists and launches the sequence, which ends by setting loadingDone, the flag HomeBackKey waits
 * for, and perhaps opening the daily reward. Choosing a level stores it in the profile and opens
 * the garage; play then stores the car and loads the game scene. LoadingManager's isInGarageHome
 * records how the garage was entered and so where leaving it leads.
 */
#include "game/frontend/main_menu_manager.h"
#include "game/records/level_records.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <fmt/format.h>

#include "engine/app/application.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/ui_tweens.h"
#include "game/ads/ad_manager.h"
#include "game/economy/daily_reward_popup.h"
#include "game/frontend/loading_manager.h"
#include "game/garage/garage_camera_controller.h"
#include "game/garage/garage_controller.h"
#include "game/ingame_ui/pause_key.h"
#include "engine/input/input.h"
#include "game/profile/date_text.h"
#include "game/profile/user_data.h"
#include "game/profile/utility.h"
#include "game/services/app_event_tracker.h"
#include "game/services/remote_config_control.h"

namespace game {

namespace {

constexpr int kGameSceneIndex = 1;
constexpr int kCashRewardAds = 2000;
constexpr int kDiamondRewardAds = 40;

UserData* Profile() { return UserData::current; }

// Scene links may be unset, so a null object is skipped and callers can pass them unchecked.
void SetShown(engine::GameObject* go, bool on) {
    if (go) go->SetActive(on);
}

engine::CanvasGroup* GroupOf(engine::GameObject* go) {
    return go ? go->GetComponent<engine::CanvasGroup>() : nullptr;
}

}  // namespace

// ---- ModeUIFrame --------------------------------------------------------------------------------------------

void ModeUIFrame::TakeColor() {
    // The colour is read once, before the first tint. Read again after Lock, the darkened colour
    // would pass for the original, and each further Lock would darken the image more.
    if (colorTaken_) return;
    if (mainImage) imageColor_ = mainImage->color;
    colorTaken_ = true;
}

void ModeUIFrame::Lock(int levelToUnlock) {
    TakeColor();
    SetShown(lockObject.get(), true);
    SetShown(progressObject.get(), false);
    // The tint multiplies the saved colour channel by channel and keeps its alpha: red 0.8 under a
    // tint of 0.5 becomes 0.4.
    if (mainImage)
        mainImage->color = engine::Color(imageColor_.r * lockedTint.r, imageColor_.g * lockedTint.g,
                                         imageColor_.b * lockedTint.b, imageColor_.a);
    if (textLevelUnlock) textLevelUnlock->text = std::to_string(levelToUnlock);
    // A locked frame lets taps pass through; Unlock makes it tappable again.
    if (canvasGroup) canvasGroup->blocksRaycasts = false;
}

void ModeUIFrame::Unlock() {
    TakeColor();
    SetShown(lockObject.get(), false);
    SetShown(progressObject.get(), true);
    if (mainImage) mainImage->color = imageColor_;
    if (canvasGroup) canvasGroup->blocksRaycasts = true;
}

void ModeUIFrame::SetData(int completedLevel, int totalLevel) {
    // Progress beyond the end of the list shows as complete: 35 of 30 reads 30/30 with a full bar.
    const int c = std::min(completedLevel, totalLevel);
    if (textProgress) textProgress->text = std::to_string(c) + "/" + std::to_string(totalLevel);
    // A total of zero would divide by zero, so the bar then keeps its fill.
    if (imageProgress && totalLevel > 0)
        imageProgress->set_fillAmount(static_cast<float>(c) / static_cast<float>(totalLevel));
}

void ModeUIFrame::SetHighestHighRecord(float height) {
    // The cast drops the fraction, so 12.9 reads 12m.
    if (textHeight) textHeight->text = std::to_string(static_cast<int>(height)) + "m";
}

// ---- MainMenuManager ------------------------------------------------------------------------------------------

std::string MainMenuManager::ProgressText(int numTrackUnlocked, int total) {
    // The first track counts as unlocked even when the profile says 0: of 30 tracks, 0 reads 1/30
    // and 45 reads 30/30. std::clamp needs total to be at least 1.
    return std::to_string(std::clamp(numTrackUnlocked, 1, total)) + "/" + std::to_string(total);
}

void MainMenuManager::Awake() { Instance = this; }

void MainMenuManager::OnDestroy() {
    // Another menu may already have registered itself by the time this one is destroyed, so only
    // the current holder clears the pointer.
    if (Instance.get() == this) Instance = nullptr;
}

void MainMenuManager::Start() {
    Instance = this;
    // The profile is dereferenced on the next line and by the list builders, so it is loaded
    // before anything else if absent.
    if (!UserData::current) UserData::Load(false);
    UserData& p = *Profile();
    StartCoroutine(LoadingSequence());

    if (cameraController) {
        cameraWorldPos = cameraController->transform()->position();
        // Duration 0 puts the garage camera straight at its start pose while it is about to be
        // hidden. CameraPose later switches it on and moves it from there.
        cameraController->SetTransform(startCameraLocalPos, startCameraRotation.x, startCameraRotation.y, 0);
        cameraController->gameObject()->SetActive(false);
    }
    if (!loadRemoteConfigCachedData) {
        RemoteConfigControl::LoadCachedData();
        loadRemoteConfigCachedData = true;
    }
    if (bgMusic) bgMusic->volume = p.musicVolume;
    SetCashUI();
    SetDiamondUI();
    SetTrackUI();
    SetTrackVizuRivozUI();
    if (textTrackUnlocked) textTrackUnlocked->text = ProgressText(p.numTrackUnlocked, trackList.count);
    if (textVersion) textVersion->text = "Version " + engine::Application::version();
    if (goCarHome && goRoad1) {
        // The end point lies backdropCarTravel beyond the road's own x. Each endless loop starts
        // again from where the car stood, at constant speed, so the car keeps driving the same
        // way.
        const float x = goRoad1->transform()->localPosition().x + backdropCarTravel;
        engine::DOLocalMoveX(goCarHome->transform(), x, backdropCarLoop)
            .SetEase(engine::Ease::Linear)
            .SetLoops(-1, engine::LoopType::Restart);
    }
    LoadingManager* lm = LoadingManager::Instance();
    // Clears what the last run left in the manager, which outlives scene loads; otherwise an old
    // checkpoint would still be recorded when the next run starts.
    lm->checkpointIndex = -1;
    lm->isPlayOver = false;
}

engine::Routine MainMenuManager::LoadingSequence() {
    LoadingManager* lm = LoadingManager::Instance();
    engine::Ref<engine::Image> title = lm ? lm->imageTitle : engine::Ref<engine::Image>();
    // A title that already has some fill is not animated again.
    if (title && title->fillAmount() <= 0.0f)
        engine::DOFillAmount(title.get(), 1.0f, titleFill).SetDelay(titleDelay);
    co_await engine::WaitForSeconds(loadingWait);

    bool adDone = false;
    bool* done = &adDone;  // the routine's frame outlives the wait below (it is dropped with this component)
    engine::Ref<MainMenuManager> self(this);
    // The action writes through a pointer into this routine's frame, so it tests self first: with
    // the menu gone the frame is gone too. The loop below checks the flag once a frame, which
    // keeps the loading panel up until the ad reports back.
    AdManager::Instance()->ShowAdUnit_StartAds(
        [self, done] {
            if (self) *done = true;
        },
        "show_open_ads_loading");
    while (!adDone) co_await engine::NextFrame();

    if (LoadingManager* l = LoadingManager::Instance()) l->FadeOut();
    AdManager::Instance()->SetBannerVisibility(true);
    // Matches the 0.5 s of FadeOut, so loadingDone turns true, and the back key starts to work,
    // only when the panel has faded.
    co_await engine::WaitForSeconds(0.5f);
    loadingDone = true;
    if (bgMusic) bgMusic->Play();

    UserData* p = Profile();
    if (!p) co_return;
    const bool available = p->tempData.IsDailyRewardAvailable();
    bool openDaily = false;
    // Until playSceneLoaded is set, the popup also needs a session above 1, so a first session
    // does not begin with it. Afterwards an available reward is enough. An index above 5 keeps the
    // popup from opening by itself in both cases, while the warning mark follows availability
    // alone.
    if (playSceneLoaded) {
        openDaily = available && p->tempData.receiveRewardIndex <= 5;
    } else {
        openDaily = available && p->session > 1 && p->tempData.receiveRewardIndex <= 5;
        // The flag is stored with the profile's data and set before the event is sent, so building
        // the home scene again does not repeat the event.
        if (p->session == 1 && !p->tempData.logEvent_FirstSessionLoadingCompleted) {
            p->tempData.logEvent_FirstSessionLoadingCompleted = true;
            AppEventTracker::PushEventProperty_Level(1, "Track");
        }
        playSceneLoaded = true;
    }
    if (popupDailyReward) {
        if (openDaily) popupDailyReward->Show();
        if (popupDailyReward->dailyRewardButtonWarningObject)
            popupDailyReward->dailyRewardButtonWarningObject->SetActive(available);
    }
}

// Also reached through Instance after a payment, so a missing text or profile simply leaves the
// display as it is.
void MainMenuManager::SetCashUI() {
    if (textCash && Profile()) textCash->text = Utility::Convert(Profile()->cash);
}

void MainMenuManager::SetDiamondUI() {
    if (textDiamond && Profile()) textDiamond->text = Utility::Convert(Profile()->diamond);
}

// Makes one item per level under `parent` and collects them in `out`. Levels with an index below
// `unlocked` are open: with 3 unlocked, indices 0 to 2 are tappable and in full colour, and the
// rest are dimmed and show the lock. Without a template or a parent, `out` ends up empty.
void MainMenuManager::BuildList(const LevelListConfig& cfg, GameMode mode, engine::RectTransform* parent,
                                const std::vector<std::shared_ptr<engine::Sprite>>& sprites, int unlocked,
                                std::vector<engine::Ref<TrackUIController>>& out) {
    out.clear();
    if (!trackItemTemplate || !parent) return;
    for (int i = 0; i < cfg.count; ++i) {
        TrackUIController* item = trackItemTemplate(parent);
        // A skipped item makes `out` shorter than the level count, so a position in `out` is not a
        // reliable level index. The click action below carries `i` itself.
        if (!item) continue;
        if (item->textTrack) item->textTrack->text = "TRACK " + std::to_string(i + 1);
        engine::Ref<MainMenuManager> self(this);
        if (item->buttonSelect) item->buttonSelect->onClick.AddListener([self, mode, i] {
            if (self) self->OnClickSelectTrack(mode, i);
        });
        const bool open = i < unlocked;
        if (item->imageScreenshot) {
            // A level without a picture keeps whatever the template's image shows.
            if (static_cast<size_t>(i) < sprites.size() && sprites[static_cast<size_t>(i)])
                item->imageScreenshot->sprite = sprites[static_cast<size_t>(i)];
            item->imageScreenshot->color = open ? engine::Color(1, 1, 1, 1) : engine::Color(0.2f, 0.2f, 0.2f, 1);
        }
        if (item->buttonSelect) item->buttonSelect->interactable = open;
        SetShown(item->goLock.get(), !open);
        // Rewards grow by a fixed step from the first level: base 500 and step 100 give index 4 a
        // reward of 900.
        item->rewardCash = cfg.cashBase + cfg.cashStep * i;
        item->rewardDiamond = cfg.diamondBase + cfg.diamondStep * i;
        if (item->textRewardCash) item->textRewardCash->text = std::to_string(item->rewardCash);
        if (item->textRewardDiamond) item->textRewardDiamond->text = std::to_string(item->rewardDiamond);
        if (item->textRecord) {
            item->textRecord->text = LevelRecordText(mode, i);
            // An empty record hides the text's parent object, so whatever surrounds the text
            // disappears with it.
            SetShown(item->textRecord->transform()->parent()->gameObject(), !item->textRecord->text.empty());
        }
        out.emplace_back(item);
    }
}

void MainMenuManager::SetTrackUI() {
    BuildList(trackList, GameMode::Track, tfTrackUI.get(), arSpriteTrackUI, Profile()->numTrackUnlocked, trackItems);
}

void MainMenuManager::SetTrackVizuRivozUI() {
    BuildList(vizuRivozList, GameMode::VizuRivoz, tfTrackVizuRivozUI.get(), arSpriteTrackVizuRivozUI,
              Profile()->numTrackVizuRivozUnlocked, vizuRivozItems);
}

void MainMenuManager::UnlockAllTrack() {
    // Only the profile's counts change here; items already built keep their locks until BuildList
    // runs again.
    Profile()->numTrackUnlocked = trackList.count;
    Profile()->numTrackVizuRivozUnlocked = vizuRivozList.count;
}

void MainMenuManager::OnClickPlay() {
    engine::Log::Info("show track");
    SetShown(popupListLevel.get(), true);
    ShowMode(false);
}

// With isBack the player returns from a level list and the panel is already visible, so its alpha
// starts at 1; on opening it fades in from 0. The mode frames play their entry either way, and the
// second mode's lock is evaluated anew on each call.
void MainMenuManager::ShowMode(bool isBack) {
    SetShown(goTrack.get(), true);
    if (engine::CanvasGroup* g = GroupOf(goTrack.get())) {
        engine::Tween::Kill(g);
        g->alpha = isBack ? 1.0f : 0.0f;
        engine::DOFade(g, 1.0f, 0.5f).SetTarget(g);
    }
    SetShown(goScrollMode.get(), true);
    for (size_t k = 0; k < frameModes.size(); ++k) {
        ModeUIFrame* f = frameModes[k].get();
        if (!f) continue;
        // The frames follow each other by 0.05 s: the first starts at 0.45 s, the second at 0.5 s.
        const float t = 0.4f + 0.05f * static_cast<float>(k + 1);
        if (f->canvasGroup) {
            f->canvasGroup->alpha = 0;
            engine::DOFade(f->canvasGroup.get(), 1.0f, 0.5f).SetDelay(t);
        }
        engine::Transform* tr = f->transform();
        tr->set_localScale({1.05f, 1.05f, 1.05f});
        engine::DOScale(tr, 1.0f, 0.5f).SetDelay(t).SetEase(engine::Ease::OutBack);
        if (f->rectTransform) {
            engine::RectTransform* rt = f->rectTransform.get();
            const engine::Vector2 rest = rt->anchoredPosition();
            rt->set_anchoredPosition(rest + engine::Vector2(15, 60));
            engine::DOAnchorPos(rt, rest, 0.5f).SetDelay(t).SetEase(engine::Ease::OutBack);
        }
    }
    const UserData& p = *Profile();
    if (!frameModes.empty() && frameModes[0]) frameModes[0]->SetData(p.numTrackUnlocked, trackList.count);
    if (frameModes.size() > 1 && frameModes[1]) {
        // The comparison is strict: with an unlock level of 5, the mode is still locked at 5
        // unlocked tracks and opens at 6.
        if (RemoteConfigControl::levelUnlock_vizuRivoz < p.numTrackUnlocked) {
            frameModes[1]->Unlock();
            frameModes[1]->SetData(p.numTrackVizuRivozUnlocked, vizuRivozList.count);
        } else {
            frameModes[1]->Lock(RemoteConfigControl::levelUnlock_vizuRivoz);
        }
    }
}

// Fades and shrinks each item into place at base + step * (k + 1) seconds. With base 0.2 and step
// 0.02 the tenth item starts at 0.4 s. Only alpha and scale are animated, so the list's scroll
// position is left to the caller.
void MainMenuManager::AnimateEntry(const std::vector<engine::Ref<TrackUIController>>& items, float base,
                                   float step) {
    for (size_t k = 0; k < items.size(); ++k) {
        TrackUIController* item = items[k].get();
        if (!item) continue;
        const float t = base + step * static_cast<float>(k + 1);
        if (item->canvasGroup) {
            item->canvasGroup->alpha = 0;
            engine::DOFade(item->canvasGroup.get(), 1.0f, 0.5f).SetDelay(t);
        }
        item->transform()->set_localScale({1.05f, 1.05f, 1.05f});
        engine::DOScale(item->transform(), 1.0f, 0.5f).SetDelay(t).SetEase(engine::Ease::OutBack);
    }
}

void MainMenuManager::OnClickTrackMode() {
    SetShown(goScrollMode.get(), false);
    SetShown(goScrollTrack.get(), true);
    AnimateEntry(trackItems, 0.2f, 0.02f);
    // Scrolls by one step for each unlocked track after the first: with 1 unlocked only the offset
    // applies, with 4 it is three steps plus the offset.
    if (tfTrackUI)
        tfTrackUI->set_anchoredPosition(
            {static_cast<float>(Profile()->numTrackUnlocked - 1) * trackScrollStep + trackScrollOffset, 0});
}

void MainMenuManager::OnClickFallMode() {
    SetShown(goScrollMode.get(), false);
    SetShown(goScrollVizuRivoz.get(), true);
    AnimateEntry(vizuRivozItems, 0.4f, 0.05f);
}

void MainMenuManager::CameraPose(bool garagePose, float duration) {
    if (!cameraController) return;
    // Start and ShowHomePanel leave this object inactive, so it is switched on before the move.
    cameraController->gameObject()->SetActive(true);
    const engine::Vector2 rot = garagePose ? garageCameraRotation : startCameraRotation;
    cameraController->SetTransform(garagePose ? garageCameraLocalPos : startCameraLocalPos, rot.x, rot.y, duration);
}

// Stores the chosen level and mode in the profile, then opens the garage so a car can be picked
// before play. The ready button is hidden on this route, and isInGarageHome = false makes
// OnClickShowHome lead back to the level lists.
void MainMenuManager::OnClickSelectTrack(GameMode gameMode, int id) {
    currentTrackSelected = id;
    Profile()->currentTrackSelected = id;
    Profile()->currentModeSelected = gameMode;
    SetShown(popupHome.get(), false);
    SetShown(popupListLevel.get(), false);
    SetShown(popupGarage.get(), true);
    SetShown(cameraHome.get(), false);
    CameraPose(true, 1.0f);
    if (garage && garage->buttonReady) garage->buttonReady->gameObject()->SetActive(false);
    LoadingManager::Instance()->isInGarageHome = false;
}

// Opens the same garage without choosing a level. The ready button is shown, and isInGarageHome =
// true makes leaving it go through an interstitial to the home panel.
void MainMenuManager::OnClickGarage() {
    SetShown(popupGarage.get(), true);
    SetShown(popupHome.get(), false);
    CameraPose(true, 1.0f);
    SetShown(cameraHome.get(), false);
    if (garage && garage->buttonReady) garage->buttonReady->gameObject()->SetActive(true);
    LoadingManager::Instance()->isInGarageHome = true;
}

void MainMenuManager::OnClickPlayGame() {
    if (garage) Profile()->currentCarSelected = garage->selectedIndex();
    LoadingManager::Instance()->FadeIn();
    if (AdManager::IsInstanceExisting()) AdManager::Instance()->SetBannerVisibility(false);
    // The delay equals the 0.5 s of FadeIn, so the scene changes once the loading panel is opaque.
    Delay(0.5f, [] { engine::Engine::Current().scenes().LoadScene(kGameSceneIndex); });
}

// Keeps the selected car, then leaves by the same route as the garage's way back, ad included when
// the garage was opened from home.
void MainMenuManager::OnClickReady() {
    if (garage) Profile()->currentCarSelected = garage->selectedIndex();
    OnClickShowHome();
}

// Panel and camera change together: the garage camera goes off as the home camera comes on.
void MainMenuManager::ShowHomePanel() {
    SetShown(popupGarage.get(), false);
    SetShown(popupHome.get(), true);
    if (cameraController) cameraController->gameObject()->SetActive(false);
    SetShown(cameraHome.get(), true);
}

void MainMenuManager::OnClickShowHome() {
    if (LoadingManager::Instance()->isInGarageHome) {
        engine::Ref<MainMenuManager> self(this);
        // The panels change in the action given to the ad call, which may run after this menu is
        // destroyed; hence the weak check on self.
        AdManager::Instance()->ShowInterstitialAd(
            [self] {
                if (!self) return;
                if (self->cameraController) {
                    GarageCameraController* c = self->cameraController.get();
                    const engine::Vector2 r = c->GetCameraPitchYawRotation();
                    // The half-second move needs both a distance above 0.1 and summed angle
                    // differences above 0.1: pitch off by 0.06 and yaw by 0.07 count as turned. If
                    // either is smaller, the pose is set at once.
                    const bool far = (c->GetCameraLocalPos() - self->startCameraLocalPos).magnitude() > 0.1f &&
                                     std::abs(r.x - self->startCameraRotation.x) +
                                             std::abs(r.y - self->startCameraRotation.y) >
                                         0.1f;
                    c->SetTransform(self->startCameraLocalPos, self->startCameraRotation.x,
                                    self->startCameraRotation.y, far ? 0.5f : 0.0f);
                }
                self->ShowHomePanel();
            },
            [] { AppEventTracker::PushEvent_Force_Ads("back_home", true); },
            [] { AppEventTracker::PushEvent_Force_Ads("back_home", false); });
        return;
    }
    SetShown(popupGarage.get(), false);
    SetShown(popupListLevel.get(), true);
    // Choosing a level closed the surrounding popup but left its list active in itself, so
    // activeSelf still tells which list the player came from. Calling that list's opener replays
    // its entry and, for tracks, restores the scroll position.
    if (goScrollVizuRivoz && goScrollVizuRivoz->activeSelf()) OnClickFallMode();
    if (goScrollTrack && goScrollTrack->activeSelf()) OnClickTrackMode();
}

// Steps back one level at a time: from an open level list to the mode choice, and from the mode
// choice to the home panel.
void MainMenuManager::OnClickBack() {
    const bool listOpen = (goScrollTrack && goScrollTrack->activeSelf()) ||
                          (goScrollVizuRivoz && goScrollVizuRivoz->activeSelf());
    if (listOpen) {
        SetShown(goScrollTrack.get(), false);
        SetShown(goScrollVizuRivoz.get(), false);
        ShowMode(true);
        return;
    }
    if (engine::CanvasGroup* g = GroupOf(goTrack.get())) {
        // A fade-in from ShowMode may still be running on this group and would work against the
        // fade-out.
        engine::Tween::Kill(g);
        engine::Ref<engine::GameObject> track = goTrack;
        engine::Ref<engine::GameObject> list = popupListLevel;
        // The objects are switched off only when the fade ends, since hiding them now would cut it
        // short. The action holds its own references and checks them, as the scene may have
        // changed by then.
        engine::DOFade(g, 0.0f, 0.3f).SetTarget(g).OnComplete([track, list] {
            if (track) track->SetActive(false);
            if (list) list->SetActive(false);
        });
    } else {
        SetShown(goTrack.get(), false);
        SetShown(popupListLevel.get(), false);
    }
    // Does not wait for the fade, so the home panel is already there while the lists disappear.
    ShowHomePanel();
}

void MainMenuManager::OnClickGetCash() {
    engine::Ref<MainMenuManager> self(this);
    AdManager::Instance()->ShowRewardedAd(
        [self] {
            if (UserData* p = Profile()) p->cash += kCashRewardAds;
            if (self) self->SetCashUI();
        },
        "get_cash", nullptr);
}

void MainMenuManager::OnClickGetDiamond() {
    engine::Ref<MainMenuManager> self(this);
    AdManager::Instance()->ShowRewardedAd(
        [self] {
            if (UserData* p = Profile()) p->diamond += kDiamondRewardAds;
            if (self) self->SetDiamondUI();
        },
        "get_diamond", nullptr);
}

void MainMenuManager::ShowText(const std::string& st) {
    // A hint in progress is not replaced: calls made before its fade ends, 1.5 + 0.5 = 2 s after
    // it began, are dropped.
    if (isShowingHint || !tempText) return;
    isShowingHint = true;
    engine::Text* t = tempText.get();
    engine::Tween::Kill(t);
    engine::Tween::Kill(t->transform());
    t->gameObject()->SetActive(true);
    t->transform()->set_localRotation(engine::Quaternion::identity());
    t->transform()->set_localScale({1, 1, 1});
    // The previous hint ended at alpha 0, so without this reset the next one would be invisible.
    t->color = engine::Color(1, 1, 1, 1);
    auto* outline = t->gameObject()->GetComponent<engine::Outline>();
    if (outline) outline->effectColor = engine::Color(0, 0, 0, 1);
    t->text = st;
    engine::Sequence s = engine::Tween::Sequence();
    s.Append(engine::DOScale(t->transform(), engine::Vector3(1.1f, 1.1f, 1), 0.05f).SetEase(engine::Ease::InCubic));
    s.Append(engine::DOScale(t->transform(), engine::Vector3(1, 1, 1), 0.2f));
    engine::Ref<MainMenuManager> self(this);
    engine::DOColor(t, engine::Color(1, 1, 1, 0), 0.5f).SetDelay(1.5f).SetTarget(t).OnComplete([self] {
        if (self) self->isShowingHint = false;
    });
}

// Counts quick taps in a row; the fifth unlocks every level and car and turns ads off. A tap that
// comes too late sets the count to 0 and is not counted itself, so five more are needed after it.
void MainMenuManager::OnClickCheat() {
    const engine::CivilTime now = engine::CurrentWallClock()->LocalNow();
    if (!dateTime.empty()) {
        // The previous tap is known to the second; the gap is rounded to whole seconds, halves to even.
        const std::optional<engine::CivilTime> last = ParseDateText(dateTime);
        // A stored text that cannot be parsed yields a huge gap and is treated as a late tap.
        const double gap = last ? static_cast<double>(now.ToEpochMilliseconds() - last->ToEpochMilliseconds()) / 1000.0
                                : 1e9;
        // A gap of 1.4 s rounds to 1 and still counts, while 1.5 s rounds to 2 and starts over.
        if (std::nearbyint(gap) > 1.0) {
            countCheat = 0;
            dateTime = FormatDateText(now);
            return;
        }
    }
    dateTime = FormatDateText(now);
    if (++countCheat < 5) return;
    countCheat = 0;
    UnlockAllTrack();
    if (garage) garage->UnlockAllCar();
    // removedAds goes into the profile, while adsEnable below switches off the ad manager that is
    // already running.
    Profile()->adsData.removedAds = true;
    AdManager* ads = AdManager::Instance();
    ads->adsEnable = false;
    ads->SetBannerVisibility(false);
    engine::Log::Info("Home: developer cheat: every level and car open, ads off");
    engine::Engine::Current().scenes().LoadScene(0);
}

void MainMenuManager::ShowMessage(const std::string& msg) { LoadingManager::Instance()->ShowMessage(msg); }

}  // namespace game

namespace game {

bool HomeBackKey::KeyPressed() {
    using engine::Input;
    using engine::Key;
    return Input::GetKeyDown(Key::Escape) || Input::GetKeyDown(Key::Back) || Input::GetKeyDown(Key::GamepadB);
}

void HomeBackKey::Update() {
    if (!KeyPressed()) return;
    MainMenuManager* m = MainMenuManager::Instance.get();
    // Until loading is done the loading panel or the start-up ad may cover the screen, so the key
    // must not act on panels behind it.
    if (!m || !m->loadingDone) return;
    // The garage is tested first, then the lists, and the key is passed on as a tap on that
    // panel's own back button. With neither open, on the plain home panel, the key does nothing.
    if (m->popupGarage && m->popupGarage->activeInHierarchy())
        PauseKey::Tap(garageBack.get());
    else if (m->popupListLevel && m->popupListLevel->activeInHierarchy())
        PauseKey::Tap(listBack.get());
}

}  // namespace game
