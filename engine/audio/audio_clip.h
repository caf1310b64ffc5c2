// AudioClip: a sound, as samples in memory (interleaved floats -1..1) or a file the audio device loads (WAV or
// OGG). SoundSynth makes the game's interface and car sounds in code, so they need no files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class AudioClip {
public:
    AudioClip();
    std::string name;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;  // interleaved
    std::string path;            // a file instead of samples
    // Seconds (0 for a file clip whose length is unknown until the device loads it).
    float length() const;
    uint64_t id() const { return id_; }

    // Throws std::invalid_argument for a sample rate outside 8000..192000 or 1..2 channels.
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int sampleRate, int channels,
                                                  std::vector<float> samples);
    static std::shared_ptr<AudioClip> FromFile(std::string name, std::string path);

private:
    uint64_t id_;
};

// Sounds made in code (mono, 44.1 kHz): short and deterministic.
struct SoundSynth {
    static std::shared_ptr<AudioClip> Click();      // interface button
    static std::shared_ptr<AudioClip> Popup();      // a popup opening
    static std::shared_ptr<AudioClip> Engine();     // a one-second loop of an idling engine
    static std::shared_ptr<AudioClip> Crash();      // a metal hit
    static std::shared_ptr<AudioClip> Explosion();  // a car blowing up
    // By name: "click", "popup", "engine", "crash", "explosion"; null for another name.
    static std::shared_ptr<AudioClip> ByName(const std::string& name);
};

}  // namespace engine
