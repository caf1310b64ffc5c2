#include "engine/audio/audio_source.h"

#include <algorithm>
#include <limits>

#include "engine/audio/audio_clip.h"
#include "engine/core/engine.h"
#include "engine/time/time.h"

namespace engine {

namespace {
// The one device of the process (the platform's mixer), installed and removed by its owner.
AudioDevice* g_device = nullptr;

// The engine's audio state (Engine::EnsureState): the listener and the registry of sources.
struct AudioState {
    float volume = 1.0f;
    bool pause = false;
    std::vector<AudioSource*> sources;
};
// Getters must work without an engine, so they read constant defaults here instead of creating
// state.
const AudioState& CurrentAudio() {
    if (const AudioState* a = Engine::CurrentState<AudioState>()) return *a;
    static const AudioState defaults;  // never changed: what a new engine starts with
    return defaults;
}
AudioState* Changeable(const char* what) {
    Engine* e = Engine::CurrentOrRefuse(what);
    return e ? &e->EnsureState<AudioState>() : nullptr;
}
constexpr double kForever = std::numeric_limits<double>::infinity();
}  // namespace

AudioDevice* AudioDevice::current() { return g_device; }
void AudioDevice::Install(AudioDevice* d) { g_device = d; }
void AudioDevice::Uninstall(AudioDevice* d) {
    if (g_device == d) g_device = nullptr;
}

float AudioListener::volume() { return CurrentAudio().volume; }
void AudioListener::set_volume(float v) {
    if (AudioState* a = Changeable("AudioListener::volume")) a->volume = v;
}
bool AudioListener::pause() { return CurrentAudio().pause; }
void AudioListener::set_pause(bool paused) {
    if (AudioState* a = Changeable("AudioListener::pause")) a->pause = paused;
}
float AudioListener::gain() {
    const AudioState& a = CurrentAudio();
    return a.pause ? 0.0f : std::clamp(a.volume, 0.0f, 1.0f);
}

// Copies the settings only. Voices, pause and registration stay at their defaults, so the copy
// cannot stop the original's voices and joins the registry by itself on Awake or first play.
AudioSource::AudioSource(const AudioSource& o)
    : Component(o),
      clip(o.clip),
      volume(o.volume),
      pitch(o.pitch),
      loop(o.loop),
      playOnAwake(o.playOnAwake),
      mute(o.mute) {}

AudioSource::~AudioSource() {
    // registry_ points into the engine's state, which must therefore still exist when the source
    // is destroyed.
    if (registry_) registry_->erase(std::remove(registry_->begin(), registry_->end(), this), registry_->end());
    StopVoice(main_);
    for (Voice& v : oneShots_) StopVoice(v);
}

const std::vector<AudioSource*>& AudioSource::all() { return CurrentAudio().sources; }

void AudioSource::SyncAll() {
    if (!AudioDevice::current()) return;
    // A copy: nothing here creates or destroys sources, but a device callback must not be able to break the loop.
    const std::vector<AudioSource*> sources = all();
    for (AudioSource* s : sources) s->SyncVolumes();
}

void AudioSource::Register() {
    if (!registry_) {
        registry_ = &Engine::Current().EnsureState<AudioState>().sources;
        registry_->push_back(this);
    }
}

float AudioSource::Gain(float scale) const {
    if (mute) return 0.0f;
    // Source volume times scale is capped before the master applies: 0.8 x 2 gives 1, and a master
    // of 0.5 then gives 0.5, not 0.8.
    return std::clamp(volume * scale, 0.0f, 1.0f) * AudioListener::gain();
}

bool AudioSource::VoiceAlive(const Voice& v) const {
    if (AudioDevice* d = AudioDevice::current(); d && v.id) return d->IsPlaying(v.id);
    // A default Voice has endsAt 0, so a stopped or never started one reads as finished.
    return v.endsAt > Time::realtimeSinceStartup();
}

AudioSource::Voice AudioSource::StartVoice(const std::shared_ptr<AudioClip>& c, float scale, bool looping) {
    Voice v;
    v.scale = scale;
    v.looping = looping;
    if (!c) return v;
    // The floor keeps the division below finite for a zero or negative pitch. A 2 s clip at pitch
    // 2 is timed to end after 1 s.
    const float p = std::max(0.01f, pitch);
    v.lastPitch = p;
    if (AudioDevice* d = AudioDevice::current()) {
        v.lastGain = Gain(scale);
        v.id = d->Play(c, v.lastGain, p, looping);
    }
    if (!v.id) {
        // No device (or it could not play the clip): keep time so isPlaying reads as it would with sound.
        v.endsAt = looping ? kForever : Time::realtimeSinceStartup() + c->length() / p;
    }
    return v;
}

void AudioSource::StopVoice(Voice& v) {
    if (v.id)
        if (AudioDevice* d = AudioDevice::current()) d->Stop(v.id);
    v = Voice{};
}

void AudioSource::Play() {
    Register();
    // Must precede the assignment: once main_ is overwritten the old id is lost and nothing could
    // stop that voice.
    StopVoice(main_);
    paused_ = false;
    main_ = StartVoice(clip, 1.0f, loop);
}

void AudioSource::Stop() {
    StopVoice(main_);
    paused_ = false;
}

void AudioSource::Pause() {
    if (paused_ || !VoiceAlive(main_)) return;
    paused_ = true;
    if (main_.id) {
        if (AudioDevice* d = AudioDevice::current()) d->SetPaused(main_.id, true);
    } else {
        // A 3 s clip paused after 1 s stores 2 s, which UnPause adds to the clock then. A loop
        // stores infinity and gets infinity back.
        pausedRemaining_ = main_.endsAt - Time::realtimeSinceStartup();
        main_.endsAt = 0.0;
    }
}

void AudioSource::UnPause() {
    if (!paused_) return;
    paused_ = false;
    if (main_.id) {
        if (AudioDevice* d = AudioDevice::current()) d->SetPaused(main_.id, false);
    } else {
        main_.endsAt = Time::realtimeSinceStartup() + pausedRemaining_;
    }
}

void AudioSource::PlayOneShot(const std::shared_ptr<AudioClip>& oneShot, float volumeScale) {
    if (!oneShot) return;
    Register();
    // Finished voices are dropped first, so a source firing many one-shots does not grow its list
    // without end.
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(), [this](const Voice& v) { return !VoiceAlive(v); }),
                    oneShots_.end());
    oneShots_.push_back(StartVoice(oneShot, volumeScale, false));
}

bool AudioSource::isPlaying() const {
    if (paused_) return false;
    if (VoiceAlive(main_)) return true;
    for (const Voice& v : oneShots_)
        if (VoiceAlive(v)) return true;
    return false;
}

void AudioSource::SyncVolumes() {
    AudioDevice* d = AudioDevice::current();
    if (!d) return;
    const float p = std::max(0.01f, pitch);
    auto sync = [&](Voice& v) {
        if (!v.id) return;
        float g = Gain(v.scale);
        // Exact comparison is enough, because lastGain holds the very value last sent; the device
        // is called only on a change.
        if (g != v.lastGain) {
            d->SetVolume(v.id, g);
            v.lastGain = g;
        }
        if (p != v.lastPitch) {
            d->SetPitch(v.id, p);
            v.lastPitch = p;
        }
    };
    sync(main_);
    oneShots_.erase(std::remove_if(oneShots_.begin(), oneShots_.end(), [this](const Voice& v) { return !VoiceAlive(v); }),
                    oneShots_.end());
    for (Voice& v : oneShots_) sync(v);
}

void AudioSource::Awake() {
    Register();
    if (playOnAwake && clip) Play();
}

void AudioSource::OnDisable() {
    StopVoice(main_);
    for (Voice& v : oneShots_) StopVoice(v);
    oneShots_.clear();
    paused_ = false;
}

void AudioSource::OnDestroy() { OnDisable(); }

}  // namespace engine
