// The HUD and the lose flow of the game scene: the lose popup and every way to go on after a loss (retry, home,
// next checkpoint free then rewarded, skip level, repair), the damage score and the checkpoint notification.
#include <gtest/gtest.h>

#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/ingame_ui/track_screens.h"
#include "game/session/game_manager.h"
#include "game/ui/attention_animation.h"
#include "game_ui_fixture.h"

using namespace gameui_test;
using game::GameMode;
using game::UIManager;

namespace {

class LoseFlowTest : public GameUiTest {
protected:
    UIManager* ui() { return ui_.uiManager; }
    engine::GameObject* nextCp() { return ui()->buttonNextCheckpoint.get(); }
    bool freeMark() { return nextCp()->transform()->GetChild(0)->gameObject()->activeSelf(); }
    bool adMark() { return nextCp()->transform()->GetChild(1)->gameObject()->activeSelf(); }

    // A loss, with the popup's buttons faded in and clickable.
    void Lose(const std::string& title = "YOUR CAR IS OUT OF RANGE!") {
        ui()->ShowPopupLose(title);
        Step(1.0);
    }
    // Reloads the game scene the way a retry does (continuing the run).
    void ReloadAsRetry() {
        loading()->isIngame = true;
        LoadGame();
    }
};

}  // namespace

TEST_F(LoseFlowTest, LosePopupTypesItsTitleClearsRepairPromptsAndKeepsTheFirstLoss) {
    StartLevel();
    // Badly damaged car: the prompts and the warning are up, the repair button pulses.
    ui()->tutRepair->SetActive(true);
    ui()->notiRepair->SetActive(true);
    ui()->uiWarningExplosion->SetActive(true);
    ui()->StartRepairAttention();
    auto* repairImage = ui()->buttonRepair->GetComponent<engine::Image>();
    repairImage->color = engine::Color(1, 0.2f, 0.2f, 0.5f);
    Step(0.3);
    ASSERT_TRUE(ui()->buttonRepair->GetComponent<game::AttentionAnimation>()->isPlaying());

    ui()->ShowPopupLose("YOUR CAR HAS BEEN EXPLODED");
    EXPECT_TRUE(ui()->IsLoseShowing());
    EXPECT_FALSE(ui()->tutRepair->activeSelf());
    EXPECT_FALSE(ui()->notiRepair->activeSelf());
    EXPECT_FALSE(ui()->uiWarningExplosion->activeSelf());
    EXPECT_FALSE(ui()->buttonRepair->GetComponent<game::AttentionAnimation>()->isPlaying());
    EXPECT_EQ(repairImage->color, engine::Color::white());
    EXPECT_EQ(ui()->buttonRepair->transform()->localScale(), engine::Vector3::one());

    // The buttons are invisible and locked at first, and slide down into place after half a second.
    auto* lose = ui_.popupLose;
    auto* buttons = static_cast<engine::RectTransform*>(lose->buttonCanvasGroup->transform());
    const engine::Vector2 rest{0, -150};
    EXPECT_EQ(lose->buttonCanvasGroup->alpha, 0);
    EXPECT_FALSE(lose->buttonCanvasGroup->interactable);
    EXPECT_NEAR(buttons->anchoredPosition().y, rest.y + 30, 1e-3);
    EXPECT_EQ(lose->titleCanvasGroup->alpha, 0);
    Step(0.5);
    EXPECT_FALSE(lose->buttonCanvasGroup->interactable);
    EXPECT_NEAR(lose->titleCanvasGroup->alpha, 1, 1e-3);  // the title faded in over 0.4 s
    Step(0.3);
    EXPECT_TRUE(lose->buttonCanvasGroup->interactable);
    EXPECT_NEAR(lose->buttonCanvasGroup->alpha, 1, 1e-3);
    EXPECT_NEAR(buttons->anchoredPosition().y, rest.y, 1e-3);
    EXPECT_NE(ui()->textLoseTitle->text, "YOUR CAR HAS BEEN EXPLODED");  // typed in over 1 s
    Step(0.22);
    EXPECT_EQ(ui()->textLoseTitle->text, "YOUR CAR HAS BEEN EXPLODED");

    // A later loss while the popup shows changes nothing.
    ui()->ShowPopupLose("YOUR CAR IS STUCK!");
    Step(1.2);
    EXPECT_EQ(ui()->textLoseTitle->text, "YOUR CAR HAS BEEN EXPLODED");
}

TEST_F(LoseFlowTest, RetryWaitsForTheInterstitialAndReloadsAtTheSameCheckpoint) {
    checkpointCount = 4;
    StartLevel();
    EXPECT_FALSE(nextCp()->activeSelf());  // a fresh start offers no skip
    loading()->checkpointIndex = 2;        // checkpoint 3 reached
    Lose();
    MakeInterstitialDue();
    ClearEvents();

    Press(ui_.loseRetryButton);
    EXPECT_EQ(Count("retry_click"), 1u);
    EXPECT_EQ(Params("click_button"),
              (std::vector<std::string>{"button_name=_retry_click", "level=1", "game_mode=Track"}));
    ASSERT_TRUE(max().Display(SimAdFormat::Interstitial));
    FinishLoad();
    EXPECT_EQ(gameLoads_, 1);  // nothing happens while the ad is on screen
    EXPECT_EQ(AllValues("ad_status").back(), "_force_ads,lose_retry,_succeed,_yes");
    ASSERT_TRUE(max().Close());
    FinishLoad();

    EXPECT_EQ(gameLoads_, 2);
    EXPECT_TRUE(loading()->isIngame);
    EXPECT_EQ(loading()->checkpointIndex, 2);
    EXPECT_FALSE(ui()->IsLoseShowing());  // a new scene, a new popup
    EXPECT_TRUE(nextCp()->activeSelf());  // checkpoint 4 is still ahead
}

TEST_F(LoseFlowTest, HomeAfterALossLoadsTheHomeSceneAndKeepsTheLevel) {
    StartLevel();
    profile().currentTrackSelected = 6;
    Lose();
    ads_->doneAdsInterval = true;  // an interstitial is due but none is ready: the failure is reported
    ClearEvents();

    Press(ui_.loseHomeButton);
    EXPECT_EQ(AllValues("ad_status"), (std::vector<std::string>{"_force_ads,lose_back_home,_fail,_yes"}));
    EXPECT_EQ(Params("click_button"),
              (std::vector<std::string>{"button_name=_home_lose_click", "level=7", "game_mode=Track"}));
    EXPECT_EQ(Params("home_lose_click"), (std::vector<std::string>{"level=int:6", "game_mode=Track"}));
    Press(ui_.loseHomeButton);  // a second press before the load completes does nothing
    EXPECT_EQ(Count("home_lose_click"), 1u);
    FinishLoad();
    EXPECT_EQ(homeLoads_, 1);
    EXPECT_EQ(profile().currentTrackSelected, 6);
}

TEST_F(LoseFlowTest, FirstNextCheckpointSkipIsFreeTheSecondNeedsARewardedAd) {
    checkpointCount = 4;
    Boot();
    loading()->isIngame = true;  // restarted at checkpoint 1
    loading()->checkpointIndex = 0;
    LoadGame();
    ASSERT_TRUE(nextCp()->activeSelf());
    EXPECT_TRUE(freeMark());
    EXPECT_FALSE(adMark());

    // Free: at once, no ad.
    Lose();
    Press(nextCp());
    EXPECT_EQ(profile().firstSkipCheckpoint, 1);
    EXPECT_FALSE(max().hasPendingShow(SimAdFormat::Rewarded));
    FinishLoad();
    EXPECT_EQ(gameLoads_, 2);
    EXPECT_EQ(loading()->checkpointIndex, 1);
    EXPECT_TRUE(loading()->isIngame);
    EXPECT_FALSE(nextCp()->activeSelf());  // not offered right after a skip
    EXPECT_FALSE(loading()->isUseNextCheckpoint);

    // The retry after that offers it again, now for an ad.
    ReloadAsRetry();
    ASSERT_TRUE(nextCp()->activeSelf());
    EXPECT_FALSE(freeMark());
    EXPECT_TRUE(adMark());
    Lose();
    MakeRewardedReady();
    Press(nextCp());
    ASSERT_TRUE(max().hasPendingShow(SimAdFormat::Rewarded));
    // Closed before the reward: nothing happens, the popup stays.
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    ASSERT_TRUE(max().Close());
    FinishLoad();
    EXPECT_EQ(gameLoads_, 3);
    EXPECT_EQ(loading()->checkpointIndex, 1);
    EXPECT_TRUE(ui()->IsLoseShowing());

    MakeRewardedReady();
    Press(nextCp());
    WatchRewarded();
    FinishLoad();
    EXPECT_EQ(gameLoads_, 4);
    EXPECT_EQ(loading()->checkpointIndex, 2);

    // At the last checkpoint there is nothing to skip to.
    ReloadAsRetry();
    loading()->checkpointIndex = 3;
    ReloadAsRetry();
    EXPECT_FALSE(nextCp()->activeSelf());
}

TEST_F(LoseFlowTest, SkipLevelOpensTheNextLevelForARewardedAd) {
    struct Case {
        GameMode mode;
        int index, trackUnlocked, vizuUnlocked;
        GameMode wantMode;
        int wantIndex, wantTrackUnlocked, wantVizuUnlocked;
        std::string wantProperty;  // the "unlock_level" user property sent, if any
    };
    const std::vector<Case> cases = {
        {GameMode::Track, 0, 1, 0, GameMode::Track, 1, 2, 0, "2"},
        {GameMode::Track, 3, 9, 0, GameMode::Track, 4, 9, 0, ""},  // an older level: nothing opens
        {GameMode::Track, 19, 20, 0, GameMode::Track, 20, 20, 0, ""},
        {GameMode::VizuRivoz, 1, 5, 2, GameMode::VizuRivoz, 2, 5, 3, "3"},
        {GameMode::VizuRivoz, 3, 4, 4, GameMode::Track, 4, 5, 4, "5"},
    };
    StartLevel();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.mode)) + " " + std::to_string(c.index));
        profile().currentModeSelected = c.mode;
        profile().currentTrackSelected = c.index;
        profile().numTrackUnlocked = c.trackUnlocked;
        profile().numTrackVizuRivozUnlocked = c.vizuUnlocked;
        loading()->isIngame = false;
        loading()->checkpointIndex = 2;  // the skipped level's checkpoint
        LoadGame();
        const int loads = gameLoads_;
        Lose();
        MakeRewardedReady();
        sims_->analytics->ClearRecords();
        Press(ui_.loseSkipLevelButton);
        WatchRewarded();
        FinishLoad();
        EXPECT_EQ(gameLoads_, loads + 1);
        EXPECT_EQ(profile().currentModeSelected, c.wantMode);
        EXPECT_EQ(profile().currentTrackSelected, c.wantIndex);
        EXPECT_EQ(profile().numTrackUnlocked, c.wantTrackUnlocked);
        EXPECT_EQ(profile().numTrackVizuRivozUnlocked, c.wantVizuUnlocked);
        // The next level starts from its beginning.
        EXPECT_FALSE(loading()->isIngame);
        EXPECT_EQ(loading()->checkpointIndex, -1);
        std::vector<std::string> property;
        for (const auto& r : sims_->analytics->records())
            if (r.kind == engine::sdk::SimulatedAnalytics::Record::Kind::UserProperty)
                property.push_back(r.name + "=" + r.value);
        if (c.wantProperty.empty()) {
            EXPECT_TRUE(property.empty());
        } else {
            EXPECT_EQ(property, (std::vector<std::string>{"unlock_level=" + c.wantProperty}));
        }
    }
}

TEST_F(LoseFlowTest, RepairForARewardedAdClearsThePromptsAndTheSmoke) {
    StartLevel();
    game::GameManager* gm = InertGameManager();
    gm->fxSmoke1 = engine::GameObject::Create("Smoke1");
    gm->fxSmoke2 = engine::GameObject::Create("Smoke2");
    ui()->tutRepair->SetActive(true);
    ui()->notiRepair->SetActive(true);
    ui()->uiWarningExplosion->SetActive(true);
    ui()->StartRepairAttention();
    auto* icon = ui()->buttonRepair->transform()->GetChild(0)->gameObject()->GetComponent<engine::Image>();
    icon->color = engine::Color(1, 1, 1, 0.3f);

    // Closed early: nothing changes.
    MakeRewardedReady();
    Press(ui_.repairButton);
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));
    ASSERT_TRUE(max().Close());
    Step(0.5);
    EXPECT_TRUE(ui()->tutRepair->activeSelf());
    EXPECT_TRUE(gm->fxSmoke1->activeSelf());

    MakeRewardedReady();
    Press(ui_.repairButton);
    WatchRewarded();
    EXPECT_FALSE(ui()->tutRepair->activeSelf());
    EXPECT_FALSE(ui()->notiRepair->activeSelf());
    EXPECT_FALSE(ui()->uiWarningExplosion->activeSelf());
    EXPECT_FALSE(ui()->buttonRepair->GetComponent<game::AttentionAnimation>()->isPlaying());
    EXPECT_EQ(icon->color, engine::Color::white());
    EXPECT_FALSE(gm->fxSmoke1->activeSelf());
    EXPECT_FALSE(gm->fxSmoke2->activeSelf());
    EXPECT_EQ(AllValues("ad_status").back(), "_ads_reward,repair_car,_succeed,_yes");
}

TEST_F(LoseFlowTest, DamageScoreCountsUpGroupsThousandsAndDecidesTheVizuRivozWin) {
    StartLevel();
    game::GameManager* gm = InertGameManager();
    engine::Slider* slider = ui()->sliderScoreVizuRivoz.get();

    // Track mode: the requirement stays 0, so the first hit already counts as enough (it has no use there).
    ui()->scoreDamage = 5;
    ui()->UpdateTextScore();
    EXPECT_TRUE(gm->isVizuRivozWin);
    Step(0.55);
    EXPECT_EQ(ui()->textScore->text, "05");
    EXPECT_FLOAT_EQ(slider->value(), 1);

    gm->isVizuRivozWin = false;
    ui()->scoreVizuRivozRequire = 40000;
    ui()->scoreDamage = 10500;
    ui()->UpdateTextScore();
    Step(0.25);
    EXPECT_GT(slider->value(), 0.2625f);  // on its way down from full
    Step(0.3);
    EXPECT_EQ(ui()->textScore->text, "10,500");
    EXPECT_NEAR(slider->value(), 10500.0f / 40000.0f, 1e-5);
    EXPECT_FALSE(gm->isVizuRivozWin);

    ui()->scoreDamage = 52000;
    ui()->UpdateTextScore();
    Step(0.55);
    EXPECT_EQ(ui()->textScore->text, "52,000");
    EXPECT_FLOAT_EQ(slider->value(), 1);  // clamped
    EXPECT_TRUE(gm->isVizuRivozWin);

    // Once the run is decided the display stands still.
    gm->isShowWin = true;
    ui()->scoreDamage = 99000;
    ui()->UpdateTextScore();
    Step(0.55);
    EXPECT_EQ(ui()->textScore->text, "52,000");
    gm->isShowWin = false;
    Lose();
    ui()->UpdateTextScore();
    Step(0.55);
    EXPECT_EQ(ui()->textScore->text, "52,000");
}

TEST_F(LoseFlowTest, CheckpointNotificationFadesInHoldsFadesOutAndRestartsWhenReachedAgain) {
    StartLevel();
    engine::CanvasGroup* group = ui()->checkPointCanvasGroup.get();
    ui()->ShowCheckPointNotification();
    EXPECT_TRUE(group->gameObject()->activeSelf());
    EXPECT_EQ(group->alpha, 0);
    Step(0.2);
    EXPECT_NEAR(group->alpha, 1, 1e-3);
    Step(0.5);
    EXPECT_NEAR(group->alpha, 1, 1e-3);  // holding
    Step(0.1);
    ui()->ShowCheckPointNotification();  // the next checkpoint, while this one fades out
    EXPECT_EQ(group->alpha, 0);
    Step(0.85);
    EXPECT_TRUE(group->gameObject()->activeSelf());  // the killed sequence did not hide it
    Step(0.1);
    EXPECT_FALSE(group->gameObject()->activeSelf());
}

TEST_F(LoseFlowTest, SkipButtonHidesTheIntroOverlayWithOrWithoutAnIntroInTheScene) {
    StartLevel();
    ui()->popupIntro->SetActive(true);
    Press(ui_.skipIntroButton);  // no intro in this scene: only the overlay goes
    EXPECT_FALSE(ui()->popupIntro->activeSelf());
    EXPECT_FALSE(ui()->levelIntro);
}

TEST_F(LoseFlowTest, PlayScreenShowsTheResetCountAndItsBackButton) {
    StartLevel();
    auto* go = engine::GameObject::CreateUI("Play");
    auto* play = go->AddComponent<game::TrackPlayUIController>();
    play->canvasGroup = go->AddComponent<engine::CanvasGroup>();
    play->textResetCount = engine::GameObject::CreateUI("Count")->AddComponent<engine::Text>();
    play->backButton = engine::GameObject::CreateUI("Back");
    int pauses = 0;
    play->OnPause = [&] { ++pauses; };
    play->Pause();
    play->Replay();  // no action set: nothing
    EXPECT_EQ(pauses, 1);

    play->SetResetRemainingCount(3);
    EXPECT_EQ(play->textResetCount->text, "x3");
    EXPECT_TRUE(play->backButton->activeSelf());
    play->SetBackButtonEnabled(false);
    EXPECT_FALSE(play->backButton->activeSelf());
    play->SetResetRemainingCount(0);
    EXPECT_FALSE(play->textResetCount->gameObject()->activeSelf());
    play->SetBackButtonEnabled(true);  // nothing left to reset
    EXPECT_FALSE(play->backButton->activeSelf());

    play->Show();
    EXPECT_EQ(play->canvasGroup->alpha, 0);
    Step(0.4);
    EXPECT_NEAR(play->canvasGroup->alpha, 1, 1e-3);
}
