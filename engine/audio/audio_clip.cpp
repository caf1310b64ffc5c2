#include "engine/audio/audio_clip.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>

namespace engine {

namespace {
std::atomic<uint64_t> g_nextClipId{1};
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
template <class Sample>
std::shared_ptr<AudioClip> Synthesize(const char* name, float seconds, float peak, Sample sample) {
    std::vector<float> s(static_cast<size_t>(seconds * kRate), 0.0f);
    for (size_t i = 0; i < s.size(); ++i) s[i] = sample(static_cast<float>(i) / kRate);
    Normalize(s, peak);
    return AudioClip::FromSamples(name, kRate, 1, std::move(s));
}
}  // namespace

AudioClip::AudioClip() : id_(g_nextClipId++) {}

float AudioClip::length() const {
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
    if (name == "crash") return Crash();
    if (name == "explosion") return Explosion();
    return nullptr;
}

}  // namespace engine
