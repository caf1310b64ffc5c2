// SdlAudio: the engine's AudioDevice on SDL2_mixer (44.1 kHz stereo, 32 voices) and a Subsystem that pushes
// volume changes (source volumes, the master volume) to playing voices at the end of every frame.
//
// Clips in memory are converted once to the mixer's format (and once more per pitch, rounded to 0.05); file clips
// are loaded with Mix_LoadWAV (WAV, OGG) and a file that does not load is reported once, naming the path. When no
// audio device can be opened (servers, CI) the mixer is not installed and sources keep their state without sound.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"

struct Mix_Chunk;

namespace engine {

class SdlAudio : public AudioDevice, public Subsystem {
public:
    SdlAudio();
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // True when a device is open (and this mixer is the installed AudioDevice).
    bool open() const { return open_; }
    const std::string& error() const { return error_; }

    // AudioDevice
    uint64_t Play(const std::shared_ptr<AudioClip>& clip, float volume, float pitch, bool loop) override;
    void Stop(uint64_t voice) override;
    void SetPaused(uint64_t voice, bool paused) override;
    void SetVolume(uint64_t voice, float volume) override;
    bool IsPlaying(uint64_t voice) const override;

    // Subsystem
    void EndFrame() override;

private:
    struct Chunk {
        Mix_Chunk* chunk = nullptr;
        std::vector<uint8_t> pcm;  // owned samples for chunks made from memory
        std::weak_ptr<AudioClip> clip;
    };
    Mix_Chunk* ChunkFor(const std::shared_ptr<AudioClip>& clip, float pitch);
    int Channel(uint64_t voice) const;

    bool open_ = false;
    std::string error_;
    int rate_ = 44100;
    int channels_ = 2;
    std::map<std::pair<uint64_t, int>, Chunk> chunks_;
    std::vector<uint32_t> generation_;
    std::map<std::string, bool> failedFiles_;
};

}  // namespace engine
