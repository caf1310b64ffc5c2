// Interface sounds in the game scene as the game builds it: every button press clicks once, opening a popup
// plays its sound, and the pause popup's sound slider sets the master volume the next sounds are played at.
#include <gtest/gtest.h>

#include "../ingame_ui/game_ui_fixture.h"
#include "game/ingame_ui/track_screens.h"
#include "game/ui/one_shot_ui_audio_handler.h"
#include "game/ui/simple_slider.h"
#include "recording_device.h"

namespace {

using audio_testing::RecordingAudioDevice;
using game::OneShotUIAudioHandler;

class UiAudioTest : public gameui_test::GameUiTest {
protected:
    UiAudioTest() { device = engine().EmplaceSubsystem<RecordingAudioDevice>(); }
    RecordingAudioDevice* device = nullptr;
};

TEST_F(UiAudioTest, ButtonsClickOncePerPressAndPopupsSoundWhenTheyOpen) {
    StartLevel();
    ASSERT_TRUE(OneShotUIAudioHandler::current) << "the game scene has an interface sound player";
    EXPECT_EQ(device->Count("click"), 0u);
    EXPECT_EQ(device->Count("popup"), 0u) << "nothing is shown yet";

    Press(ui_.pauseButton);
    EXPECT_EQ(device->Count("click"), 1u);
    EXPECT_EQ(device->Count("popup"), 1u) << "the pause popup opened";
    Frames(1);

    // The sound slider at 25 %: the master volume, heard by the next click.
    ui_.popupPause->soundSlider->set_NormalizedValue(0.25f);
    EXPECT_FLOAT_EQ(engine::AudioListener::volume(), 0.25f);
    Press(ui_.pauseGraphicsButton);
    Press(ui_.pauseGraphicsButton);
    ASSERT_EQ(device->Count("click"), 3u) << "one click per press";
    const auto clicks = device->Of("click");
    EXPECT_FLOAT_EQ(clicks[2].startVolume, clicks[0].startVolume * 0.25f);
    EXPECT_FALSE(clicks[1].stopped) << "one-shots overlap";

    Press(ui_.pauseContinueButton);
    EXPECT_EQ(device->Count("click"), 4u);
    EXPECT_EQ(device->Count("popup"), 1u) << "closing is silent";
    Frames(1);
    Press(ui_.pauseButton);
    EXPECT_EQ(device->Count("popup"), 2u) << "every opening sounds";
}

TEST_F(UiAudioTest, APlayerFromAnUnloadedSceneIsGoneAndClicksStaySilentWithoutOne) {
    StartLevel();
    OneShotUIAudioHandler* first = OneShotUIAudioHandler::current.get();
    ASSERT_TRUE(first);
    engine::Destroy(first->gameObject());
    Frames(1);
    EXPECT_FALSE(OneShotUIAudioHandler::current);
    Press(ui_.pauseButton);  // no player: no sound, and nothing breaks
    EXPECT_EQ(device->Count("click"), 0u);
    EXPECT_EQ(device->Count("popup"), 0u);
    ASSERT_TRUE(ui_.popupPause->gameObject()->activeSelf());

    // The next load of the scene brings its own player.
    engine().scenes().LoadScene(1);
    Frames(3);
    ASSERT_TRUE(OneShotUIAudioHandler::current);
    Press(ui_.pauseButton);
    EXPECT_EQ(device->Count("click"), 1u);
}

}  // namespace
