// Sources on a recording device: the master volume, muting and pausing reach playing voices at the end of the
// frame, pitch changes reach looping voices, one-shots overlap; and the synthesised clips are sound loops.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <vector>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "recording_device.h"
#include "support/test_engine.h"

namespace {

using audio_testing::RecordingAudioDevice;
using engine::AudioListener;
using engine::AudioSource;
using engine::SoundSynth;

// Fixture for the tests that need to see what reaches the device. Every test gets a new fixture
// and so its own recording device, put in place before the test body creates a source; `voices[0]`
// is therefore the first sound that test plays. Tests change a source or the listener, let the
// engine run, then read back what the device recorded.
class AudioSourceTest : public testing_support::EngineTest {
protected:
    AudioSourceTest() { device = engine().EmplaceSubsystem<RecordingAudioDevice>(); }
    AudioSource* Source(const char* clip, bool loop, float volume) {
        auto* s = engine::GameObject::Create("Source")->AddComponent<AudioSource>();
        s->clip = SoundSynth::Shared(clip);
        s->loop = loop;
        // Turned off so that the voices counted by a test come from its own Play and PlayOneShot
        // calls.
        s->playOnAwake = false;
        s->volume = volume;
        return s;
    }
    RecordingAudioDevice* device = nullptr;
};

TEST_F(AudioSourceTest, MasterVolumeMuteAndPauseReachPlayingVoicesAtTheEndOfTheFrame) {
    AudioListener::set_volume(0.5f);
    AudioSource* s = Source("engineLoad", true, 0.8f);
    s->Play();
    ASSERT_EQ(device->voices.size(), 1u);
    // 0.8 x 0.5 = 0.4. No frame has run since Play, so the master volume must already be in the
    // volume the voice starts with, not arrive with a later update.
    EXPECT_FLOAT_EQ(device->voices[0].startVolume, 0.4f);  // source x master from the first sample

    struct Case {
        const char* what;
        float master;
        bool pause;
        bool mute;
        float heard;
    };
    // All rows act on the same looping voice in order, and each sets master, pause and mute
    // afresh. The expected value is 0.8 x the master limited to 1, so 0.25 gives 0.2 and 1.7 gives
    // 0.8; pause or mute gives 0. The last row shows that the voice survives being silenced, and
    // leaves the listener at full volume and unpaused.
    const Case cases[] = {
        {"slider to 25 %", 0.25f, false, false, 0.2f},
        {"slider above the top is clamped", 1.7f, false, false, 0.8f},
        {"listener paused (an ad on screen)", 1.0f, true, false, 0.0f},
        {"source muted", 1.0f, false, true, 0.0f},
        {"slider to 0", 0.0f, false, false, 0.0f},
        {"back to full", 1.0f, false, false, 0.8f},
    };
    for (const Case& c : cases) {
        AudioListener::set_volume(c.master);
        AudioListener::set_pause(c.pause);
        s->mute = c.mute;
        // The new settings are sent to the voice as the frame ends, so one frame has to pass
        // before the device is read.
        Frames(1);
        EXPECT_FLOAT_EQ(device->voices[0].volume, c.heard) << c.what;
    }
    // No change, no traffic: a frame without changes sends nothing to the device.
    const int changes = device->voices[0].volumeChanges;
    Frames(3);
    EXPECT_EQ(device->voices[0].volumeChanges, changes);
}

TEST_F(AudioSourceTest, PitchFollowsTheSourceWhileALoopPlays) {
    AudioSource* s = Source("engineLoad", true, 1.0f);
    s->pitch = 0.5f;
    s->Play();
    ASSERT_EQ(device->voices.size(), 1u);
    EXPECT_FLOAT_EQ(device->voices[0].startPitch, 0.5f);
    // Each pitch differs from the one before, starting from 0.5, so three frames must produce
    // exactly three changes; the starting pitch is not counted as one.
    for (float p : {0.75f, 1.6f, 2.9f}) {
        s->pitch = p;
        Frames(1);
        EXPECT_FLOAT_EQ(device->voices[0].pitch, p);
    }
    EXPECT_EQ(device->voices[0].pitchChanges, 3);
    EXPECT_EQ(device->voices.size(), 1u) << "re-pitching must not restart the loop";
}

TEST_F(AudioSourceTest, OneShotsOverlapAndEndWithTheirClip) {
    AudioSource* s = Source("click", false, 0.5f);
    const auto click = SoundSynth::Shared("click");
    s->PlayOneShot(click);
    // The second argument scales the source's own volume: 0.5 x 0.5 = 0.25, against 0.5 for the
    // plain call above.
    s->PlayOneShot(click, 0.5f);
    ASSERT_EQ(device->Count("click"), 2u);
    EXPECT_FALSE(device->voices[0].stopped) << "a one-shot does not stop another";
    EXPECT_FLOAT_EQ(device->voices[0].startVolume, 0.5f);
    EXPECT_FLOAT_EQ(device->voices[1].startVolume, 0.25f);
    EXPECT_TRUE(s->isPlaying());
    // The extra 0.05 s carries the clock past the end of the clip, so the check does not hang on
    // rounding at the exact end.
    Step(click->length() + 0.05);
    EXPECT_FALSE(s->isPlaying());
}

TEST(AudioWithoutDevice, SourcesKeepTimeSoGameCodeBehavesTheSame) {
    // A bare engine instead of the fixture, which would install a device. The assertion below
    // guards that premise: with a device present, the test would prove nothing about timekeeping
    // without one.
    engine::Engine eng;
    ASSERT_EQ(engine::AudioDevice::current(), nullptr);
    auto* s = engine::GameObject::Create("Source")->AddComponent<AudioSource>();
    s->playOnAwake = false;
    s->PlayOneShot(SoundSynth::Shared("crash"));
    EXPECT_TRUE(s->isPlaying());
    eng.Step(SoundSynth::Shared("crash")->length() + 0.05);
    EXPECT_FALSE(s->isPlaying());
    s->clip = SoundSynth::Shared("tyres");
    s->loop = true;
    s->Play();
    // Five times round, as this loop is one second long.
    eng.Step(5.0);
    EXPECT_TRUE(s->isPlaying()) << "a loop plays until stopped";
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
}

// ---- the synthesised clips ----

TEST(SoundSynthTest, EveryClipIsAudibleBoundedAndTheSameOnEveryRun) {
    for (const char* name : {"click", "popup", "engine", "engineLoad", "engineCoast", "tyres", "crash", "explosion",
                             "chime", "break"}) {
        // Two separate ByName calls, because Shared hands back the same clip each time and would
        // be compared with itself.
        auto a = SoundSynth::ByName(name);
        auto b = SoundSynth::ByName(name);
        ASSERT_TRUE(a) << name;
        EXPECT_EQ(a->name, name);
        EXPECT_GT(a->length(), 0.04f) << name;
        EXPECT_EQ(a->samples, b->samples) << name << " is not deterministic";
        double energy = 0;
        float peak = 0;
        for (float v : a->samples) {
            energy += static_cast<double>(v) * v;
            peak = std::max(peak, std::fabs(v));
        }
        EXPECT_LE(peak, 1.0f) << name;
        // The root mean square, so a lone spike in a silent clip does not pass as audible. A
        // steady sine peaking at 0.03 has about 0.021 and would just pass.
        EXPECT_GT(std::sqrt(energy / static_cast<double>(a->samples.size())), 0.02) << name << " is (nearly) silent";
    }
    EXPECT_EQ(SoundSynth::ByName("trumpet"), nullptr);
    EXPECT_EQ(SoundSynth::Shared("trumpet"), nullptr);
    EXPECT_EQ(SoundSynth::Shared("crash"), SoundSynth::Shared("crash")) << "one clip per name";
    // Compares pointers, not samples: Crash() gives a clip of its own, distinct from the shared
    // one.
    EXPECT_NE(SoundSynth::Shared("crash"), SoundSynth::Crash());
}

TEST(SoundSynthTest, LoopsAreOneSecondAndJoinWithoutAClick) {
    for (const char* name : {"engine", "engineLoad", "engineCoast", "tyres"}) {
        auto c = SoundSynth::Shared(name);
        ASSERT_TRUE(c);
        EXPECT_FLOAT_EQ(c->length(), 1.0f) << name;
        // The step from the last sample to the first is no bigger than the steps inside the loop.
        float largest = 0;
        for (size_t i = 1; i < c->samples.size(); ++i)
            largest = std::max(largest, std::fabs(c->samples[i] - c->samples[i - 1]));
        // When the loop repeats, the last sample is followed by the first, a step the loop above
        // does not cover. With a largest inner step of 0.1, a seam of 0.08 passes and 0.12 fails.
        const float seam = std::fabs(c->samples.front() - c->samples.back());
        EXPECT_LE(seam, largest) << name;
    }
}

// A run that is never heard makes silence of the same names and lengths (game code times sounds by their lengths).
TEST(SoundSynthTest, SilentClipsKeepTheirNamesAndLengths) {
    const char* names[] = {"click", "popup", "engine", "engineLoad", "engineCoast", "tyres", "crash", "explosion",
                           "chime", "break", "landing", "wind"};
    std::vector<std::shared_ptr<engine::AudioClip>> heard;
    // The audible clips have to be made before silence is switched on, since the switch affects
    // what ByName makes from then on.
    for (const char* name : names) heard.push_back(SoundSynth::ByName(name));
    SoundSynth::SetSilent(true);
    for (size_t i = 0; i < std::size(names); ++i) {
        auto quiet = SoundSynth::ByName(names[i]);
        ASSERT_TRUE(quiet && heard[i]) << names[i];
        EXPECT_EQ(quiet->name, heard[i]->name);
        EXPECT_EQ(quiet->samples.size(), heard[i]->samples.size()) << names[i];
        EXPECT_FLOAT_EQ(quiet->length(), heard[i]->length()) << names[i];
        EXPECT_TRUE(std::all_of(quiet->samples.begin(), quiet->samples.end(), [](float v) { return v == 0.0f; }))
            << names[i];
    }
    // The switch is static, so it outlasts this test unless turned back; index 6 below is "crash"
    // in `names`, and matching samples show that sound has fully returned.
    SoundSynth::SetSilent(false);
    EXPECT_EQ(SoundSynth::ByName("crash")->samples, heard[6]->samples);
}

}  // namespace
