// The home scene end to end on the real engine: the shipped content, a fresh profile in an in-memory store, both
// clocks driven by the test, and every step taken by tapping buttons through the event system.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "content/game_scene/game_runner.h"
#include "content/game_scene/game_scene.h"
#include "content/home_scene/home_config.h"
#include "content/home_scene/home_scene.h"
#include "engine/app/wall_clock.h"
#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "engine/ui/canvas.h"
#include "engine/ui/focus_navigator.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/frontend/loading_manager.h"
#include "game/frontend/main_menu_manager.h"
#include "game/frontend/track_complete_ui_controller.h"
#include "game/economy/daily_reward_popup.h"
#include "game/garage/garage_controller.h"
#include "game/ingame_ui/track_screens.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/user_data.h"
#include "game/profile/utility.h"
#include "game/services/remote_config_control.h"
#include "game/session/session_events.h"
#include "support/test_engine.h"
#include "vehicle/vehicle_system.h"

namespace {

using game::GarageController;
using game::MainMenuManager;

// Plays the home scene through taps, keys and a gamepad, and checks both what is shown on screen
// and what the profile holds. The constructor gives each test an empty store, a fixed wall clock
// and a new profile, and resets the static flags that would outlive a test. Most tests then call
// Boot, which registers the home and game scenes and waits for the loading to end; a test that
// needs a special profile changes it before that. Helpers such as Tap, RunUntil and OpenTrackList
// advance the engine themselves, so time moves only as the test asks.
class HomeFlow : public testing_support::EngineTest {
protected:
    // The order matters: the empty store and the clock are in place before the profile is loaded,
    // and Unload first drops the profile an earlier test may have left, so that Load starts from
    // the new store.
    HomeFlow() {
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        clock_ = std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0});
        engine::SetWallClock(clock_);
        game::UserData::Unload();
        game::UserData::Load(false);
        game::RemoteConfigControl::ResetToDefaults();
        game::SessionEvents::Clear();
        MainMenuManager::loadRemoteConfigCachedData = false;
        MainMenuManager::playSceneLoaded = false;
        engine::Time::set_timeScale(1);
    }
    // The profile and the wall clock are global, so both are dropped here and do not reach the
    // next test.
    ~HomeFlow() override {
        game::SessionEvents::Clear();
        game::UserData::Unload();
        engine::SetWallClock(nullptr);
    }
    static std::string ContentDir() { return (testing_support::SourceDir() / "content").string(); }
    game::UserData& profile() { return *game::UserData::current; }
    // Looked up again on each call instead of being kept in the fixture, because tests leave the
    // home scene and load it again, which replaces the menu. It is null while no menu exists.
    MainMenuManager* menu() { return MainMenuManager::Instance.get(); }
    GarageController* garage() { return GarageController::Instance.get(); }
    const game::HomeSceneBuild& home() { return game::LastHomeSceneBuild(); }
    // Gives -1 while no scene is active, so a wait for a scene index simply goes on during a
    // change of scene.
    int activeScene() {
        auto* s = engine().scenes().GetActiveScene();
        return s ? s->buildIndex() : -1;
    }

    void Boot() {
        game::RegisterHomeScene(engine().scenes(), {ContentDir()});
        game::GameSceneOptions o;
        o.contentDir = ContentDir();
        // The autopilot drives the level, so a test can reach the win popup without steering.
        o.autoplay = true;
        game::RegisterGameScene(engine().scenes(), o);
        engine().scenes().LoadImmediately(game::kHomeSceneIndex);
        ASSERT_TRUE(RunUntil([this] { return menu() && menu()->loadingDone; }, 10)) << "the loading never ended";
    }
    // Turns seconds into frames at 60 a second, so 10 seconds are at most 600 frames, and stops at
    // the first frame that meets the condition. The condition is first tested after a frame has
    // run. The last call gives the answer when the time is up, or when it was too short for a
    // single frame.
    bool RunUntil(const std::function<bool()>& until, double seconds) {
        for (int i = 0, n = static_cast<int>(seconds * 60); i < n; ++i) {
            Frames(1);
            if (until()) return true;
        }
        return until();
    }
    // Looks at the whole hierarchy, so an active panel under a hidden parent counts as not shown.
    // A null object counts as not shown too.
    static bool Shown(engine::GameObject* go) { return go && go->activeInHierarchy(); }
    // A player's tap: finger down on the widget's centre, a frame, finger up, a frame.
    void Tap(engine::GameObject* widget) {
        testing_support::TapWidget(engine(), widget);
    }
    // Lets callers pass a button or a list item directly; the assertion stops a null one before
    // its object is read.
    void Tap(engine::Component* c) {
        ASSERT_NE(c, nullptr);
        Tap(c->gameObject());
    }
    // Home panel -> Play -> mode list -> Track list, each after its entry animation.
    void OpenTrackList() {
        Tap(home().playButton);
        ASSERT_TRUE(Shown(menu()->goScrollMode.get()));
        Step(1.2);
        Tap(home().modeTrackButton);
        ASSERT_TRUE(Shown(menu()->goScrollTrack.get()));
        Step(1.0);
    }
    // A missing text gives a marker that matches no expected value, so the comparison fails with a
    // readable message instead of a crash.
    static std::string TextOf(const engine::Ref<engine::Text>& t) { return t ? t->text : "<none>"; }
    // Back home from a level the day's daily reward opens by itself (it is due); the player closes it unclaimed.
    void CloseDailyReward() {
        ASSERT_TRUE(RunUntil([this] { return Shown(home().economy.daily->gameObject()); }, 1));
        // Waits for the popup's entry before tapping its close button; the longer wait after the
        // tap lets it finish closing before the check.
        Step(1.2);
        Tap(home().economy.dailyClose);
        Step(1.5);
        ASSERT_FALSE(Shown(home().economy.daily->gameObject()));
    }
    std::shared_ptr<engine::ManualWallClock> clock_;
};

TEST_F(HomeFlow, FreshProfileBootsToTheHomePanelBehindTheLoadingSequence) {
    // Only the home scene is registered here and Boot is not used, since Boot would run past the
    // loading phase that this test looks into.
    game::RegisterHomeScene(engine().scenes(), {ContentDir()});
    engine().scenes().LoadImmediately(game::kHomeSceneIndex);
    Frames(2);
    ASSERT_NE(menu(), nullptr);
    EXPECT_EQ(home().configError, "");
    game::LoadingManager* lm = game::LoadingManager::Instance();
    EXPECT_EQ(lm->checkpointIndex, -1);
    // The panel covers the home screen through the title fill and the fixed wait.
    Step(5.5);
    // At this point the title is more than half filled but not full, and the loading has to end
    // within the next two seconds. The two checks on the fill catch a bar that jumps to the end as
    // well as one that does not move.
    EXPECT_FALSE(menu()->loadingDone);
    EXPECT_GT(lm->imageTitle->fillAmount(), 0.5f);
    EXPECT_LT(lm->imageTitle->fillAmount(), 1.0f);
    ASSERT_TRUE(RunUntil([this] { return menu()->loadingDone; }, 2));
    EXPECT_FLOAT_EQ(lm->imageTitle->fillAmount(), 1.0f);
    EXPECT_TRUE(Shown(menu()->popupHome.get()));
    EXPECT_FALSE(Shown(menu()->popupListLevel.get()));
    EXPECT_EQ(TextOf(menu()->textCash), "0");
    EXPECT_EQ(TextOf(menu()->textDiamond), "0");
    EXPECT_EQ(TextOf(menu()->textTrackUnlocked), "1/20");
    EXPECT_EQ(TextOf(menu()->textVersion), "Version " + engine::Application::version());
    EXPECT_TRUE(MainMenuManager::playSceneLoaded);
    EXPECT_TRUE(profile().tempData.logEvent_FirstSessionLoadingCompleted);
}

TEST_F(HomeFlow, LevelListsShowLocksAndRewardsAndBackReturnsStepByStep) {
    Boot();
    OpenTrackList();
    const auto& items = menu()->trackItems;
    ASSERT_EQ(items.size(), 20u);
    ASSERT_EQ(menu()->vizuRivozItems.size(), 4u);
    for (int i = 0; i < 20; ++i) {
        SCOPED_TRACE(i);
        const auto& it = items[static_cast<size_t>(i)];
        EXPECT_EQ(TextOf(it->textTrack), "TRACK " + std::to_string(i + 1));
        // A fresh profile has one level open, so index 0 alone can be pressed and the other 19
        // carry the lock.
        EXPECT_EQ(it->buttonSelect->interactable, i == 0);
        EXPECT_EQ(it->goLock->activeSelf(), i != 0);
        // Rewards grow in a straight line with the index: 500 cash and 5 diamonds for the first
        // level, 10000 and 100 for the twentieth.
        EXPECT_EQ(TextOf(it->textRewardCash), std::to_string(500 + 500 * i));
        EXPECT_EQ(TextOf(it->textRewardDiamond), std::to_string(5 + 5 * i));
    }
    // The fourth VizuRivoz level: a base of 3000 and three steps of 500 make 4500.
    EXPECT_EQ(TextOf(menu()->vizuRivozItems[3]->textRewardCash), "4500");
    // With only the first level open the list rests at its starting offset. The test that wins a
    // level compares against the same 590 after the list has scrolled.
    EXPECT_FLOAT_EQ(menu()->tfTrackUI->anchoredPosition().x, 590.0f);
    // The VizuRivoz frame is locked until more than 15 Track levels are open.
    EXPECT_TRUE(menu()->frameModes[1]->lockObject->activeSelf());
    EXPECT_EQ(TextOf(menu()->frameModes[1]->textLevelUnlock), "15");
    EXPECT_EQ(TextOf(menu()->frameModes[0]->textProgress), "1/20");

    // A locked level does nothing.
    Tap(items[1].get());
    EXPECT_TRUE(Shown(menu()->goScrollTrack.get()));
    EXPECT_FALSE(Shown(menu()->popupGarage.get()));
    // Back: the list closes to the mode list, then the popup to the home panel.
    Tap(home().listBackButton);
    // The switch back to the mode list is complete within the tap's own frames, while closing the
    // whole popup below takes half a second.
    EXPECT_FALSE(Shown(menu()->goScrollTrack.get()));
    EXPECT_TRUE(Shown(menu()->goScrollMode.get()));
    Tap(home().listBackButton);
    Step(0.5);
    EXPECT_FALSE(Shown(menu()->popupListLevel.get()));
    EXPECT_TRUE(Shown(menu()->popupHome.get()));
}

TEST_F(HomeFlow, UnlockACarWithCashPlayTrackOneWinAndComeHome) {
    Boot();
    profile().cash = 100000;
    // The cash was written straight into the profile, which does not touch the label, so the menu
    // is told to show it.
    menu()->SetCashUI();
    OpenTrackList();
    Tap(menu()->trackItems[0].get());
    ASSERT_TRUE(Shown(menu()->popupGarage.get()));
    // A garage reached by choosing a level differs from the one opened from the home panel: it has
    // no Ready button, and the loading manager records that it was not entered from home.
    EXPECT_FALSE(Shown(home().garageReadyButton->gameObject()));
    EXPECT_FALSE(game::LoadingManager::Instance()->isInGarageHome);
    // The tap on the level has already stored the choice, counted from 0, which the game scene
    // will need after Play.
    EXPECT_EQ(profile().currentTrackSelected, 0);
    EXPECT_EQ(profile().currentModeSelected, game::GameMode::Track);

    // The first car sold for cash.
    GarageController* g = garage();
    ASSERT_NE(g, nullptr);
    // The strip has one frame for each vehicle template in the same order, which is why the same
    // index is used for both further down.
    ASSERT_EQ(g->carCount(), engine::VehicleSystem::Get().templateCount());
    // Stays -1 if no locked car has a cash price, and the assertion after the loop then stops the
    // test before the index is used.
    int car = -1;
    for (int i = 0; i < g->carCount() && car < 0; ++i)
        if (g->listCarUIFrames[static_cast<size_t>(i)]->isLock && g->listCarUIFrames[static_cast<size_t>(i)]->costCash > 0)
            car = i;
    ASSERT_GE(car, 0);
    const int price = g->listCarUIFrames[static_cast<size_t>(car)]->costCash;
    ASSERT_LE(price, 100000);
    // Owned Sedan: no unlock button.
    EXPECT_FALSE(Shown(g->buttonUnlockCarCash->gameObject()));
    Tap(g->listCarUIFrames[static_cast<size_t>(car)].get());
    Step(0.4);
    ASSERT_EQ(g->selectedIndex(), car);
    ASSERT_TRUE(Shown(g->buttonUnlockCarCash->gameObject()));
    EXPECT_FALSE(Shown(g->buttonUnlockCarAds->gameObject()));
    EXPECT_EQ(g->buttonUnlockCarCash->transform()->GetChild(0)->GetComponent<engine::Text>()->text,
              std::to_string(price));
    EXPECT_EQ(g->textCarName->text, engine::VehicleSystem::Get().GetTemplate(car)->name);
    Tap(g->buttonUnlockCarCash.get());
    EXPECT_EQ(profile().cash, 100000 - price);
    EXPECT_EQ(TextOf(menu()->textCash), game::Utility::Convert(100000 - price));
    // The profile lists owned cars by the template's name, not by index.
    const std::string id = engine::VehicleSystem::Get().GetTemplate(car)->name;
    EXPECT_NE(std::find(profile().carData.carIds.begin(), profile().carData.carIds.end(), id),
              profile().carData.carIds.end());
    EXPECT_FALSE(g->listCarUIFrames[static_cast<size_t>(car)]->isLock);
    EXPECT_FALSE(Shown(g->buttonUnlockCarCash->gameObject()));
    EXPECT_EQ(profile().currentCarSelected, 0) << "unlocking does not select";

    // Play: the car is selected and the game scene loads after the fade.
    Tap(home().garagePlayButton);
    // Buying left the selection at 0; pressing Play is what stores the shown car.
    EXPECT_EQ(profile().currentCarSelected, car);
    ASSERT_TRUE(RunUntil([this] { return activeScene() == game::kGameSceneIndex && game::UIManager::Instance; }, 3));
    // Read after the purchase and before the win, so that the comparisons at the end measure what
    // the level brought in, not what the car cost.
    const int cashBefore = profile().cash;
    const int diamondBefore = profile().diamond;
    game::UIManager* ui = game::UIManager::Instance.get();
    // Up to four simulated minutes for the autopilot to finish the level.
    ASSERT_TRUE(RunUntil([&] { return ui->popupWin && Shown(ui->popupWin->gameObject()); }, 240))
        << "the autopilot did not win Track 1 in car " << car;
    Step(2.5);
    Tap(game::LastGameSceneBuild().ui.winHomeButton);
    // The active scene, the menu and the end of the loading are all required: the scene can be
    // active before its menu is ready for taps.
    ASSERT_TRUE(RunUntil([this] { return activeScene() == game::kHomeSceneIndex && menu() && menu()->loadingDone; },
                         12));
    // The popup would otherwise lie over the home panel and catch the taps that follow.
    CloseDailyReward();
    EXPECT_EQ(profile().numTrackUnlocked, 2);
    EXPECT_GT(profile().cash, cashBefore);
    EXPECT_GT(profile().diamond, diamondBefore);
    EXPECT_EQ(TextOf(menu()->textCash), game::Utility::Convert(profile().cash));
    EXPECT_EQ(TextOf(menu()->textDiamond), game::Utility::Convert(profile().diamond));
    EXPECT_EQ(TextOf(menu()->textTrackUnlocked), "2/20");
    EXPECT_EQ(game::LoadingManager::Instance()->checkpointIndex, -1);
    // Level 2 is open now, and the list scrolls to it.
    OpenTrackList();
    EXPECT_TRUE(menu()->trackItems[1]->buttonSelect->interactable);
    EXPECT_FALSE(menu()->trackItems[2]->buttonSelect->interactable);
    // Opening level 2 moves the list by -785.6 from its resting offset of 590, to -195.6.
    EXPECT_NEAR(menu()->tfTrackUI->anchoredPosition().x, -785.6f + 590.0f, 0.01f);
}

// Home from the pause popup and from the lose popup loads the home screen (not the level again).
TEST_F(HomeFlow, HomeFromThePauseAndTheLosePopupsOpensTheHomeScreen) {
    Boot();
    // Both ways run in one session without a new Boot, so the second round also shows that the
    // home screen left by the first can start a level again.
    for (const char* way : {"pause", "lose"}) {
        SCOPED_TRACE(way);
        OpenTrackList();
        Tap(menu()->trackItems[0].get());
        Step(1.5);
        Tap(home().garagePlayButton);
        ASSERT_TRUE(RunUntil([this] { return activeScene() == game::kGameSceneIndex && game::UIManager::Instance; }, 3));
        Step(1.0);
        // Taken inside the loop, after the game scene has loaded, because each round builds that
        // scene and its buttons anew.
        const game::GameSceneUI& ui = game::LastGameSceneBuild().ui;
        if (std::string(way) == "pause") {
            // The pause button shows once the level's intro has handed the car to the player.
            ASSERT_TRUE(RunUntil([&ui] { return Shown(ui.pauseButton->gameObject()); }, 20));
            Tap(ui.pauseButton);
            ASSERT_TRUE(Shown(ui.popupPause->gameObject()));
            Tap(ui.pauseHomeButton);
        } else {
            // Called directly, so the test does not depend on how the car is driven into a loss.
            game::UIManager::Instance->ShowPopupLose("TEST");
            Step(2.5);
            Tap(ui.loseHomeButton);
        }
        ASSERT_TRUE(RunUntil([this] { return activeScene() == game::kHomeSceneIndex && menu() && menu()->loadingDone; },
                             12));
        // The reward was closed unclaimed in the first round, so it is still due and opens again
        // in the second.
        CloseDailyReward();
        EXPECT_TRUE(Shown(menu()->popupHome.get()));
        EXPECT_EQ(game::LoadingManager::Instance()->checkpointIndex, -1);
        // Neither leaving from pause nor losing opens the next level.
        EXPECT_EQ(profile().numTrackUnlocked, 1);
    }
}

TEST_F(HomeFlow, GarageRefusesWhatItCannotPayAndGuardsAnOldProfile) {
    // Written before Boot, so the scene comes up with an index that has no car. The garage must
    // fall back to the first car instead of reading past its list.
    profile().currentCarSelected = 99;  // from an old, longer catalogue
    Boot();
    Tap(home().garageButton);
    ASSERT_TRUE(Shown(menu()->popupGarage.get()));
    EXPECT_TRUE(game::LoadingManager::Instance()->isInGarageHome);
    GarageController* g = garage();
    EXPECT_EQ(g->selectedIndex(), 0);
    int car = -1;
    for (int i = 0; i < g->carCount() && car < 0; ++i)
        if (g->listCarUIFrames[static_cast<size_t>(i)]->costCash > 0) car = i;
    ASSERT_GE(car, 0);
    Tap(g->listCarUIFrames[static_cast<size_t>(car)].get());
    // One below the price, the closest balance that must be refused; neither the cash nor the lock
    // may change.
    profile().cash = g->listCarUIFrames[static_cast<size_t>(car)]->costCash - 1;
    Tap(g->buttonUnlockCarCash.get());
    EXPECT_EQ(profile().cash, g->listCarUIFrames[static_cast<size_t>(car)]->costCash - 1);
    EXPECT_TRUE(g->listCarUIFrames[static_cast<size_t>(car)]->isLock);
    // Too little cash opens the cash offer; closed, the garage is as it was.
    ASSERT_TRUE(Shown(menu()->popupOfferCash.get()));
    Tap(home().economy.offerCashClose);
    ASSERT_FALSE(Shown(menu()->popupOfferCash.get()));
    // Exactly the price is enough.
    profile().cash += 1;
    Tap(g->buttonUnlockCarCash.get());
    // A balance equal to the price is accepted and ends at 0.
    EXPECT_EQ(profile().cash, 0);
    EXPECT_FALSE(g->listCarUIFrames[static_cast<size_t>(car)]->isLock);
    // Ready keeps the shown car and goes home.
    Tap(home().garageReadyButton);
    EXPECT_EQ(profile().currentCarSelected, car);
    EXPECT_TRUE(Shown(menu()->popupHome.get()));
    EXPECT_FALSE(Shown(menu()->popupGarage.get()));
}

TEST_F(HomeFlow, AnOpenVizuRivozModeShowsItsFourLevelsAndTheBackKeyStepsBack) {
    // 16 is the smallest count above the limit of 15, so this is the first profile for which the
    // mode opens. Both counts are set before Boot, so the lists are built from them.
    profile().numTrackUnlocked = 16;
    profile().numTrackVizuRivozUnlocked = 2;
    Boot();
    Tap(home().playButton);
    Step(1.2);
    game::ModeUIFrame* vizu = menu()->frameModes[1].get();
    EXPECT_FALSE(vizu->lockObject->activeSelf());
    EXPECT_EQ(TextOf(vizu->textProgress), "2/4");
    EXPECT_EQ(TextOf(menu()->frameModes[0]->textProgress), "16/20");
    Tap(home().modeVizuRivozButton);
    ASSERT_TRUE(Shown(menu()->goScrollVizuRivoz.get()));
    Step(1.0);
    const auto& items = menu()->vizuRivozItems;
    ASSERT_EQ(items.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(Shown(items[static_cast<size_t>(i)]->gameObject()));
        // Two levels are unlocked, so indexes 0 and 1 can be pressed while 2 and 3 are shown but
        // locked.
        EXPECT_EQ(items[static_cast<size_t>(i)]->buttonSelect->interactable, i < 2) << i;
        EXPECT_EQ(TextOf(items[static_cast<size_t>(i)]->textRewardDiamond), std::to_string(30 + 5 * i));
    }
    Tap(items[1].get());
    ASSERT_TRUE(Shown(menu()->popupGarage.get()));
    EXPECT_EQ(profile().currentModeSelected, game::GameMode::VizuRivoz);
    // The index counts within the chosen mode, so 1 together with VizuRivoz means that mode's
    // second level.
    EXPECT_EQ(profile().currentTrackSelected, 1);
    // Escape: garage -> the VizuRivoz list again -> the mode list -> home.
    auto escape = [this] {
        // Press and release go into separate frames, so the engine sees a full key stroke and the
        // next escape counts as a new one.
        engine().input().QueueKey(engine::Key::Escape, true);
        Frames(1);
        engine().input().QueueKey(engine::Key::Escape, false);
        Frames(1);
    };
    escape();
    EXPECT_FALSE(Shown(menu()->popupGarage.get()));
    // The garage goes back to the list it was opened from, not to the Track list or the mode list.
    EXPECT_TRUE(Shown(menu()->goScrollVizuRivoz.get()));
    Step(1.0);
    escape();
    EXPECT_TRUE(Shown(menu()->goScrollMode.get()));
    Step(1.0);
    escape();
    Step(0.5);
    EXPECT_FALSE(Shown(menu()->popupListLevel.get()));
    EXPECT_TRUE(Shown(menu()->popupHome.get()));
}

// Keys and a gamepad through the whole road to the garage: the focus comes up on each screen's main button,
// moves between the buttons on screen (never to a covered, locked or hidden one), presses as a tap would, and a
// touch hides it.
TEST_F(HomeFlow, KeysAndAGamepadMoveTheFocusAndPressThroughTheMenus) {
    Boot();
    Step(0.6);  // the loading panel's fade
    engine::FocusNavigator* nav = home().navigator;
    ASSERT_NE(nav, nullptr);
    auto key = [this](engine::Key k) { testing_support::PressKey(engine(), k); };
    EXPECT_FALSE(nav->shown()) << "no frame before a key is used";

    key(engine::Key::Down);
    EXPECT_EQ(nav->focused(), home().playButton) << "the first key brings the focus up on Play";
    key(engine::Key::Left);
    EXPECT_EQ(nav->focused(), home().garageButton);
    key(engine::Key::Right);
    EXPECT_EQ(nav->focused(), home().playButton);
    key(engine::Key::Up);
    EXPECT_NE(nav->focused(), home().cheatButton) << "the hidden control is never offered";
    EXPECT_TRUE(nav->focused() == home().getDiamondButton || nav->focused() == home().getCashButton)
        << "up from Play: a gift button";
    // Looks through the whole list of buttons on offer, since the single move above would miss a
    // hidden control that another direction could reach.
    for (engine::Button* b : engine::FocusNavigator::Candidates()) EXPECT_NE(b, home().cheatButton);

    // A touch hides the frame; the next key brings it back where it was.
    engine().input().QueueTouch(7, engine::TouchPhase::Began, {10, 10});
    Frames(1);
    engine().input().QueueTouch(7, engine::TouchPhase::Ended, {10, 10});
    Frames(1);
    EXPECT_FALSE(nav->shown());
    key(engine::Key::Right);
    EXPECT_TRUE(nav->shown());

    // The gamepad's stick moves as the pad does, once a push.
    nav->Hide();
    key(engine::Key::Down);
    engine().input().SetAxis("Horizontal", -1);
    Frames(1);
    EXPECT_EQ(nav->focused(), home().garageButton);
    // The stick stays pushed for five more frames without moving the focus again. If a held stick
    // repeated, one push to the right would not be sure to lead back to Play.
    Frames(5);
    // The stick has to pass through the centre before a further push counts as a new one.
    engine().input().SetAxis("Horizontal", 0);
    Frames(1);
    engine().input().SetAxis("Horizontal", 1);
    Frames(1);
    EXPECT_EQ(nav->focused(), home().playButton);
    engine().input().SetAxis("Horizontal", 0);
    Frames(1);

    // Play with the gamepad's pad and A: the mode list, the focus on the open Track frame (VizuRivoz is locked).
    nav->Hide();
    key(engine::Key::Down);
    ASSERT_EQ(nav->focused(), home().playButton);
    key(engine::Key::GamepadA);
    ASSERT_TRUE(Shown(menu()->goScrollMode.get())) << "A pressed Play";
    Step(1.2);
    // No key was pressed on the new screen: the focus moves there by itself once the old button is
    // covered.
    EXPECT_EQ(nav->focused(), home().modeTrackButton) << "the focus went to the new screen";
    key(engine::Key::Right);
    EXPECT_EQ(nav->focused(), home().modeTrackButton) << "the locked mode is skipped";
    key(engine::Key::Return);
    ASSERT_TRUE(Shown(menu()->goScrollTrack.get()));
    Step(1.0);
    EXPECT_EQ(nav->focused(), menu()->trackItems[0]->buttonSelect.get()) << "the one open level";
    key(engine::Key::Right);
    // Where the focus goes instead is left open; what matters is that the locked level is passed
    // over and that Left leads back to the open one.
    EXPECT_NE(nav->focused(), menu()->trackItems[1]->buttonSelect.get()) << "level 2 is locked";
    key(engine::Key::Left);
    ASSERT_EQ(nav->focused(), menu()->trackItems[0]->buttonSelect.get());

    // The third way to press a button in this test, after the gamepad's A and Return.
    key(engine::Key::Space);
    ASSERT_TRUE(Shown(menu()->popupGarage.get()));
    Step(1.2);
    ASSERT_NE(nav->focused(), nullptr);
    // Accepts any button inside the garage popup, so the test does not depend on which one is the
    // default.
    EXPECT_TRUE(nav->focused()->transform()->IsChildOf(menu()->popupGarage->transform())) << "a garage button";
    key(engine::Key::Escape);
    EXPECT_TRUE(Shown(menu()->goScrollTrack.get()));
}

// A popup that another screen opens over the menu takes the focus to its own buttons, with no wiring: what it
// covers cannot be focused or pressed.
TEST_F(HomeFlow, APopupOverTheMenuTakesTheFocusWithoutWiring) {
    Boot();
    Step(0.6);
    engine::FocusNavigator* nav = home().navigator;
    testing_support::PressKey(engine(), engine::Key::Down);
    ASSERT_EQ(nav->focused(), home().playButton);

    // The popup is built from plain engine parts: a canvas sorted at 40, an image as cover and one
    // button. Nothing here tells the navigator about it, so the focus can follow only if the
    // navigator works out for itself what is reachable.
    engine::GameObject* popup = engine::GameObject::CreateUI("SomePopup");
    popup->AddComponent<engine::Canvas>()->sortingOrder = 40;
    auto* cover = popup->AddComponent<engine::Image>();
    cover->color = engine::Color(0, 0, 0, 0.6f);
    engine::GameObject* okGo = engine::GameObject::CreateUI("Ok");
    okGo->transform()->SetParent(popup->transform(), false);
    static_cast<engine::RectTransform*>(okGo->transform())->set_sizeDelta({200, 100});
    okGo->AddComponent<engine::Image>();
    auto* ok = okGo->AddComponent<engine::Button>();
    int presses = 0;
    // The handler counts the press and hides the popup, so one key stroke tests both that the
    // button was pressed once and that the focus returns to the menu.
    ok->onClick.AddListener([&presses, popup] {
        ++presses;
        popup->SetActive(false);
    });
    // The navigator gets one frame to notice the new canvas.
    Frames(1);
    EXPECT_EQ(nav->focused(), ok) << "the popup's button took the focus";
    testing_support::PressKey(engine(), engine::Key::Left);
    EXPECT_EQ(nav->focused(), ok) << "nothing under the popup can be reached";
    testing_support::PressKey(engine(), engine::Key::Return);
    EXPECT_EQ(presses, 1);
    // The same key would have opened the mode list if Play had still held the focus.
    EXPECT_FALSE(Shown(menu()->goScrollMode.get())) << "Play under the popup was not pressed";
    EXPECT_EQ(nav->focused(), home().playButton) << "back on the menu once the popup closed";
}

TEST_F(HomeFlow, FiveQuickTapsOnTheHiddenControlOpenEverything) {
    Boot();
    ASSERT_NE(home().cheatButton, nullptr);
    for (int i = 0; i < 4; ++i) Tap(home().cheatButton);
    EXPECT_EQ(menu()->countCheat, 4);
    // Three seconds are too long a gap, so the next tap sets the count back to 0 and is not
    // counted itself.
    clock_->AdvanceSeconds(3);
    Tap(home().cheatButton);  // after the pause: only resets
    EXPECT_EQ(menu()->countCheat, 0);
    for (int i = 0; i < 4; ++i) {
        clock_->AdvanceSeconds(1);  // a gap of one second still counts
        Tap(home().cheatButton);
    }
    EXPECT_EQ(profile().numTrackUnlocked, 1);
    // The four spaced taps brought the count from 0 to 4, which opens nothing yet; this tap makes
    // it 5 and unlocks everything.
    Tap(home().cheatButton);  // the sixth after the pause
    EXPECT_EQ(profile().numTrackUnlocked, 20);
    EXPECT_EQ(profile().numTrackVizuRivozUnlocked, 4);
    EXPECT_TRUE(profile().adsData.removedAds);
    EXPECT_EQ(profile().carData.carIds.size(), static_cast<size_t>(engine::VehicleSystem::Get().templateCount()));
    // The home scene is loaded again, with every level open.
    ASSERT_TRUE(RunUntil([&] { return menu() && !menu()->loadingDone; }, 1)) << "the home scene was not reloaded";
    // The wait before this one sees loadingDone turn false. Without it the old menu, whose loading
    // is long done, would satisfy this condition at once and the checks would read the wrong
    // scene.
    ASSERT_TRUE(RunUntil([&] { return menu() && menu()->loadingDone; }, 10));
    EXPECT_EQ(TextOf(menu()->textTrackUnlocked), "20/20");
    EXPECT_TRUE(menu()->trackItems[19]->buttonSelect->interactable);
}

TEST(GarageStrip, ScrollsTheShownCarIntoTheMiddleSlot) {
    struct Case {
        int id, n;
        // The values follow -296 times the index less 2, held between 0 and n - 5. Car 5 of 12
        // gives 3 * 296 = 888. Car 11 of 12 would give 9 steps but stops at 7, which is 2072, so
        // the strip ends flush with its last frame.
        float x;
    } cases[] = {{0, 12, 0}, {1, 12, 0}, {2, 12, 0}, {5, 12, -888}, {11, 12, -2072}, {16, 17, -3552},
                 {3, 3, 0},  {4, 4, 0}};  // a strip shorter than the five slots never scrolls
    for (const Case& c : cases) EXPECT_FLOAT_EQ(GarageController::StripX(c.id, c.n), c.x) << c.id << " of " << c.n;
    // The number is held between 1 and the level count, so 0 shows as 1 and 25 shows as 20.
    EXPECT_EQ(MainMenuManager::ProgressText(0), "1/20");
    EXPECT_EQ(MainMenuManager::ProgressText(25), "20/20");
}

TEST(HomeConfigFile, ABrokenFileNamesTheField) {
    auto good = game::LoadHomeConfig((testing_support::SourceDir() / "content").string());
    ASSERT_TRUE(good.ok()) << good.error;
    EXPECT_EQ(good->track.count, 20);
    EXPECT_EQ(good->vizuRivoz.cashBase, 3000);
    // The text lacks the wait field and the whole levelLists part. Both have to appear in the
    // message, so the parser must go on after the first problem and report them together.
    auto bad = game::ParseHomeConfig(R"({"loading": {"titleDelay": 0.3, "titleFill": 5.7}})", "home.json");
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error.find("home.json: loading.wait: missing field"), std::string::npos) << bad.error;
    EXPECT_NE(bad.error.find("levelLists"), std::string::npos) << bad.error;
}

// A whole session through the menus, as the binary plays it with --headless --autoplay --levels 2.
TEST_F(HomeFlow, AutoplaySessionWinsTwoLevelsThroughTheMenus) {
    // Boot is not called: with fromHome set, the runner starts from the home screen itself, here
    // in the test's own process and on the fixture's profile.
    game::GameRunOptions o;
    o.fromHome = true;
    o.autoplay = true;
    o.levels = 2;
    o.contentDir = ContentDir();
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const int code = game::RunHeadlessGame(o, out);
    // The runner left the file position at the end, so it goes back to the start before the text
    // is read.
    std::rewind(out);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    std::fclose(out);
    EXPECT_EQ(code, 0) << text;
    // Each line is searched from the start of the text, so this checks that it appears, not in
    // which order.
    for (const char* line : {"screen home cash 0 diamonds 0 tracks 1/20\n", "screen modes\n", "screen levels Track\n",
                             "screen garage\n", "screen game Track 1\n", "screen game Track 2\n", "popup win\n",
                             "screen home cash 770 diamonds 5 tracks 2/20\n", "popup daily\n", "press daily claim\n",
                             "tracks 3/20\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    // Takes the text from the last result to the end, so the win must be the final line with
    // nothing printed after it.
    EXPECT_EQ(text.substr(text.rfind("result:")), "result: win\n") << text;
    // One level was open at the start and each of the two wins opened the next, which makes 3.
    EXPECT_EQ(profile().numTrackUnlocked, 3);
}

}  // namespace
