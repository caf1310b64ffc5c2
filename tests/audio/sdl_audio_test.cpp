// The SDL mixer on SDL's "disk" audio driver (no sound card: the mix is written to a file): a looping voice is
// streamed and re-pitched while it plays, its channel volume scales it, and a device that cannot open leaves
// the game without sound but working.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_audio.h"
#include "engine/audio/audio_clip.h"
#include "support/test_engine.h"

namespace {

using engine::AudioClip;
using engine::SdlAudio;

// A one-second sine of `hz` (a whole number of periods, so it loops cleanly).
std::shared_ptr<AudioClip> Sine(float hz, float amplitude) {
    std::vector<float> s(44100);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * std::sin(6.28318530718f * hz * static_cast<float>(i) / 44100.0f);
    return AudioClip::FromSamples("sine", 44100, 1, std::move(s));
}

struct Window {
    double hz;
    double peak;
};

// Zero-crossing frequency and peak level of the left channel, window by window, skipping silent windows.
std::vector<Window> Analyse(const std::vector<int16_t>& stereo, int rate, size_t frames) {
    std::vector<Window> out;
    const size_t total = stereo.size() / 2;
    for (size_t start = 0; start + frames <= total; start += frames) {
        int crossings = 0;
        double peak = 0;
        for (size_t f = start; f < start + frames; ++f) {
            const int16_t v = stereo[f * 2];
            peak = std::max(peak, std::abs(static_cast<double>(v)) / 32767.0);
            if (f > start && (stereo[(f - 1) * 2] < 0) != (v < 0)) ++crossings;
        }
        if (peak < 0.05) continue;
        out.push_back({crossings / 2.0 / (static_cast<double>(frames) / rate), peak});
    }
    return out;
}

void Wait(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

TEST(SdlAudioDisk, ALoopIsRepitchedAndScaledWhileItPlays) {
    testing_support::TempDir dir;
    const std::string file = (dir.path() / "mix.raw").string();
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::vector<int16_t> pcm;
    {
        SdlAudio audio;
        if (!audio.open()) GTEST_SKIP() << "SDL's disk audio driver is not available: " << audio.error();
        auto clip = Sine(441.0f, 0.8f);
        const uint64_t voice = audio.Play(clip, 1.0f, 1.0f, /*loop=*/true);
        ASSERT_NE(voice, 0u);
        EXPECT_TRUE(audio.IsPlaying(voice));
        EXPECT_FLOAT_EQ(audio.StreamPitch(voice), 1.0f);
        Wait(0.35);
        audio.SetPitch(voice, 2.0f);
        audio.SetVolume(voice, 0.5f);
        EXPECT_FLOAT_EQ(audio.StreamPitch(voice), 2.0f);
        Wait(0.35);
        audio.Stop(voice);
        EXPECT_FALSE(audio.IsPlaying(voice));
        EXPECT_FLOAT_EQ(audio.StreamPitch(voice), 0.0f);
        // A one-shot is not streamed and keeps its pitch.
        const uint64_t shot = audio.Play(engine::SoundSynth::Shared("click"), 1.0f, 1.0f, false);
        EXPECT_NE(shot, 0u);
        EXPECT_FLOAT_EQ(audio.StreamPitch(shot), 0.0f);
        audio.EndFrame();
    }
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");

    std::ifstream in(file, std::ios::binary);
    ASSERT_TRUE(in) << "the disk driver wrote nothing to " << file;
    in.seekg(0, std::ios::end);
    const auto bytes = static_cast<size_t>(in.tellg());
    in.seekg(0);
    pcm.resize(bytes / sizeof(int16_t));
    in.read(reinterpret_cast<char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * sizeof(int16_t)));

    const std::vector<Window> w = Analyse(pcm, 44100, 2048);
    ASSERT_GE(w.size(), 8u) << "expected ~0.7 s of sound";
    int low = 0, high = 0;
    bool highSeen = false, lowAfterHigh = false;
    for (const Window& x : w) {
        if (std::abs(x.hz - 441.0) < 25.0) {
            ++low;
            EXPECT_NEAR(x.peak, 0.8, 0.05);
            if (highSeen) lowAfterHigh = true;
        } else if (std::abs(x.hz - 882.0) < 40.0) {
            ++high;
            highSeen = true;
            EXPECT_NEAR(x.peak, 0.4, 0.05) << "the new volume";
        }
    }
    EXPECT_GE(low, 3) << "the tone at pitch 1";
    EXPECT_GE(high, 3) << "the tone an octave up after SetPitch(2)";
    EXPECT_FALSE(lowAfterHigh);
}

TEST(SdlAudioDisk, WithoutADeviceNothingIsInstalledAndPlaysAreRefused) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    {
        SdlAudio audio;
        EXPECT_FALSE(audio.open());
        EXPECT_FALSE(audio.error().empty());
        EXPECT_EQ(engine::AudioDevice::current(), nullptr);
        EXPECT_EQ(audio.Play(engine::SoundSynth::Shared("crash"), 1, 1, false), 0u);
        audio.EndFrame();
    }
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
