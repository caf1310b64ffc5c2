// The loading panel and its toast, the win screen with its rewards and ways out, the mode-unlock and rating
// popups.
#include <gtest/gtest.h>

#include "engine/app/application.h"
#include "engine/render/quality_settings.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/frontend/rate_game_popup.h"
#include "game/frontend/track_complete_ui_controller.h"
#include "game/frontend/unlock_ramp_mode_popup.h"
#include "game/ingame_ui/track_screens.h"
#include "game/session/game_manager.h"
#include "game_ui_fixture.h"
#include "sdk/toast.h"

using namespace gameui_test;
using game::GameMode;
using game::TrackCompleteUIController;

namespace {

// The five colours the loading manager drives: the panel, its two child images, its text, the title bar.
std::vector<engine::Graphic*> PanelGraphics(game::LoadingManager* m) {
    // The panel and title bar come through their own fields, but the other three graphics are
    // found by child position. Putting a new child in front of them would change what the alpha
    // checks look at.
    std::vector<engine::Graphic*> out{m->panelLoading->GetComponent<engine::Graphic>()};
    for (int i = 0; i < 3; ++i)
        out.push_back(m->panelLoading->transform()->GetChild(i)->gameObject()->GetComponent<engine::Graphic>());
    out.push_back(m->imageTitle.get());
    return out;
}

// Shares the win-screen and panel helpers between the tests. Nothing is booted here: a test sets
// the profile first and then calls Boot, LoadGame or StartLevel itself, because the starting
// values have to be in place by then.
class FrontendTest : public GameUiTest {
protected:
    TrackCompleteUIController* win() { return ui_.popupWin; }
    // The win screen shown, with every button in place and clickable.
    void ShowWin() {
        win()->Show();
        // Five seconds outlasts the whole entrance. The entrance test below finds the home and
        // next-level groups fully opaque after 0.4 + 1.4 + 0.7 + 2.5 = 5.0 s.
        Step(5.0);
    }
    void ExpectPanelAlpha(float a, float tolerance = 1e-3f) {
        for (engine::Graphic* g : PanelGraphics(loading())) {
            // Red is compared exactly while alpha gets a tolerance: a fade may change alpha but
            // must leave the tint alone, even when caught half-way.
            EXPECT_EQ(g->color.r, 1);
            EXPECT_NEAR(g->color.a, a, tolerance) << g->gameObject()->name();
        }
    }
};

}  // namespace

TEST_F(FrontendTest, LoadingManagerAppliesTheStartSettingsAndSurvivesSceneLoads) {
    // Both values go in before Boot, which is when the manager applies them. The 90 Hz refresh
    // rate has to come back as the target frame rate, with vSync off.
    profile().graphicQuality = 0;
    engine::Application::facts().refreshRate = 90;
    Boot();
    EXPECT_FALSE(engine::Debug::IsLogEnabled());
    EXPECT_EQ(engine::Application::facts().targetFrameRate, 90);
    EXPECT_EQ(engine::Application::facts().vSyncCount, 0);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    const std::string tip = loading()->textRecommend->text;
    EXPECT_TRUE(tip == "You can change the graphic quality at settings" ||
                tip == "Turn on the sound for the best experience" || tip == "Be patient. Stay calm!")
        << tip;
    ExpectPanelAlpha(1);  // laid out covering the screen

    // A game scene load keeps it, and building it again hands back the same one.
    LoadGame();
    // A marker value. A manager rebuilt by the second load would lose the 3, so finding it
    // afterwards shows that the object itself was kept.
    loading()->checkpointIndex = 3;
    LoadGame();
    EXPECT_EQ(game::LoadingManager::Instance(), loading());
    EXPECT_EQ(loading()->checkpointIndex, 3);
    {
        engine::ConstructionBatch batch;
        EXPECT_EQ(game::BuildLoadingManager(), loading());
    }
    // A stray copy (a home scene loaded again) removes itself.
    auto* copy = engine::GameObject::Create("Copy")->AddComponent<game::LoadingManager>();
    // The copy is flagged as soon as it is added. The frame after that gives its removal time to
    // run, which must leave Instance() on the first manager.
    EXPECT_TRUE(copy->isDuplicateIntance);
    Frames(1);
    EXPECT_EQ(game::LoadingManager::Instance(), loading());
}

TEST_F(FrontendTest, LoadingPanelCoversAtOnceFadesAndTheLastStartedFadeWins) {
    StartLevel();
    auto* bar = loading()->imageTitle.get();
    // The fade lasts 0.5 s. At 0.25 s the out-quad progress is 1 - (1 - 0.5)² = 0.75, which leaves
    // alpha at 0.25. The wider tolerance allows for frame steps that miss the exact moment.
    loading()->FadeOut();
    Step(0.25);
    ExpectPanelAlpha(0.25f, 0.02f);  // half-way in time, three quarters of the way (out-quad)
    Step(0.3);
    ExpectPanelAlpha(0);
    EXPECT_TRUE(loading()->panelLoading->activeSelf());  // only the colours change
    // The panel never catches touches, so the game under a cleared panel can be played.
    EXPECT_TRUE(engine::EventSystem::current()->ClickWidget(ui_.pauseButton->gameObject()));
    // Leaves the pause popup that the click opened, so the fades below run in normal play.
    ui_.popupPause->Continue();

    // Shown first, so that the hidden banner below can be put down to ShowLoading.
    ads_->SetBannerVisibility(true);
    loading()->ShowLoading();
    ExpectPanelAlpha(1);
    EXPECT_FALSE(ads_->IsBannerVisible());

    // Three fades overlap, starting at 0, 0.2 and 0.4 s. The last needs 0.5 s and gets 0.6 s, so
    // the panel has to end clear whatever the two earlier ones were doing.
    loading()->FadeOut();
    Step(0.2);
    loading()->FadeIn();  // started while the fade-out still runs
    Step(0.2);
    loading()->FadeOut();  // the last one started
    Step(0.6);
    ExpectPanelAlpha(0);
    EXPECT_EQ(bar->color.a, 0);
}

TEST_F(FrontendTest, ToastShowsOnScreenForTwoSecondsOfRealTime) {
    Boot();
    loading()->ShowMessage("No internet connection!");
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "No internet connection!");
    ASSERT_TRUE(engine().headlessPlatform());
    // The message must reach the platform layer as well as the on-screen toast, so both are
    // checked.
    EXPECT_EQ(engine().headlessPlatform()->toasts.back(), "No internet connection!");
    engine::Time::set_timeScale(0);  // a paused game does not keep it up
    Step(2.2);
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "");
}

TEST_F(FrontendTest, WinRewardsFollowTheModeAndLevel) {
    struct Case {
        GameMode mode;
        int index, base;
        std::string cash, x3, diamond;
        int credit, diamonds;
    };
    // The rows fit 500 cash and 5 diamonds per level number (index + 1), and VizuRivoz adds 2500
    // and 25 on top. Index 3 there gives 2500 + 4 * 500 = 4500 and 25 + 4 * 5 = 45. The base
    // raises the cash but not the diamonds: index 0 with base 200 gives 700 and 5.
    const std::vector<Case> cases = {
        {GameMode::Track, 2, 0, "1.5K", "4.5K", "15", 1500, 15},
        {GameMode::Track, 0, 200, "700", "2.1K", "5", 700, 5},
        {GameMode::VizuRivoz, 0, 0, "3K", "9K", "30", 3000, 30},
        {GameMode::VizuRivoz, 3, 0, "4.5K", "13.5K", "45", 4500, 45},
    };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cash);
        profile().currentModeSelected = c.mode;
        profile().currentTrackSelected = c.index;
        profile().cash = 0;
        profile().diamond = 0;
        LoadGame();
        // Set before the screen is shown, so that the displayed sums include it. The tripled text
        // covers the base too: 3 * (500 + 200) = 2100, shown as 2.1K.
        win()->rewardCash = c.base;
        ShowWin();
        EXPECT_EQ(win()->textCashReward->text, c.cash);
        EXPECT_EQ(win()->textX3Reward->text, c.x3);
        EXPECT_EQ(win()->textDiamondReward->text, c.diamond);
        EXPECT_FALSE(win()->goBonus->activeSelf());
        Press(ui_.winHomeButton);  // no interstitial due: at once
        FinishLoad();
        EXPECT_EQ(profile().cash, c.credit);
        EXPECT_EQ(profile().diamond, c.diamonds);
        EXPECT_EQ(homeLoads_, 1);
        // The fixture's counter runs on across rows, so it is cleared for the next one to expect 1
        // again.
        homeLoads_ = 0;
    }
}

TEST_F(FrontendTest, WinScreenEntersInOrderAndTheTripleButtonWobbles) {
    StartLevel();
    win()->Show();
    EXPECT_TRUE(win()->blocker->activeSelf());
    EXPECT_EQ(win()->background->color, engine::Color::white());
    EXPECT_EQ(win()->homeCanvasGroup->alpha, 0);
    // Home enters from the right, the side block from the left.
    EXPECT_NEAR(win()->homeRectTransform->anchoredPosition().x, -440 + 150, 1e-3);
    EXPECT_NEAR(win()->sideRewardRectTransform->anchoredPosition().x, 180 - 150, 1e-3);
    EXPECT_FALSE(engine::EventSystem::current()->ClickWidget(ui_.winHomeButton->gameObject()));  // blocked
    Step(0.4);
    EXPECT_NEAR(win()->background->color.a, 0.7f, 1e-3);
    Step(1.4);  // 1.8 s: the triple-reward block is in place, the blocker gone, the wobble waits 0.5 s
    EXPECT_FALSE(win()->blocker->activeSelf());
    EXPECT_NEAR(win()->x3RectTransform->anchoredPosition().y, -200, 1e-3);
    EXPECT_EQ(win()->homeCanvasGroup->alpha, 0);  // home starts at 3.5 s
    Step(0.7);
    const float z = win()->x3RectTransform->localRotation().eulerAngles().z;
    // Euler angles wrap at 360, so a small turn the other way reads as just under 360. Being away
    // from both ends means the button is tilted, whichever way it swings.
    EXPECT_TRUE(z > 0.01f && z < 359.99f) << z;
    Step(2.5);
    EXPECT_NEAR(win()->homeCanvasGroup->alpha, 1, 1e-3);
    EXPECT_NEAR(win()->nextLevelCanvasGroup->alpha, 1, 1e-3);
    EXPECT_NEAR(win()->homeRectTransform->anchoredPosition().x, -440, 1e-3);
    EXPECT_NEAR(win()->retryCanvasGroup->alpha, 1, 1e-3);
    EXPECT_EQ(win()->nextCharacterCanvasGroup->alpha, 1);  // inactive: never entered
    win()->Hide();
    EXPECT_FALSE(win()->gameObject()->activeSelf());
    // The wobble keeps running while the screen is up, so Hide has to stop it or the tween would
    // go on driving a hidden button.
    EXPECT_FALSE(engine::Tween::IsTweening(win()->x3RectTransform.get()));
}

TEST_F(FrontendTest, TripledRewardAndFreeCashForRewardedAdsComeOnTopOfTheWayOut) {
    // Index 2 is level 3, worth 1500 cash and 15 diamonds. The totals below build on those two
    // numbers.
    profile().currentTrackSelected = 2;
    StartLevel();
    ShowWin();

    // Closed early: nothing.
    MakeRewardedReady();
    Press(ui_.winX3Button);
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    ASSERT_TRUE(max().Close());
    Step(0.5);
    EXPECT_EQ(profile().cash, 0);
    // The button stays after an ad that paid nothing, so the player can try again.
    EXPECT_TRUE(win()->buttonX3Reward->activeSelf());

    MakeRewardedReady();
    Press(ui_.winX3Button);
    WatchRewarded();
    // Cash is tripled, 3 * 1500 = 4500, but diamonds are credited once, at 15.
    EXPECT_EQ(profile().cash, 4500);
    EXPECT_EQ(profile().diamond, 15);
    EXPECT_FALSE(win()->buttonX3Reward->activeSelf());
    EXPECT_EQ(win()->textCashReward->text, "4.5K");
    EXPECT_EQ(AllValues("ad_status").back(), "_ads_reward,get_x3_win_reward,_succeed,_yes");

    MakeRewardedReady();
    Press(ui_.winFreeCashButton);
    WatchRewarded();
    // Free cash adds a flat 2000 to the 4500 and leaves the diamonds as they were.
    EXPECT_EQ(profile().cash, 6500);
    EXPECT_EQ(profile().diamond, 15);

    ClearEvents();
    Press(ui_.winHomeButton);
    FinishLoad();
    // The way out still pays the plain reward after the tripled one: 6500 + 1500 = 8000 cash and
    // 15 + 15 = 30 diamonds.
    EXPECT_EQ(profile().cash, 8000);
    EXPECT_EQ(profile().diamond, 30);
    EXPECT_EQ(Count("home_win_click"), 1u);
    EXPECT_EQ(Params("click_button"),
              (std::vector<std::string>{"button_name=_home_win_click", "level=3", "game_mode=Track"}));
}

TEST_F(FrontendTest, FatalityBonusCountsTheHitsAndRaisesTheTripledReward) {
    profile().currentTrackSelected = 2;
    StartLevel();
    game::GameManager* gm = InertGameManager();
    gm->countBonus = 3;
    // Switched on beforehand, so that finding it off after Show proves the win screen hid it.
    ui_.uiManager->textFatality->gameObject()->SetActive(true);
    win()->Show();
    EXPECT_TRUE(win()->goBonus->activeSelf());
    EXPECT_FALSE(ui_.uiManager->textFatality->gameObject()->activeSelf());
    engine::Text* count = win()->textCountBonus.get();
    EXPECT_FALSE(count->gameObject()->activeSelf());
    const double frame = 1.0 / 240;  // fine frames: the counter steps 0.05 s apart
    engine().Step(1.95, frame);
    EXPECT_FALSE(count->gameObject()->activeSelf());
    // The readings fall midway between counter steps, at 2.025, 2.075 and 2.125 s, so a frame of
    // rounding can't tip one into the neighbouring value.
    engine().Step(0.075, frame);  // 2.025 s
    EXPECT_TRUE(count->gameObject()->activeSelf());
    EXPECT_EQ(count->text, "x1");
    engine().Step(0.05, frame);
    EXPECT_EQ(count->text, "x2");
    engine().Step(0.05, frame);
    EXPECT_EQ(count->text, "x3");
    EXPECT_EQ(win()->bonusCash, 0);
    engine().Step(0.95, frame);  // 3.075 s: the last 0.05 s step and the 1 s wait are still running
    EXPECT_EQ(win()->bonusCash, 0);
    // The last count step ends at about 2.15 s and the 1 s wait at about 3.15 s. This reading, at
    // 3.175 s, is just past it, and three hits at 100 each make 300.
    engine().Step(0.1, frame);
    EXPECT_EQ(win()->bonusCash, 300);
    Step(0.75);
    EXPECT_EQ(win()->textBonus->text, "300");
    EXPECT_NEAR(count->color.a, 0, 1e-3);
    EXPECT_EQ(count->transform()->localPosition(), win()->textBonus->transform()->localPosition());

    Step(1.0);
    MakeRewardedReady();
    Press(ui_.winX3Button);
    WatchRewarded();
    // The bonus joins the reward before tripling, giving 5400. Added afterwards it would give only
    // 4800.
    EXPECT_EQ(profile().cash, 3 * (1500 + 300));
}

TEST_F(FrontendTest, ReplayAfterTheInterstitialCreditsTheRewardAndPlaysTheLevelAgain) {
    profile().currentTrackSelected = 4;
    StartLevel();
    ShowWin();
    MakeInterstitialDue();
    ClearEvents();
    Press(ui_.winRetryButton);
    Press(ui_.winRetryButton);  // pressed again while the ad is coming: ignored
    EXPECT_EQ(Count("replay_click"), 1u);
    EXPECT_EQ(Params("click_button"),
              (std::vector<std::string>{"button_name=_replay_click", "level=5", "game_mode=Track"}));
    ASSERT_TRUE(max().Display(SimAdFormat::Interstitial));
    // The reward is credited when the ad closes, not when the button is pressed or the ad appears.
    EXPECT_EQ(profile().cash, 0);
    // Clears the panel while the ad is up. Otherwise the full alpha checked after closing could be
    // left over from an earlier cover.
    loading()->FadeOut();
    Step(0.6);
    ASSERT_TRUE(max().Close());
    EXPECT_EQ(profile().cash, 2500);
    EXPECT_EQ(profile().diamond, 25);
    EXPECT_FALSE(win()->gameObject()->activeSelf());
    ExpectPanelAlpha(1);
    FinishLoad();
    // StartLevel made the first load and the replay the second. A second press that got through
    // could show up here as an extra one.
    EXPECT_EQ(gameLoads_, 2);
    EXPECT_EQ(profile().currentTrackSelected, 4);
    EXPECT_EQ(AllValues("ad_status").back(), "_force_ads,win_replay,_succeed,_yes");
}

TEST_F(FrontendTest, NextLevelTakesTheAdPath) {
    struct Case {
        GameMode mode;
        int index, trackUnlocked;
        GameMode wantMode;
        int wantIndex;
    };
    const std::vector<Case> cases = {
        {GameMode::Track, 0, 2, GameMode::Track, 1},
        {GameMode::Track, 19, 20, GameMode::Track, 20},  // the last level: the catalogue wraps the index
        {GameMode::Track, 14, 16, GameMode::Track, 15},  // VizuRivoz already open (below)
        {GameMode::VizuRivoz, 3, 20, GameMode::Track, 5},
    };
    Boot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        profile().currentModeSelected = c.mode;
        profile().currentTrackSelected = c.index;
        profile().numTrackUnlocked = c.trackUnlocked;
        // With VizuRivoz already open, the unlock popup must stay away even in the row that goes
        // from index 14 with 16 tracks unlocked, the state that opens it in the next test.
        profile().numTrackVizuRivozUnlocked = 1;
        profile().cash = 0;
        // A leftover checkpoint, so that -1 afterwards shows the step to the next level cleared
        // it.
        loading()->checkpointIndex = 2;
        LoadGame();
        ShowWin();
        ClearEvents();
        const int loads = gameLoads_;
        Press(ui_.winNextLevelButton);  // no interstitial due: the step closes at once
        FinishLoad();
        EXPECT_EQ(gameLoads_, loads + 1);
        EXPECT_EQ(profile().currentModeSelected, c.wantMode);
        EXPECT_EQ(profile().currentTrackSelected, c.wantIndex);
        EXPECT_EQ(loading()->checkpointIndex, -1);
        EXPECT_GT(profile().cash, 0);
        EXPECT_EQ(Count("next_level_click"), 1u);
        // The click is sent with the index as it is after the step (already raised).
        EXPECT_EQ(Params("click_button")[1], "level=" + std::to_string(c.wantIndex));
        EXPECT_FALSE(ui_.popupUnlockNewMode->gameObject()->activeSelf());
    }
}

TEST_F(FrontendTest, FirstWinPastTheThresholdOpensTheModeUnlockPopup) {
    Boot();
    // Both ways out of the popup start from the same profile, which is set again in full because
    // the first pass has changed it.
    for (bool playNow : {false, true}) {
        SCOPED_TRACE(playNow ? "play now" : "later");
        profile().currentModeSelected = GameMode::Track;
        profile().currentTrackSelected = 14;  // level 15 won for the first time: 16 open now
        profile().numTrackUnlocked = 16;
        profile().numTrackVizuRivozUnlocked = 0;
        profile().cash = 0;
        LoadGame();
        const int loads = gameLoads_;
        ShowWin();
        ClearEvents();
        Press(ui_.winNextLevelButton);
        EXPECT_FALSE(win()->gameObject()->activeSelf());
        ASSERT_TRUE(ui_.popupUnlockNewMode->gameObject()->activeSelf());
        // The unlock, the step to index 15 and the credit of 500 * 15 = 7500 are all done before
        // the player answers the popup, so neither answer has to do them.
        EXPECT_EQ(profile().numTrackVizuRivozUnlocked, 1);
        EXPECT_EQ(profile().currentTrackSelected, 15);
        EXPECT_EQ(profile().cash, 500 * 15);
        EXPECT_EQ(AllValues("click_button"),
                  (std::vector<std::string>{"_next_level_click,16,Track", "_next_level_click,15,Track"}));
        // It fades in and catches touches once it is fully open.
        EXPECT_FALSE(ui_.popupUnlockNewMode->canvasGroup->blocksRaycasts);
        Step(0.4);
        EXPECT_TRUE(ui_.popupUnlockNewMode->canvasGroup->blocksRaycasts);
        EXPECT_EQ(ui_.popupUnlockNewMode->bg->color, engine::Color(0, 0, 0, 0.72f));

        if (playNow) {
            Press(ui_.unlockPlayNowButton);
            FinishLoad();
            EXPECT_EQ(profile().currentModeSelected, GameMode::VizuRivoz);
            EXPECT_EQ(profile().currentTrackSelected, 0);
        } else {
            // Made due only now: at the next-level press it would have put an ad ahead of the
            // popup.
            MakeInterstitialDue();
            Press(ui_.unlockLaterButton);
            EXPECT_FALSE(ui_.popupUnlockNewMode->gameObject()->activeSelf());
            ExpectPanelAlpha(1);
            ASSERT_TRUE(max().Display(SimAdFormat::Interstitial));
            ASSERT_TRUE(max().Close());
            FinishLoad();
            EXPECT_EQ(profile().currentModeSelected, GameMode::Track);
            EXPECT_EQ(profile().currentTrackSelected, 15);
            EXPECT_EQ(AllValues("ad_status").back(), "_force_ads,win_next_level,_succeed,_yes");
        }
        EXPECT_EQ(gameLoads_, loads + 1);
    }
}

TEST_F(FrontendTest, RatingPopupSendsFourOrFiveStarsToTheStorePage) {
    StartLevel();
    game::RateGamePopup* rate = ui_.popupRate;
    // Counts the gold stars and checks on the way that each position shows exactly one of its two
    // images, never both or neither.
    auto gold = [&] {
        int n = 0;
        for (int k = 0; k < 5; ++k) {
            EXPECT_NE(rate->imagesStarGold[k]->activeSelf(), rate->imagesStarGray[k]->activeSelf());
            n += rate->imagesStarGold[k]->activeSelf() ? 1 : 0;
        }
        return n;
    };
    int closed = 0;
    rate->CloseAction = [&] { ++closed; };
    rate->Show();
    EXPECT_EQ(gold(), 5);
    // Button indices start at 0, so index 1 is the second star and leaves two gold.
    Press(ui_.rateStarButtons[1]);
    EXPECT_EQ(gold(), 2);
    Press(ui_.rateSubmitButton);
    EXPECT_FALSE(rate->gameObject()->activeSelf());
    EXPECT_EQ(closed, 1);
    // Two stars close the popup and run CloseAction, but the profile stays unrated and no page is
    // opened.
    EXPECT_FALSE(profile().rated);
    EXPECT_TRUE(engine().headlessPlatform()->openedUrls.empty());

    rate->Show();
    EXPECT_EQ(gold(), 5);  // preselected again
    // Index 3 means four stars, the lowest rating that opens the store page.
    Press(ui_.rateStarButtons[3]);
    Press(ui_.rateSubmitButton);
    EXPECT_TRUE(profile().rated);
    EXPECT_EQ(engine().headlessPlatform()->openedUrls,
              (std::vector<std::string>{"market://details?id=" + engine::Application::identifier()}));
    EXPECT_EQ(closed, 2);

    rate->Show();
    Press(ui_.rateCloseButton);
    EXPECT_FALSE(rate->gameObject()->activeSelf());
    // Five stars are preselected on opening, yet closing without submitting must not count as a
    // rating, so the one page opened earlier is still the only one.
    EXPECT_EQ(engine().headlessPlatform()->openedUrls.size(), 1u);
}
