// AudioClip: a sound, as samples in memory (interleaved floats -1..1), a file the audio device loads (WAV or
// OGG), or a generator that makes the samples as they play (music: engine/audio/music.h). SoundSynth makes the
// game's interface and car sounds in code, so they need no files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// One playing voice of a generated clip: fills `frames` interleaved frames (the clip's channels) with the next
// samples. Returns the frames written: fewer only when a clip that does not loop has ended. Called on the audio
// thread: it must not allocate, lock or touch the game.
class AudioReader {
public:
    virtual ~AudioReader() = default;
    virtual size_t Read(float* out, size_t frames) = 0;
};

// Makes readers; one per voice, so two voices of one clip do not share their state.
class AudioGenerator {
public:
    virtual ~AudioGenerator() = default;
    // A reader producing samples at `rate` frames a second; `loop` false ends it after one round.
    virtual std::unique_ptr<AudioReader> Open(int rate, bool loop) const = 0;
    // One round, in seconds.
    virtual double seconds() const = 0;
};

class AudioClip {
public:
    AudioClip();
    std::string name;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;  // interleaved
    std::string path;            // a file instead of samples
    std::shared_ptr<const AudioGenerator> generator;  // samples made as they play instead
    // Seconds (0 for a file clip whose length is unknown until the device loads it; one round of a generator).
    float length() const;
    uint64_t id() const { return id_; }

    // Throws std::invalid_argument for a sample rate outside 8000..192000 or 1..2 channels.
    static std::shared_ptr<AudioClip> FromSamples(std::string name, int sampleRate, int channels,
                                                  std::vector<float> samples);
    static std::shared_ptr<AudioClip> FromFile(std::string name, std::string path);
    static std::shared_ptr<AudioClip> FromGenerator(std::string name, int channels,
                                                    std::shared_ptr<const AudioGenerator> generator);

private:
    uint64_t id_;
};

// Sounds made in code (mono, 44.1 kHz): short and deterministic. Every call makes a new clip; Shared(name) hands
// out one clip per name for the whole process, so a scene full of sources does not synthesise the same sound
// again for each of them.
//
// The loops (engine, engineLoad, engineCoast, tyres, wind) are exactly one second long and every periodic part of them
// has a whole number of periods in it, so they join without a click; their filters run twice round the loop so
// that the end flows into the start.
struct SoundSynth {
    static std::shared_ptr<AudioClip> Click();        // interface button
    static std::shared_ptr<AudioClip> Popup();        // a popup opening
    static std::shared_ptr<AudioClip> Engine();       // a one-second loop of an idling engine
    static std::shared_ptr<AudioClip> EngineLoad();   // loop: a four-cylinder pulling at kEngineClipRpm
    static std::shared_ptr<AudioClip> EngineCoast();  // loop: the same engine off the throttle (darker, softer)
    static std::shared_ptr<AudioClip> TyreScreech();  // loop: tyres sliding on tarmac
    static std::shared_ptr<AudioClip> Crash();        // a metal hit
    static std::shared_ptr<AudioClip> Explosion();    // a car blowing up
    static std::shared_ptr<AudioClip> Chime();        // a checkpoint passed: two bell tones
    static std::shared_ptr<AudioClip> Break();        // an obstacle breaking into pieces
    static std::shared_ptr<AudioClip> Landing();      // a car coming down from a jump
    static std::shared_ptr<AudioClip> Wind();         // loop: air rushing past a car in flight
    // By name: "click", "popup", "engine", "engineLoad", "engineCoast", "tyres", "crash", "explosion", "chime",
    // "break", "landing", "wind"; null for another name.
    static std::shared_ptr<AudioClip> ByName(const std::string& name);
    // The process-wide clip of that name (made on first use; main thread only); null for an unknown name.
    static std::shared_ptr<AudioClip> Shared(const std::string& name);
    // For a process that never plays a sound (the game without a window): clips made from now on are silence of
    // the same names and lengths, with no time spent making the sounds. Set before the first clip is made.
    static void SetSilent(bool silent);

    // The engine speed the engine loops were recorded at: played at pitch rpm / kEngineClipRpm they sound
    // like the engine at rpm (firing frequency = rpm / 60 x 2 for four cylinders: 80 Hz here).
    static constexpr float kEngineClipRpm = 2400.0f;
};

}  // namespace engine
