#include "engine/audio/audio_clip.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <stdexcept>

namespace engine {

namespace {
std::atomic<uint64_t> g_nextClipId{1};
std::atomic<bool> g_silent{false};  // SoundSynth::SetSilent
constexpr int kRate = 44100;
constexpr float kTwoPi = 6.28318530718f;

// A small deterministic noise source, so the synthesised sounds are the same on every run.
struct Noise {
    uint32_t s;
    float Next() {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<float>(s >> 8) / static_cast<float>(1u << 23) - 1.0f;
    }
};

void Normalize(std::vector<float>& s, float peak) {
    float m = 0.0f;
    for (float v : s) m = std::max(m, std::fabs(v));
    if (m > 0.0f)
        for (float& v : s) v = v / m * peak;
}

// A mono clip of `seconds` whose samples are `sample(t)` in time order (t in seconds), normalized to `peak`.
// One-pole low-pass (cutoff in Hz) run twice round a loop, so the filter state at the end matches the start.
void LowPassLoop(std::vector<float>& s, float cutoff) {
    if (s.empty()) return;
    const float a = 1.0f - std::exp(-kTwoPi * cutoff / kRate);
    std::vector<float> in = s;
    float y = 0.0f;
    for (int pass = 0; pass < 2; ++pass)
        for (size_t i = 0; i < in.size(); ++i) {
            y += (in[i] - y) * a;
            if (pass == 1) s[i] = y;
        }
}

// The same as a high-pass (input minus its low-passed self).
void HighPassLoop(std::vector<float>& s, float cutoff) {
    std::vector<float> low = s;
    LowPassLoop(low, cutoff);
    for (size_t i = 0; i < s.size(); ++i) s[i] -= low[i];
}

template <class Sample>
std::vector<float> Render(float seconds, Sample sample) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate), 0.0f);
    if (g_silent) return s;
    for (size_t i = 0; i < s.size(); ++i) s[i] = sample(static_cast<float>(i) / kRate);
    return s;
}

// A one-second loop of a four-cylinder engine at SoundSynth::kEngineClipRpm: a firing pulse every 1/80 s (each
// cylinder a little different, which gives the engine its beat), the firing harmonics, combustion noise, and
// a low-pass for the exhaust's tone.
std::shared_ptr<AudioClip> EngineLoop(const char* name, float pulseGain, float harmonicGain, float noiseGain,
                                      float cutoff, uint32_t seed) {
    constexpr float kFiring = SoundSynth::kEngineClipRpm / 60.0f * 2.0f;  // 80 Hz
    constexpr float kPeriod = 1.0f / kFiring;
    constexpr float kCylinder[4] = {1.0f, 0.82f, 0.93f, 0.76f};
    Noise n{seed};
    std::vector<float> s = Render(1.0f, [&](float t) {
        const float fk = std::floor(t * kFiring);
        const int k = static_cast<int>(fk);
        float pulse = 0.0f;
        for (int back = 0; back < 2; ++back) {  // this firing and the tail of the one before
            const float tau = t - (fk - static_cast<float>(back)) * kPeriod;
            const float amp = kCylinder[static_cast<size_t>(((k - back) % 4 + 4) % 4)];
            pulse += amp * std::exp(-tau * 260.0f) * std::sin(kTwoPi * 3.0f * kFiring * tau);
        }
        const float harmonics = std::sin(kTwoPi * kFiring * t) + 0.45f * std::sin(kTwoPi * 2.0f * kFiring * t) +
                                0.3f * std::sin(kTwoPi * 0.5f * kFiring * t) + 0.2f * std::sin(kTwoPi * 4.0f * kFiring * t);
        return pulseGain * pulse + harmonicGain * harmonics + noiseGain * n.Next();
    });
    LowPassLoop(s, cutoff);
    Normalize(s, 0.8f);
    return AudioClip::FromSamples(name, kRate, 1, std::move(s));
}

template <class Sample>
std::shared_ptr<AudioClip> Synthesize(const char* name, float seconds, float peak, Sample sample) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate), 0.0f);
    if (!g_silent)
        for (size_t i = 0; i < s.size(); ++i) s[i] = sample(static_cast<float>(i) / kRate);
    Normalize(s, peak);
    return AudioClip::FromSamples(name, kRate, 1, std::move(s));
}
}  // namespace

AudioClip::AudioClip() : id_(g_nextClipId++) {}

float AudioClip::length() const {
    if (generator) return static_cast<float>(generator->seconds());
    if (samples.empty() || sampleRate <= 0 || channels <= 0) return 0.0f;
    return static_cast<float>(samples.size() / static_cast<size_t>(channels)) / static_cast<float>(sampleRate);
}

std::shared_ptr<AudioClip> AudioClip::FromSamples(std::string name, int sampleRate, int channels,
                                                  std::vector<float> samples) {
    if (sampleRate < 8000 || sampleRate > 192000)
        throw std::invalid_argument(fmt::format("audio clip '{}': sample rate {} is outside 8000..192000", name, sampleRate));
    if (channels < 1 || channels > 2)
        throw std::invalid_argument(fmt::format("audio clip '{}': {} channels (1 or 2 allowed)", name, channels));
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->sampleRate = sampleRate;
    c->channels = channels;
    c->samples = std::move(samples);
    return c;
}

std::shared_ptr<AudioClip> AudioClip::FromFile(std::string name, std::string path) {
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->path = std::move(path);
    return c;
}

std::shared_ptr<AudioClip> AudioClip::FromGenerator(std::string name, int channels,
                                                    std::shared_ptr<const AudioGenerator> generator) {
    if (channels < 1 || channels > 2)
        throw std::invalid_argument(fmt::format("audio clip '{}': {} channels (1 or 2 allowed)", name, channels));
    auto c = std::make_shared<AudioClip>();
    c->name = std::move(name);
    c->channels = channels;
    c->generator = std::move(generator);
    return c;
}

std::shared_ptr<AudioClip> SoundSynth::Click() {
    return Synthesize("click", 0.05f, 0.6f,
                      [](float t) { return std::sin(kTwoPi * 1800.0f * t) * std::exp(-t * 90.0f); });
}

std::shared_ptr<AudioClip> SoundSynth::Popup() {
    return Synthesize("popup", 0.18f, 0.5f, [](float t) {
        float f = 500.0f + 900.0f * (t / 0.18f);  // a rising chirp
        float env = std::min(1.0f, t * 200.0f) * std::exp(-t * 14.0f);
        return std::sin(kTwoPi * f * t) * env;
    });
}

std::shared_ptr<AudioClip> SoundSynth::Engine() {
    // Exactly one second so the loop joins without a click: every partial has a whole number of periods.
    Noise n{12345};
    return Synthesize("engine", 1.0f, 0.4f, [&n](float t) {
        float firing = std::sin(kTwoPi * 40.0f * t);
        return 0.55f * (firing > 0 ? 1.0f : -1.0f) * 0.3f + 0.35f * std::sin(kTwoPi * 80.0f * t) +
               0.2f * std::sin(kTwoPi * 120.0f * t) + 0.05f * n.Next();
    });
}

std::shared_ptr<AudioClip> SoundSynth::EngineLoad() { return EngineLoop("engineLoad", 1.0f, 0.55f, 0.35f, 2200.0f, 9001); }

std::shared_ptr<AudioClip> SoundSynth::EngineCoast() { return EngineLoop("engineCoast", 0.45f, 0.7f, 0.12f, 700.0f, 9002); }

std::shared_ptr<AudioClip> SoundSynth::TyreScreech() {
    // A squeal (two tones that waver together five times a second) over a band of hiss.
    Noise n{31337};
    std::vector<float> hiss = Render(1.0f, [&n](float) { return n.Next(); });
    HighPassLoop(hiss, 900.0f);
    LowPassLoop(hiss, 3200.0f);
    std::vector<float> s = Render(1.0f, [](float t) {
        const float wobble = std::sin(kTwoPi * 5.0f * t);
        const float phase = kTwoPi * 1150.0f * t + 2.2f * wobble;  // +-11 Hz of vibrato, whole cycles per loop
        return std::sin(phase) + 0.55f * std::sin(1.5f * phase) + 0.25f * std::sin(2.0f * phase);
    });
    for (size_t i = 0; i < s.size(); ++i) s[i] = 0.55f * s[i] + 2.5f * hiss[i];
    Normalize(s, 0.7f);
    return AudioClip::FromSamples("tyres", kRate, 1, std::move(s));
}

std::shared_ptr<AudioClip> SoundSynth::Chime() {
    // E6 then B6, each a struck bell: the note and an inharmonic partial that dies faster.
    return Synthesize("chime", 0.9f, 0.6f, [](float t) {
        auto bell = [](float f, float u) {
            if (u < 0.0f) return 0.0f;
            const float attack = std::min(1.0f, u * 600.0f);
            return attack * (std::sin(kTwoPi * f * u) * std::exp(-u * 5.0f) +
                             0.35f * std::sin(kTwoPi * f * 2.76f * u) * std::exp(-u * 11.0f));
        };
        return bell(1318.5f, t) + 0.9f * bell(1975.5f, t - 0.09f);
    });
}

std::shared_ptr<AudioClip> SoundSynth::Break() {
    // A thud and a few cracks in quick succession, as the pieces come apart.
    Noise n{2718};
    static constexpr float kCracks[5] = {0.0f, 0.035f, 0.07f, 0.12f, 0.19f};
    return Synthesize("break", 0.55f, 0.8f, [&n](float t) {
        float cracks = 0.0f;
        for (size_t i = 0; i < 5; ++i)
            if (t >= kCracks[i]) cracks += std::exp(-(t - kCracks[i]) * 70.0f) / static_cast<float>(i + 1);
        const float thud = std::sin(kTwoPi * 95.0f * t) * std::exp(-t * 14.0f);
        return n.Next() * cracks + 0.8f * thud;
    });
}

std::shared_ptr<AudioClip> SoundSynth::Landing() {
    // The suspension bottoming out: a deep thump with a short rattle of the body on top.
    Noise n{6061};
    float low = 0.0f;
    return Synthesize("landing", 0.45f, 0.9f, [&n, &low](float t) {
        low += (n.Next() - low) * 0.08f;
        const float attack = std::min(1.0f, t * 500.0f);
        const float thump = std::sin(kTwoPi * (58.0f - 20.0f * t) * t) * std::exp(-t * 9.0f);
        const float rattle = low * 2.2f * std::exp(-t * 30.0f);
        return attack * (thump + rattle);
    });
}

std::shared_ptr<AudioClip> SoundSynth::Wind() {
    // Air rushing past: a band of noise that swells twice a second (whole swells per loop, so it joins cleanly).
    Noise n{2025};
    std::vector<float> s = Render(1.0f, [&n](float) { return n.Next(); });
    HighPassLoop(s, 250.0f);
    LowPassLoop(s, 1400.0f);
    for (size_t i = 0; i < s.size(); ++i) {
        const float t = static_cast<float>(i) / kRate;
        s[i] *= 0.75f + 0.25f * std::sin(kTwoPi * 2.0f * t);
    }
    Normalize(s, 0.6f);
    return AudioClip::FromSamples("wind", kRate, 1, std::move(s));
}

std::shared_ptr<AudioClip> SoundSynth::Crash() {
    Noise n{777};
    return Synthesize("crash", 0.6f, 0.8f, [&n](float t) {
        float ring = std::sin(kTwoPi * 310.0f * t) + 0.6f * std::sin(kTwoPi * 587.0f * t) +
                     0.4f * std::sin(kTwoPi * 1133.0f * t);
        return (n.Next() * std::exp(-t * 25.0f)) + ring * 0.3f * std::exp(-t * 7.0f);
    });
}

std::shared_ptr<AudioClip> SoundSynth::Explosion() {
    Noise n{4242};
    float low = 0.0f;
    return Synthesize("explosion", 1.6f, 0.9f, [&n, &low](float t) {
        // Low-passed noise (a rumble) with a sharp attack and a long tail.
        low += (n.Next() - low) * 0.04f;
        float env = std::min(1.0f, t * 400.0f) * std::exp(-t * 2.8f);
        return (low * 3.0f + 0.15f * std::sin(kTwoPi * 45.0f * t)) * env;
    });
}

std::shared_ptr<AudioClip> SoundSynth::ByName(const std::string& name) {
    if (name == "click") return Click();
    if (name == "popup") return Popup();
    if (name == "engine") return Engine();
    if (name == "engineLoad") return EngineLoad();
    if (name == "engineCoast") return EngineCoast();
    if (name == "tyres") return TyreScreech();
    if (name == "crash") return Crash();
    if (name == "explosion") return Explosion();
    if (name == "chime") return Chime();
    if (name == "break") return Break();
    if (name == "landing") return Landing();
    if (name == "wind") return Wind();
    return nullptr;
}

void SoundSynth::SetSilent(bool silent) { g_silent = silent; }

std::shared_ptr<AudioClip> SoundSynth::Shared(const std::string& name) {
    // Process-wide on purpose: a synthesized clip never changes once made, so every engine may share it.
    static std::map<std::string, std::shared_ptr<AudioClip>> made;
    if (auto it = made.find(name); it != made.end()) return it->second;
    std::shared_ptr<AudioClip> c = ByName(name);
    if (c) made.emplace(name, c);
    return c;
}

}  // namespace engine
