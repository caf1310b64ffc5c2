// The pause and settings popup (game time, volumes, graphics quality) and the fade transition.
#include <gtest/gtest.h>

#include "engine/input/input.h"
#include "engine/render/quality_settings.h"
#include "engine/tween/tween.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/ingame_ui/track_screens.h"
#include "game/ui/simple_slider.h"
#include "game_ui_fixture.h"
#include "vehicle/vehicle_system.h"

using namespace gameui_test;
using game::TrackPauseUIController;

namespace {

class PauseTest : public GameUiTest {
protected:
    TrackPauseUIController* pause() { return ui_.popupPause; }
    engine::EventSystem* events() { return engine::EventSystem::current(); }

    // One press of a key: down in one frame, up in the next.
    void Key(engine::Key k) {
        engine().input().QueueKey(k, true);
        Frames(1);
        engine().input().QueueKey(k, false);
        Frames(1);
    }

    // A finger pressed on the knob and dragged to `to` (screen pixels).
    void Drag(engine::GameObject* knob, engine::Vector2 to) {
        const engine::Vector2 from = engine::EventSystem::ScreenCenterOf(knob);
        auto touch = [&](engine::Vector2 at, engine::TouchPhase phase) {
            engine::Touch t;
            t.fingerId = 3;
            t.position = at;
            t.phase = phase;
            events()->ProcessTouch(t);
        };
        touch(from, engine::TouchPhase::Began);
        touch((from + to) * 0.5f, engine::TouchPhase::Moved);
        touch(to, engine::TouchPhase::Moved);
        touch(to, engine::TouchPhase::Ended);
    }
};

}  // namespace

TEST_F(PauseTest, PauseStopsTheGameClockWhileRealTimeWaitsGoOn) {
    StartLevel();
    ASSERT_FALSE(ads_->doneAdsInterval);  // the start-up pacing wait (real time) is running
    int gameDelayDone = 0;
    engine::Tween::DelayedCall(1.0f, [&] { ++gameDelayDone; });  // a level-flow delay on the game clock
    Press(ui_.pauseButton);
    EXPECT_TRUE(pause()->gameObject()->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 0);
    const double gameTime = engine::Time::time();

    // A rewarded ad watched while the game stands still.
    MakeRewardedReady();
    int granted = 0;
    ads_->ShowRewardedAd([&] { ++granted; }, "test", nullptr);
    ASSERT_TRUE(max().Display(SimAdFormat::Rewarded));

    ASSERT_TRUE(max().EarnReward());
    Step(0.3);
    EXPECT_EQ(granted, 1);  // the grant delay is real time
    ASSERT_TRUE(max().Close());
    Step(game::RemoteConfigControl::interstitialAds_Interval + 1.0);
    EXPECT_EQ(gameDelayDone, 0);
    EXPECT_DOUBLE_EQ(engine::Time::time(), gameTime);
    EXPECT_TRUE(ads_->doneAdsInterval);  // the pacing wait ran out while paused

    Press(ui_.pauseContinueButton);
    EXPECT_FALSE(pause()->gameObject()->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 1);
    Step(1.05);
    EXPECT_EQ(gameDelayDone, 1);
}

TEST_F(PauseTest, EscapeBackAndStartPauseAndResumeLikeTheButtons) {
    StartLevel();
    int pauseClicks = 0, continueClicks = 0;
    ui_.pauseButton->onClick.AddListener([&] { ++pauseClicks; });
    ui_.pauseContinueButton->onClick.AddListener([&] { ++continueClicks; });
    int n = 0;
    for (const engine::Key k : {engine::Key::Escape, engine::Key::Back, engine::Key::GamepadStart}) {
        SCOPED_TRACE(static_cast<int>(k));
        ++n;
        Key(k);
        EXPECT_TRUE(pause()->gameObject()->activeSelf());
        EXPECT_EQ(engine::Time::timeScale(), 0);
        EXPECT_EQ(pauseClicks, n);
        Key(k);
        EXPECT_FALSE(pause()->gameObject()->activeSelf());
        EXPECT_EQ(engine::Time::timeScale(), 1);
        EXPECT_EQ(continueClicks, n);
    }
    // Held down, a key counts once.
    engine().input().QueueKey(engine::Key::Escape, true);
    Frames(5);
    EXPECT_TRUE(pause()->gameObject()->activeSelf());
    engine().input().QueueKey(engine::Key::Escape, false);
    Frames(1);
    EXPECT_TRUE(pause()->gameObject()->activeSelf());
    Key(engine::Key::Escape);
    EXPECT_FALSE(pause()->gameObject()->activeSelf());
}

TEST_F(PauseTest, PauseKeysDoNothingWhereATapCouldNotReachTheButton) {
    StartLevel();
    // Behind the lose popup the pause button cannot be tapped, nor pressed by a key.
    ui_.uiManager->ShowPopupLose("YOUR CAR IS OUT OF RANGE!");
    Step(1.0);
    Key(engine::Key::Escape);
    EXPECT_FALSE(pause()->gameObject()->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_FALSE(events()->ClickWidget(ui_.pauseButton->gameObject()));
}

TEST_F(PauseTest, APauseKeyIgnoresAButtonThatIsSwitchedOff) {
    StartLevel();
    ui_.pauseButton->interactable = false;
    Key(engine::Key::Escape);
    EXPECT_FALSE(pause()->gameObject()->activeSelf());
    ui_.pauseButton->interactable = true;
    ui_.pauseButton->gameObject()->SetActive(false);
    Key(engine::Key::Escape);
    EXPECT_FALSE(pause()->gameObject()->activeSelf());
    ui_.pauseButton->gameObject()->SetActive(true);
    Key(engine::Key::Escape);
    EXPECT_TRUE(pause()->gameObject()->activeSelf());
}

TEST_F(PauseTest, HomeFromThePauseLoadsTheHomeSceneAndGameTimeRunsAgain) {
    StartLevel();
    Press(ui_.pauseButton);
    ASSERT_EQ(engine::Time::timeScale(), 0);
    Press(ui_.pauseHomeButton);
    FinishLoad();
    EXPECT_EQ(homeLoads_, 1);
    EXPECT_EQ(engine::Time::timeScale(), 1);  // the popup went with its scene
}

// Restart, from the pause popup and from the HUD: the restart interstitial first (the level holds still behind
// it), then the level again from the last checkpoint reached; a second tap while the ad shows adds nothing.
TEST_F(PauseTest, RestartShowsItsInterstitialThenReloadsTheLevelAtTheCheckpoint) {
    struct Case {
        const char* from;
        bool viaPause;
    } cases[] = {{"pause popup", true}, {"HUD", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        if (gameLoads_ == 0) StartLevel();
        InertGameManager();
        loading()->checkpointIndex = 1;
        const int loadsBefore = gameLoads_;
        MakeInterstitialDue();
        ClearEvents();

        if (c.viaPause) {
            Press(ui_.pauseButton);
            Press(ui_.pauseRestartButton);
            Press(ui_.pauseRestartButton);
        } else {
            ui_.hudControls->SetActive(true);
            Press(ui_.restartButton);
            Press(ui_.restartButton);
        }
        EXPECT_EQ(Params("click_button"),
                  (std::vector<std::string>{"button_name=_reset_click", "level=1", "game_mode=Track"}));
        EXPECT_EQ(Count("click_button"), 1u);
        ASSERT_TRUE(max().Display(SimAdFormat::Interstitial));
        FinishLoad();
        EXPECT_EQ(gameLoads_, loadsBefore);  // nothing happens while the ad is on screen
        EXPECT_EQ(engine::Time::timeScale(), 0);
        EXPECT_EQ(AllValues("ad_status").back(), "_force_ads,replay_instant,_succeed,_yes");
        ASSERT_TRUE(max().Close());
        FinishLoad();

        EXPECT_EQ(gameLoads_, loadsBefore + 1);
        EXPECT_TRUE(loading()->isIngame);
        EXPECT_EQ(loading()->checkpointIndex, 1);
        EXPECT_EQ(engine::Time::timeScale(), 1);
        EXPECT_FALSE(pause()->gameObject()->activeSelf());  // a new scene, a new popup
    }
}

TEST_F(PauseTest, SlidersShowTheProfileVolumesAndADragSetsThem) {
    profile().soundVolume = 0.5f;
    profile().musicVolume = 0.999f;
    StartLevel();
    Press(ui_.pauseButton);
    Frames(1);  // its start step
    EXPECT_EQ(pause()->textSoundVolume->text, "50%");
    EXPECT_EQ(pause()->textMusicVolume->text, "99%");
    EXPECT_FLOAT_EQ(pause()->filledImageSoundVolume->fillAmount(), 0.5f);
    EXPECT_FLOAT_EQ(pause()->filledImageMusicVolume->fillAmount(), 0.999f);
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.5f);

    // Music knob dragged past the right end of its track: full volume.
    game::SimpleSlider* music = pause()->musicSlider.get();
    engine::GameObject* knob = music->pointerRectTransform->gameObject();
    const engine::Vector2 trackCentre = engine::EventSystem::ScreenCenterOf(music->gameObject());
    Drag(knob, trackCentre + engine::Vector2(400, 0));
    EXPECT_EQ(pause()->textMusicVolume->text, "100%");
    EXPECT_FLOAT_EQ(profile().musicVolume, 1.0f);
    EXPECT_NEAR(knob->transform()->localPosition().x, music->slideDistance, 1e-3);

    // Sound knob dragged to a quarter of its track (track 400 wide: 100 left of centre).
    game::SimpleSlider* sound = pause()->soundSlider.get();
    Drag(sound->pointerRectTransform->gameObject(),
         engine::EventSystem::ScreenCenterOf(sound->gameObject()) + engine::Vector2(-100, 0));
    EXPECT_NEAR(profile().soundVolume, 0.25f, 1e-3);
    EXPECT_NEAR(engine::AudioListener::volume(), 0.25f, 1e-3);
    EXPECT_EQ(pause()->textSoundVolume->text, "25%");

    EXPECT_EQ(TrackPauseUIController::PercentText(1.0f), "100%");
    EXPECT_EQ(TrackPauseUIController::PercentText(0.0f), "0%");
}

TEST_F(PauseTest, GraphicsQualityTogglesAndAStoredValueAboveOneCountsAsHigh) {
    profile().graphicQuality = 2;
    StartLevel();
    Press(ui_.pauseButton);
    Frames(1);
    EXPECT_FALSE(pause()->imgGraphicHigh->activeSelf());  // only 1 and 0 have a mark
    EXPECT_FALSE(pause()->imgGraphicLow->activeSelf());

    Press(ui_.pauseGraphicsButton);
    EXPECT_EQ(profile().graphicQuality, 0);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 0);
    EXPECT_FALSE(engine::VehicleSystem::Get().collisionParticles());
    EXPECT_TRUE(pause()->imgGraphicLow->activeSelf());
    EXPECT_FALSE(pause()->imgGraphicHigh->activeSelf());

    Press(ui_.pauseGraphicsButton);
    EXPECT_EQ(profile().graphicQuality, 1);
    EXPECT_EQ(engine::QualitySettings::GetQualityLevel(), 2);
    EXPECT_TRUE(engine::VehicleSystem::Get().collisionParticles());
    EXPECT_TRUE(pause()->imgGraphicHigh->activeSelf());
    EXPECT_FALSE(pause()->imgGraphicLow->activeSelf());
}

TEST_F(PauseTest, SettingsPopupOutsideALevelNeverTouchesGameTimeOrTheCar) {
    Boot();
    auto* go = engine::GameObject::CreateUI("Settings");
    go->SetActive(false);
    auto* settings = go->AddComponent<TrackPauseUIController>();
    settings->isIngame = false;
    engine::VehicleSystem::Get().SetCollisionParticles(true);
    go->SetActive(true);
    Frames(1);
    EXPECT_EQ(engine::Time::timeScale(), 1);
    settings->OnClickGraphicQuality();
    EXPECT_EQ(profile().graphicQuality, 0);
    EXPECT_TRUE(engine::VehicleSystem::Get().collisionParticles());
    settings->Continue();
    EXPECT_FALSE(go->activeSelf());
    EXPECT_EQ(engine::Time::timeScale(), 1);
}

TEST_F(PauseTest, FadeDarkensHoldsAndClearsAndReportsEachStep) {
    StartLevel();
    game::TrackTransitionUIController* fade = ui_.transition;
    engine::Image* image = fade->imageFade.get();
    fade->SetDurations(0.2f, 0.3f, 0.1f);
    fade->PlayFade();
    EXPECT_TRUE(image->gameObject()->activeSelf());
    EXPECT_EQ(image->color.a, 0);
    EXPECT_FALSE(fade->fadeInCompleted);
    Step(0.22);
    EXPECT_TRUE(fade->fadeInCompleted);
    EXPECT_FALSE(fade->fadeOutCompleted);
    EXPECT_NEAR(image->color.a, 1, 1e-3);
    Step(0.1);
    EXPECT_GT(image->color.a, 0.8f);  // still holding or just starting to clear
    Step(0.32);
    EXPECT_TRUE(fade->fadeOutCompleted);
    EXPECT_FALSE(image->gameObject()->activeSelf());

    // No fade-in: dark at once, reported before the first frame; a new fade restarts from the beginning.
    fade->SetDurations(0, 0.2f, 0.1f);
    fade->PlayFade();
    EXPECT_TRUE(fade->fadeInCompleted);
    EXPECT_FALSE(fade->fadeOutCompleted);
    EXPECT_EQ(image->color, engine::Color::black());
    fade->SetDurations(0.2f, 0.2f, 0.1f);
    fade->PlayFade();
    EXPECT_FALSE(fade->fadeInCompleted);
    Step(0.55);
    EXPECT_TRUE(fade->fadeOutCompleted);
}
