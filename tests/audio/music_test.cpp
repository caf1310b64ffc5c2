// The game's music: the scores under content/music/ read cleanly and broken ones are refused with the field
// named; each loop, mixed by the SDL mixer on SDL's disk driver, has a sensible level, no clipping, repeats
// exactly every round of its score and joins without a click; the scenes play the loop the profile's index
// picks, and the pause popup's music slider is heard at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "../session/session_fixture.h"
#include "backends/sdl/sdl_audio.h"
#include "content/home_scene/home_scene.h"
#include "engine/audio/music.h"
#include "game/frontend/main_menu_manager.h"
#include "game/frontend/music_player.h"
#include "game/ingame_ui/track_screens.h"
#include "game/ui/simple_slider.h"
#include "recording_device.h"
#include "support/test_engine.h"

namespace {

using engine::MusicScore;

std::string MusicDir() { return (testing_support::SourceDir() / "content" / "music").string(); }

TEST(MusicScore, ShippedScoresReadAndTheCatalogueHasAHomeAndTwoLevelLoops) {
    auto cat = game::LoadMusicCatalogue((testing_support::SourceDir() / "content").string());
    ASSERT_TRUE(cat) << cat.error;
    EXPECT_GE(cat->home.size(), 1u);
    EXPECT_GE(cat->level.size(), 2u);
    std::vector<std::string> all = cat->home;
    all.insert(all.end(), cat->level.begin(), cat->level.end());
    for (const std::string& f : all) {
        auto s = engine::LoadMusicScore(MusicDir() + "/" + f);
        ASSERT_TRUE(s) << s.error;
        EXPECT_GE(s->seconds(), 10.0) << f << ": a loop long enough not to wear the player out";
        EXPECT_LE(s->seconds(), 40.0) << f;
    }
    EXPECT_NEAR(engine::NoteFrequency("A4"), 440.0f, 0.01f);
    EXPECT_NEAR(engine::NoteFrequency("C4"), 261.63f, 0.01f);
    EXPECT_NEAR(engine::NoteFrequency("Bb1"), 58.27f, 0.01f);
    EXPECT_NEAR(engine::NoteFrequency("F#3"), 185.0f, 0.01f);
    EXPECT_EQ(engine::NoteFrequency("H4"), 0.0f);
    EXPECT_EQ(engine::NoteFrequency("C"), 0.0f);
}

TEST(MusicScore, BrokenScoresAreRefusedNamingTheField) {
    const std::string good =
        R"({"name": "T", "bpm": 120, "bars": 1, "tracks": [{"instrument": "bass", "steps": "A1 - . . C2 . . . A1 - . . C2 . . ."},
            {"instrument": "kick", "steps": "x . . ."}]})";
    ASSERT_TRUE(engine::ParseMusicScore(good, "t.json")) << engine::ParseMusicScore(good, "t.json").error;
    struct Case {
        const char *from, *to, *expect;
    };
    const Case cases[] = {
        {"\"bpm\": 120", "\"bpm\": 0", "t.json: bpm: expected"},
        {"\"bars\": 1", "\"bars\": 1.5", "t.json: bars:"},
        {"\"bass\"", "\"tuba\"", "tracks[0].instrument: expected one of bass, lead, pad"},
        {"A1 - . . C2", "A1 - . . Q2", "tracks[0].steps: step 5: expected a note"},
        {"\"A1 - .", "\"- - .", "tracks[0].steps: step 1: \"-\" holds no note"},
        {"x . . .", "x . .", "tracks[1].steps: 3 steps do not divide the song's 16"},
        {"x . . .", "C2 . . .", "tracks[1].steps: step 1: expected x, . or - for a drum"},
        {"A1 - . . C2", "x - . . C2", "tracks[0].steps: step 1: a drum hit on an instrument that plays notes"},
        {"\"steps\": \"x . . .\"", "\"steps\": \"\"", "tracks[1].steps"},
        {"\"name\": \"T\",", "", "t.json: name: missing"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expect);
        std::string text = good;
        const size_t at = text.find(c.from);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(c.from).size(), c.to);
        auto r = engine::ParseMusicScore(text, "t.json");
        ASSERT_FALSE(r);
        EXPECT_NE(r.error.find(c.expect), std::string::npos) << r.error;
    }
}

// ---- through the mixer ------------------------------------------------------------------------------------

// Mixes `clip` on SDL's disk driver (as fast as the machine goes) until `frames` stereo frames of it are written.
// The frames before the music starts (the device running silent) are cut off.
std::vector<int16_t> MixToBuffer(const std::shared_ptr<engine::AudioClip>& clip, int64_t frames, int* rate) {
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "mix.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "0", 1);
    std::vector<int16_t> pcm;
    {
        engine::SdlAudio audio;
        if (audio.open()) {
            *rate = 44100;
            const uint64_t voice = audio.Play(clip, 1.0f, 1.0f, true);
            EXPECT_NE(voice, 0u);
            const auto want = static_cast<uintmax_t>(frames + 44100) * 4;
            auto written = [&file] {
                std::error_code ec;
                const uintmax_t n = std::filesystem::file_size(file, ec);
                return ec ? uintmax_t{0} : n;
            };
            for (int i = 0; i < 6000 && written() < want; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            audio.Stop(voice);
        }
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    unsetenv("SDL_DISKAUDIODELAY");
    std::ifstream in(file, std::ios::binary);
    if (!in) return pcm;
    in.seekg(0, std::ios::end);
    pcm.resize(static_cast<size_t>(in.tellg()) / sizeof(int16_t));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * sizeof(int16_t)));
    size_t first = 0;
    while (first < pcm.size() && pcm[first] == 0) ++first;
    pcm.erase(pcm.begin(), pcm.begin() + static_cast<std::ptrdiff_t>(first - first % 2));
    return pcm;
}

// The largest sample difference between the stretch [a, a + n) and the one `shift` frames later (both channels).
int MaxDifference(const std::vector<int16_t>& pcm, int64_t a, int64_t n, int64_t shift) {
    int worst = 0;
    for (int64_t f = a; f < a + n; ++f)
        for (int64_t c = 0; c < 2; ++c)
            worst = std::max(worst, std::abs(pcm[static_cast<size_t>(f * 2 + c)] - pcm[static_cast<size_t>((f + shift) * 2 + c)]));
    return worst;
}

// The largest step from one sample to the next in the frames [a - r, a + r] (left channel).
int LargestStep(const std::vector<int16_t>& pcm, int64_t a, int64_t r) {
    int worst = 0;
    for (int64_t f = a - r; f < a + r; ++f)
        worst = std::max(worst, std::abs(pcm[static_cast<size_t>((f + 1) * 2)] - pcm[static_cast<size_t>(f * 2)]));
    return worst;
}

TEST(MusicMix, EachLoopHasItsLevelRepeatsEveryRoundAndJoinsWithoutAClick) {
    auto cat = game::LoadMusicCatalogue((testing_support::SourceDir() / "content").string());
    ASSERT_TRUE(cat) << cat.error;
    std::vector<std::string> all = cat->home;
    all.insert(all.end(), cat->level.begin(), cat->level.end());
    for (const std::string& f : all) {
        SCOPED_TRACE(f);
        auto score = engine::LoadMusicScore(MusicDir() + "/" + f);
        ASSERT_TRUE(score) << score.error;
        const int64_t loop = score->LoopFrames(44100);
        const int bars = score->bars;
        int rate = 0;
        const std::vector<int16_t> pcm = MixToBuffer(engine::MusicClip(*score), 3 * loop + 4096, &rate);
        if (rate == 0) GTEST_SKIP() << "SDL's disk audio driver is not available";
        const auto frames = static_cast<int64_t>(pcm.size() / 2);
        ASSERT_GE(frames, 3 * loop + 2048) << "the mixer wrote too little";

        // Level: the second round (the first has no tails ringing in from before).
        double sum = 0;
        int peak = 0;
        for (int64_t i = loop * 2; i < loop * 4; ++i) {
            sum += static_cast<double>(pcm[static_cast<size_t>(i)]) * pcm[static_cast<size_t>(i)];
            peak = std::max(peak, std::abs(static_cast<int>(pcm[static_cast<size_t>(i)])));
        }
        const double rmsDb = 20 * std::log10(std::sqrt(sum / static_cast<double>(loop * 2)) / 32768.0);
        EXPECT_GT(rmsDb, -26.0) << "loud enough to be heard under the engine";
        EXPECT_LT(rmsDb, -9.0) << "leaves room for the game's sounds";
        EXPECT_LT(peak, 32000) << "never clips";

        // Length and seam: round three is round two, sample for sample (a loop of exactly the score's length),
        // and a shift of one frame either way is far from it.
        const int64_t start = 8;  // the music starts within a few frames of the first sound
        const int same = MaxDifference(pcm, loop + start, loop - 2 * start, loop);
        EXPECT_LE(same, 2) << "round two and three differ";
        EXPECT_GT(MaxDifference(pcm, loop + start, loop / 4, loop + 1), 200) << "the loop is not one frame longer";
        EXPECT_GT(MaxDifference(pcm, loop + start, loop / 4, loop - 1), 200) << "the loop is not one frame shorter";

        // The join between rounds is no rougher than the start of any other bar.
        int barStarts = 0;
        for (int b = 1; b < bars; ++b) barStarts = std::max(barStarts, LargestStep(pcm, loop + loop * b / bars, 48));
        for (int64_t seam : {loop, 2 * loop}) {
            const int step = LargestStep(pcm, seam, 48);
            EXPECT_LE(step, barStarts + 64) << "a click where round " << seam / loop << " ends";
        }
    }
}

// ---- in the scenes ----------------------------------------------------------------------------------------

class SceneMusic : public session_test::SessionFixture {
protected:
    SceneMusic() { device = engine().EmplaceSubsystem<audio_testing::RecordingAudioDevice>(); }
    audio_testing::RecordingAudioDevice* device = nullptr;
};

TEST_F(SceneMusic, ALevelPlaysTheLoopOfTheProfilesIndexAtTheMusicVolumeTheSliderSets) {
    profile().musicVolume = 0.8f;
    LoadLevel(game::GameMode::Track, 0);
    Frames(2);
    const uint64_t first = device->Live("Level drive");
    ASSERT_NE(first, 0u) << "the level's music plays from the start";
    EXPECT_TRUE((*device)[first].loop);
    EXPECT_FLOAT_EQ((*device)[first].volume, 0.8f);

    // The pause popup's music slider: heard at once (the master volume, the sound slider, comes on top).
    game::TrackPauseUIController* pause = build().ui.popupPause;
    ASSERT_NE(pause, nullptr);
    pause->gameObject()->SetActive(true);
    Frames(1);
    pause->musicSlider->set_NormalizedValue(0.25f);
    Frames(1);
    EXPECT_FLOAT_EQ(profile().musicVolume, 0.25f);
    EXPECT_NEAR((*device)[first].volume, 0.25f * engine::AudioListener::gain(), 1e-5);
    pause->soundSlider->set_NormalizedValue(0.5f);
    Frames(1);
    EXPECT_NEAR((*device)[first].volume, 0.125f, 1e-5);

    // The next level load with another index plays the other loop; an index past the end wraps round.
    for (auto [index, name] : {std::pair{1, "Level rush"}, std::pair{2, "Level drive"}, std::pair{-3, "Level drive"}}) {
        SCOPED_TRACE(index);
        profile().tempData.musicTrackIndex = index;
        engine().scenes().LoadImmediately(game::kGameSceneIndex);
        Frames(2);
        EXPECT_NE(device->Live(name), 0u);
    }
    EXPECT_EQ(device->Count("Home"), 0u);
}

TEST_F(SceneMusic, TheHomeLoopStartsOnceTheLoadingPanelHasFadedOutAndABrokenScoreLeavesItSilent) {
    profile().musicVolume = 0.6f;
    game::RegisterHomeScene(engine().scenes(), {ContentDir()});
    engine().scenes().LoadImmediately(game::kHomeSceneIndex);
    Step(3);
    EXPECT_EQ(device->Count("Home"), 0u) << "silent behind the loading panel";
    Step(6);
    const uint64_t v = device->Live("Home");
    ASSERT_NE(v, 0u);
    EXPECT_TRUE((*device)[v].loop);
    EXPECT_FLOAT_EQ((*device)[v].volume, 0.6f);

    // Content with a broken score: one error naming the file and field, and no music.
    testing_support::TempDir dir;
    std::filesystem::copy(ContentDir(), dir.path(), std::filesystem::copy_options::recursive);
    std::ofstream(dir.path() / "music" / "home.json") << R"({"name": "Home", "bpm": 500, "bars": 1, "tracks": []})";
    engine::LogCapture log;
    game::MusicPlayer* m = game::CreateMusic(dir.str(), game::MusicSet::Home, true);
    EXPECT_FALSE(m->source->clip);
    EXPECT_TRUE(log.Contains("home.json: bpm: expected"));
}

}  // namespace
