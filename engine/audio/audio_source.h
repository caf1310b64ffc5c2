// AudioSource plays clips; AudioListener holds the master volume that every source is multiplied by.
//
// Sources talk to the installed AudioDevice (the SDL mixer on desktop). Without one (headless runs, tests) a
// source still keeps its state: it counts as playing until its clip's length has passed on the real clock (a
// looping source until stopped), so game code behaves the same with and without sound.
//
// Heard volume of a voice = source volume x AudioListener::volume() (0 while AudioListener::pause()), 0 when muted.
// Changes of either take effect on voices already playing, at the end of the frame (AudioSource::SyncAll, which
// the platform's mixer runs as part of its end-of-frame step). So does a change of `pitch`, on a device that can
// re-pitch a playing voice (the SDL mixer does for looping voices: the car's engine and tyres); elsewhere a voice
// keeps the pitch it started with.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/component.h"

namespace engine {

class AudioClip;

// What the platform's mixer offers the sources. Voice ids are positive; 0 means "not playing".
class AudioDevice {
public:
    virtual ~AudioDevice() = default;
    virtual uint64_t Play(const std::shared_ptr<AudioClip>& clip, float volume, float pitch, bool loop) = 0;
    virtual void Stop(uint64_t voice) = 0;
    virtual void SetPaused(uint64_t voice, bool paused) = 0;
    virtual void SetVolume(uint64_t voice, float volume) = 0;
    virtual bool IsPlaying(uint64_t voice) const = 0;
    // Re-pitches a playing voice (1 = as recorded). A device that cannot ignores it.
    virtual void SetPitch(uint64_t /*voice*/, float /*pitch*/) {}

    static AudioDevice* current();
    static void Install(AudioDevice* d);    // null uninstalls
    static void Uninstall(AudioDevice* d);  // only if it is the installed one
};

// The listener's volume and pause are state of the current engine (see engine.h): a new engine starts at full
// volume, not paused; without an engine the getters read those and the setters change nothing.
class AudioListener : public Component {
    STL_COMPONENT(AudioListener)
public:
    // Master volume 0..1 (clamped when applied).
    static float volume();
    static void set_volume(float v);
    // Silences every source while set (an ad on screen).
    static bool pause();
    static void set_pause(bool paused);
    // The effective master gain: volume clamped, 0 while paused.
    static float gain();
};

class AudioSource : public Component {
    STL_COMPONENT(AudioSource)
public:
    AudioSource() = default;
    AudioSource(const AudioSource& o);
    ~AudioSource() override;

    std::shared_ptr<AudioClip> clip;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    bool playOnAwake = true;
    bool mute = false;

    // Plays `clip` from the start (stopping what this source played with Play before).
    void Play();
    void Stop();
    void Pause();
    void UnPause();
    // Plays a clip once on top of whatever plays; volumeScale multiplies the source's volume.
    void PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale = 1.0f);
    bool isPlaying() const;
    int oneShotCount() const { return static_cast<int>(oneShots_.size()); }

    // Pushes volume changes (own and master) and pitch changes to the voices; called every frame.
    void SyncVolumes();
    // Every live source of the current engine that has played or woke (the audio subsystem syncs them at the end
    // of the frame); empty without an engine.
    static const std::vector<AudioSource*>& all();
    // SyncVolumes on every live source: the end-of-frame step of whichever AudioDevice is installed.
    static void SyncAll();

    void Awake() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Voice {
        uint64_t id = 0;       // device voice, 0 without a device
        double endsAt = 0.0;   // real clock, without a device (loop: never)
        float scale = 1.0f;
        float lastGain = -1.0f;
        float lastPitch = 1.0f;
        bool looping = false;
    };
    float Gain(float scale) const;
    bool VoiceAlive(const Voice& v) const;
    Voice StartVoice(const std::shared_ptr<AudioClip>& c, float scale, bool looping);
    void StopVoice(Voice& v);

    Voice main_;
    bool paused_ = false;
    double pausedRemaining_ = 0.0;
    std::vector<Voice> oneShots_;
    std::vector<AudioSource*>* registry_ = nullptr;  // the registry of the engine this source joined
    void Register();
};

}  // namespace engine
