/*
 * Implements two popups: one that opens the VizuRivoz mode and offers to play it, and one that
 * asks for a star rating. The first writes the unlock to the profile when shown, then leaves for
 * scene 1 by either of its buttons, with a different level selected. The second keeps the chosen
 * score in starScore, from which the star pictures are redrawn, and reports its end through
 * CloseAction.
 */
#include <algorithm>
#include <string>

#include "engine/app/application.h"
#include "engine/core/engine.h"
#include "engine/tween/transform_tweens.h"
#include "engine/ui/ui_tweens.h"
#include "game/ads/ad_manager.h"
#include "game/frontend/loading_manager.h"
#include "game/frontend/rate_game_popup.h"
#include "game/frontend/unlock_ramp_mode_popup.h"
#include "game/profile/user_data.h"
#include "game/services/app_event_tracker.h"

namespace game {

// ---- mode unlock ----------------------------------------------------------------------------------------------

void UnlockRampModePopup::Awake() {
    // Show fades the background from transparent to this colour, so it has to be taken before Show
    // overwrites it.
    if (bg) bgColor = bg->color;
}

void UnlockRampModePopup::Show() {
    // TrackCompleteUIController::NextLevel offers this popup only while the count is 0, so setting
    // 1 here keeps it from being offered after later wins.
    if (UserData::current) UserData::current->numTrackVizuRivozUnlocked = 1;
    gameObject()->SetActive(true);
    if (bg) {
        bg->color = engine::Color(0, 0, 0, 0);
        engine::DOColor(bg.get(), bgColor, 0.25f);
    }
    if (canvasGroup) {
        // The buttons take no taps until the panel has grown from half to full size; without a
        // main transform there is no tween to wait for and taps are allowed at once.
        canvasGroup->blocksRaycasts = false;
        canvasGroup->alpha = 0;
        engine::DOFade(canvasGroup.get(), 1.0f, showDuration);
    }
    if (main) {
        main->set_localScale({0.5f, 0.5f, 1});
        engine::Ref<engine::CanvasGroup> group = canvasGroup;
        engine::DOScale(main.get(), 1.0f, showDuration).SetEase(engine::Ease::OutQuad).OnComplete([group] {
            if (group) group->blocksRaycasts = true;
        });
    } else if (canvasGroup) {
        canvasGroup->blocksRaycasts = true;
    }
}

// Replaces the selection with the first VizuRivoz level before the load, since the game scene
// reads its level and mode from the profile.
void UnlockRampModePopup::PlayNow() {
    if (UserData* p = UserData::current) {
        p->currentTrackSelected = 0;
        p->currentModeSelected = GameMode::VizuRivoz;
    }
    engine::Engine::Current().scenes().LoadScene(1);
}

// Declining keeps the selection that NextLevel has already moved on, so scene 1 opens the next
// level. The load sits in the ad's first callback, behind the loading panel.
void UnlockRampModePopup::Close() {
    gameObject()->SetActive(false);
    LoadingManager::Instance()->ShowLoading();
    AdManager::Instance()->ShowInterstitialAd([] { engine::Engine::Current().scenes().LoadSceneAsync(1); },
                                              [] { AppEventTracker::PushEvent_Force_Ads("win_next_level", true); },
                                              [] { AppEventTracker::PushEvent_Force_Ads("win_next_level", false); });
}

void UnlockRampModePopup::SetUnlockRampMode(bool flag) {
    if (imageRampMode) imageRampMode->SetActive(flag);
    if (imageFlyMode) imageFlyMode->SetActive(!flag);
}

// ---- rating ---------------------------------------------------------------------------------------------------

void RateGamePopup::Show() {
    starScore = 5;
    UpdateStars();
    gameObject()->SetActive(true);
}

void RateGamePopup::UpdateStars() {
    // Stars count from 1 and the arrays from 0. A score of 3 turns on gold 1 to 3 and grey 4 and
    // 5; a score of 0 leaves all five grey.
    for (int k = 1; k <= 5; ++k) {
        const bool gold = k <= starScore;
        if (auto& g = imagesStarGold[k - 1]) g->SetActive(gold);
        if (auto& g = imagesStarGray[k - 1]) g->SetActive(!gold);
    }
}

void RateGamePopup::SelectStar(int index) {
    starScore = std::clamp(index, 0, 5);
    UpdateStars();
}

std::string RateGamePopup::StoreUrl() { return "market://details?id=" + engine::Application::identifier(); }

void RateGamePopup::Submit() {
    if (starScore > 3) {
        if (UserData::current) UserData::current->rated = true;
        engine::Application::OpenURL(StoreUrl());
    }
    Close();
}

// Submit ends here too, so CloseAction runs whether the player rated or dismissed the popup.
void RateGamePopup::Close() {
    gameObject()->SetActive(false);
    if (CloseAction) CloseAction();
}

}  // namespace game
