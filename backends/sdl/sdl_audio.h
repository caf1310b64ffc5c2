// SdlAudio: the engine's AudioDevice on SDL2_mixer (44.1 kHz stereo, 32 voices) and a Subsystem that pushes
// volume changes (source volumes, the master volume) to playing voices at the end of every frame.
//
// One-shot voices: clips in memory are converted once to the mixer's format (and once more per pitch, rounded to
// 0.05), and that pitch stays for the voice's life. File clips are loaded with Mix_LoadWAV (WAV, OGG) and a file
// that does not load is reported once, naming the path.
//
// Looping voices of clips in memory are streamed, so their pitch can follow the game while they play (the car's
// engine follows its rpm): SDL_mixer itself cannot re-pitch a channel, so the channel plays a looping chunk of
// silence and a channel effect (Mix_RegisterEffect) overwrites each buffer with the clip, read at a variable
// rate with linear interpolation. The pitch is the only value the audio thread reads that the main thread
// writes while it plays (an atomic); the clip's samples are handed over before the effect is registered and
// taken back only after the channel was halted (both under SDL's audio lock). The channel volume applies after
// the effect, as for any other voice.
//
// Generated clips (music) are streamed the same way: the channel's effect asks the voice's own AudioReader for
// the next samples, so nothing of the song is decoded ahead. The reader is made on the main thread before the
// effect is registered and dropped there after the channel halted. A generated voice that does not loop is
// halted by the end-of-frame step once its reader has run out.
//
// When no audio device can be opened (servers, CI) the mixer is not installed and sources keep their state
// without sound. SDL's "dummy" and "disk" audio drivers (SDL_AUDIODRIVER) open a device without hardware.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"

struct Mix_Chunk;

namespace engine {

class SdlAudio : public AudioDevice, public Subsystem {
public:
    static constexpr int kVoices = 32;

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
    void SetPitch(uint64_t voice, float pitch) override;
    // The pitch a streamed voice plays at now; 0 for a voice that is not streamed (or gone).
    float StreamPitch(uint64_t voice) const;

    // Subsystem
    void EndFrame() override;

private:
    struct Chunk {
        Mix_Chunk* chunk = nullptr;
        std::vector<uint8_t> pcm;  // owned samples for chunks made from memory
        std::weak_ptr<AudioClip> clip;
    };
    // A streamed voice's state, one per mixer channel (the effect's user data).
    struct Stream {
        std::shared_ptr<const std::vector<float>> samples;  // the clip's, interleaved
        int clipChannels = 1;
        int outChannels = 2;
        double step = 1.0;  // clip frames per device frame at pitch 1
        double position = 0.0;
        std::unique_ptr<AudioReader> reader;  // a generated clip's voice (instead of samples)
        std::vector<float> scratch;           // the reader's output before conversion
        std::atomic<float> pitch{1.0f};
        std::atomic<bool> registered{false};
        std::atomic<bool> ended{false};  // the reader ran out (a generated clip that does not loop)
    };
    static void ReadGenerated(Stream& s, int16_t* out, size_t frames);
    int RegisterStream(int channel, const std::string& clipName);
    static void StreamEffect(int channel, void* stream, int len, void* udata);
    static void StreamDone(int channel, void* udata);

    Mix_Chunk* ChunkFor(const std::shared_ptr<AudioClip>& clip, float pitch);
    uint64_t PlayStreamed(const std::shared_ptr<AudioClip>& clip, float volume, float pitch);
    uint64_t PlayGenerated(const std::shared_ptr<AudioClip>& clip, float volume, bool loop);
    void ReleaseStream(Stream& s);
    uint64_t VoiceId(int channel);
    int Channel(uint64_t voice) const;

    bool open_ = false;
    std::string error_;
    int rate_ = 44100;
    int channels_ = 2;
    std::map<std::pair<uint64_t, int>, Chunk> chunks_;
    std::vector<uint32_t> generation_;
    std::map<std::string, bool> failedFiles_;
    bool canStream_ = false;                    // the device speaks signed 16-bit samples
    std::vector<uint8_t> silence_;              // the looping chunk of a streamed voice
    Mix_Chunk* silenceChunk_ = nullptr;
    std::array<Stream, kVoices> streams_;
    struct StreamSamples {
        std::shared_ptr<const std::vector<float>> samples;
        std::weak_ptr<AudioClip> clip;
    };
    std::map<uint64_t, StreamSamples> streamSamples_;  // by clip id
};

}  // namespace engine
