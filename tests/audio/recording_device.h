// An AudioDevice for tests that plays nothing and remembers everything: each voice with its clip, volume, pitch,
// loop flag and whether it still plays. Installed while it lives, and, like the SDL mixer, an engine subsystem
// whose end-of-frame step pushes the sources' volume and pitch changes to the voices (AudioSource::SyncAll).
// A one-shot voice ends when its clip's length (at its pitch) has passed on the real clock.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/time/time.h"

namespace audio_testing {

class RecordingAudioDevice : public engine::AudioDevice, public engine::Subsystem {
public:
    struct Voice {
        uint64_t id = 0;
        std::string clip;
        float startVolume = 0;
        float startPitch = 1;
        float volume = 0;
        float pitch = 1;
        bool loop = false;
        bool stopped = false;
        bool paused = false;
        double endsAt = 0;
        int volumeChanges = 0;
        int pitchChanges = 0;
    };

    RecordingAudioDevice() { engine::AudioDevice::Install(this); }
    ~RecordingAudioDevice() override { engine::AudioDevice::Uninstall(this); }

    uint64_t Play(const std::shared_ptr<engine::AudioClip>& clip, float volume, float pitch, bool loop) override {
        Voice v;
        v.id = voices.size() + 1;
        v.clip = clip ? clip->name : "";
        v.startVolume = v.volume = volume;
        v.startPitch = v.pitch = pitch;
        v.loop = loop;
        v.endsAt = engine::Time::realtimeSinceStartup() + (clip ? clip->length() / std::max(0.01f, pitch) : 0.0f);
        voices.push_back(v);
        return v.id;
    }
    void Stop(uint64_t id) override {
        if (Voice* v = Find(id)) v->stopped = true;
    }
    void SetPaused(uint64_t id, bool p) override {
        if (Voice* v = Find(id)) v->paused = p;
    }
    void SetVolume(uint64_t id, float volume) override {
        if (Voice* v = Find(id)) {
            v->volume = volume;
            ++v->volumeChanges;
        }
    }
    void SetPitch(uint64_t id, float pitch) override {
        if (Voice* v = Find(id)) {
            v->pitch = pitch;
            ++v->pitchChanges;
        }
    }
    bool IsPlaying(uint64_t id) const override {
        const Voice* v = Find(id);
        if (!v || v->stopped) return false;
        return v->loop || v->endsAt > engine::Time::realtimeSinceStartup();
    }
    void EndFrame() override { engine::AudioSource::SyncAll(); }

    // Voices of that clip, in the order they started (copies).
    std::vector<Voice> Of(const std::string& clip) const {
        std::vector<Voice> out;
        for (const Voice& v : voices)
            if (v.clip == clip) out.push_back(v);
        return out;
    }
    // The id of the newest voice of that clip that still plays, or 0.
    uint64_t Live(const std::string& clip) const {
        for (auto it = voices.rbegin(); it != voices.rend(); ++it)
            if (it->clip == clip && IsPlaying(it->id)) return it->id;
        return 0;
    }
    size_t Count(const std::string& clip) const { return Of(clip).size(); }
    // A voice by id (ids stay valid; pointers into `voices` do not survive the next Play).
    const Voice& operator[](uint64_t id) const { return voices.at(id - 1); }

    std::vector<Voice> voices;

private:
    Voice* Find(uint64_t id) { return id >= 1 && id <= voices.size() ? &voices[id - 1] : nullptr; }
    const Voice* Find(uint64_t id) const { return id >= 1 && id <= voices.size() ? &voices[id - 1] : nullptr; }
};

}  // namespace audio_testing
