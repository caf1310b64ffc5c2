/*
 * Plays the engine's sounds through SDL_mixer, converting float samples to the device's 16-bit
 * format. Play sends a clip down one of three paths: a generated clip gets its own reader, a
 * looping clip in memory is read live by a channel effect, and the rest become cached chunks
 * resampled once. The two live paths share a silent looping chunk and use one Stream slot per
 * mixer channel. StreamEffect fills the buffers on the audio thread; the main thread sets a slot
 * up before registration and empties it after StreamDone has cleared its registered flag. EndFrame
 * ends finished generated voices and releases memory no longer in use.
 */
#include "backends/sdl/sdl_audio.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/audio/audio_clip.h"
#include "engine/log/log.h"

namespace engine {

namespace {
// Frames of the silent chunk a streamed voice loops (its length only sets how often SDL_mixer wraps it).
constexpr size_t kSilenceFrames = 4096;

// Maps 0..1 to SDL_mixer's 0..128 scale, so 0.5 gives 64. The clamp matters below zero too:
// Mix_Volume takes a negative number as a query and changes nothing.
int MixVolume(float volume) { return static_cast<int>(std::lround(std::clamp(volume, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }

// While the audio device is looked for, the sound libraries underneath SDL (ALSA's) write their own error lines
// straight to the standard error stream when there is no sound card. Those lines are held back; the one warning
// below says what it means for the game.
class QuietStderr {
public:
    QuietStderr() {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        // Redirects only when the real stream could be saved; otherwise there would be no way to
        // put it back.
        if (saved_ >= 0 && null >= 0) dup2(null, STDERR_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStderr() {
        // Flushed while the stream still points at /dev/null, so text buffered during the search
        // is dropped and does not turn up after the restore.
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, STDERR_FILENO);
            close(saved_);
        }
    }
    QuietStderr(const QuietStderr&) = delete;
    QuietStderr& operator=(const QuietStderr&) = delete;

private:
    int saved_ = -1;
};

void WarnSilent(const std::string& why) {
    Log::Warn("no sound device could be opened ({}): the game runs without sound", why);
}
}  // namespace

SdlAudio::SdlAudio() {
    bool opened = false;
    {
        // Lives only for this block, so the error stream is back before WarnSilent writes its
        // line.
        QuietStderr quiet;
        if (!SDL_WasInit(SDL_INIT_AUDIO) && SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            error_ = std::string("no audio: ") + SDL_GetError();
        } else if (Mix_OpenAudio(44100, AUDIO_S16SYS, 2, 1024) != 0) {
            error_ = std::string("no audio device: ") + Mix_GetError();
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
        } else {
            opened = true;
        }
    }
    if (!opened) {
        WarnSilent(error_);
        return;
    }
    Uint16 format = 0;
    // The device may run at another rate or channel count than was asked for; conversion and
    // streaming use the values read back here.
    Mix_QuerySpec(&rate_, &format, &channels_);
    Mix_AllocateChannels(kVoices);
    generation_.assign(kVoices, 0);
    // StreamEffect writes int16_t straight into the mixer's buffer, which is only right for this
    // format.
    canStream_ = format == AUDIO_S16SYS && channels_ >= 1;
    if (canStream_) {
        // For stereo this is 4096 * 2 * 2 = 16384 bytes. Mix_QuickLoad_RAW keeps the pointer and
        // makes no copy, so silence_ must not be resized while the chunk exists.
        silence_.assign(kSilenceFrames * static_cast<size_t>(channels_) * sizeof(int16_t), 0);
        silenceChunk_ = Mix_QuickLoad_RAW(silence_.data(), static_cast<Uint32>(silence_.size()));
        canStream_ = silenceChunk_ != nullptr;
    }
    if (!canStream_) Log::Warn("audio: the device's sample format cannot be streamed; looping sounds keep their pitch");
    open_ = true;
    AudioDevice::Install(this);
}

SdlAudio::~SdlAudio() {
    AudioDevice::Uninstall(this);
    if (!open_) return;
    Mix_HaltChannel(-1);  // also unregisters the stream effects
    for (auto& [key, c] : chunks_)
        if (c.chunk) Mix_FreeChunk(c.chunk);
    if (silenceChunk_) Mix_FreeChunk(silenceChunk_);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// Returns the cached chunk for a clip and pitch, making it on first use, or null when there is
// nothing to play. The chunk belongs to chunks_, so callers must not free it.
Mix_Chunk* SdlAudio::ChunkFor(const std::shared_ptr<AudioClip>& clip, float pitch) {
    // Pitch 1.13 gives 22.6, rounded to key 23, and plays at 1.15; the clamp limits the pitch to
    // 0.05..4. File clips share key 20 (pitch 1), as they are not resampled for pitch here.
    const int pitchKey = std::clamp(static_cast<int>(std::lround(pitch * 20.0f)), 1, 80);  // steps of 0.05
    auto key = std::make_pair(clip->id(), clip->path.empty() ? pitchKey : 20);
    if (auto it = chunks_.find(key); it != chunks_.end()) return it->second.chunk;
    Chunk c;
    c.clip = clip;
    if (!clip->path.empty()) {
        if (failedFiles_.count(clip->path)) return nullptr;
        c.chunk = Mix_LoadWAV(clip->path.c_str());
        if (!c.chunk) {
            failedFiles_[clip->path] = true;
            Log::Error("sound '{}': cannot load '{}': {}", clip->name, clip->path, Mix_GetError());
            return nullptr;
        }
    } else {
        if (clip->samples.empty() || clip->channels < 1) return nullptr;
        // Resample to the device rate (and the pitch) with linear interpolation, then to 16-bit interleaved.
        const size_t inFrames = clip->samples.size() / static_cast<size_t>(clip->channels);
        // Clip frames to advance per device frame. A 22050 Hz clip on a 44100 Hz device at key 30
        // (pitch 1.5) gives 0.5 * 1.5 = 0.75, so 1000 input frames become 1333 output frames.
        const double step = static_cast<double>(clip->sampleRate) / rate_ * (static_cast<double>(pitchKey) / 20.0);
        const auto outFrames = static_cast<size_t>(static_cast<double>(inFrames) / step);
        c.pcm.resize(outFrames * static_cast<size_t>(channels_) * sizeof(int16_t));
        auto* out = reinterpret_cast<int16_t*>(c.pcm.data());
        for (size_t f = 0; f < outFrames; ++f) {
            double pos = static_cast<double>(f) * step;
            auto i0 = static_cast<size_t>(pos);
            // The last frame has no successor and is blended with itself; StreamEffect wraps to
            // frame 0 instead.
            size_t i1 = std::min(i0 + 1, inFrames - 1);
            auto frac = static_cast<float>(pos - static_cast<double>(i0));
            for (int ch = 0; ch < channels_; ++ch) {
                // A mono clip is repeated on each device channel; clip channels beyond the
                // device's count are not read.
                int src = std::min(ch, clip->channels - 1);
                float a = clip->samples[i0 * static_cast<size_t>(clip->channels) + static_cast<size_t>(src)];
                float b = clip->samples[i1 * static_cast<size_t>(clip->channels) + static_cast<size_t>(src)];
                float v = std::clamp(a + (b - a) * frac, -1.0f, 1.0f);
                out[f * static_cast<size_t>(channels_) + static_cast<size_t>(ch)] = static_cast<int16_t>(v * 32767.0f);
            }
        }
        c.chunk = Mix_QuickLoad_RAW(c.pcm.data(), static_cast<Uint32>(c.pcm.size()));
        if (!c.chunk) return nullptr;
    }
    Mix_Chunk* chunk = c.chunk;
    // The chunk points into c.pcm. Moving the vector keeps its heap buffer, so the pointer stays
    // valid in the map; a copy would leave it pointing at freed memory.
    chunks_.emplace(key, std::move(c));
    return chunk;
}

// Makes the handle for a channel that has just started; raising the generation turns older handles
// to it stale, so call it once per started sound. The low byte holds channel + 1, which keeps a
// handle from being 0, Play's value for failure. Channel 4 at generation 3 gives 3 * 256 + 5 =
// 773.
uint64_t SdlAudio::VoiceId(int ch) {
    uint32_t gen = ++generation_[static_cast<size_t>(ch)];
    return (static_cast<uint64_t>(gen) << 8) | static_cast<uint64_t>(ch + 1);
}

uint64_t SdlAudio::Play(const std::shared_ptr<AudioClip>& clip, float volume, float pitch, bool loop) {
    if (!open_ || !clip) return 0;
    if (clip->generator) return canStream_ ? PlayGenerated(clip, volume, loop) : 0;
    // Looping file clips, and loops on a device that cannot stream, go on to the chunk path, where
    // the pitch is fixed at the start.
    if (loop && canStream_ && clip->path.empty() && !clip->samples.empty() && clip->channels >= 1)
        return PlayStreamed(clip, volume, pitch);
    Mix_Chunk* chunk = ChunkFor(clip, pitch);
    if (!chunk) return 0;
    int ch = Mix_PlayChannel(-1, chunk, loop ? -1 : 0);
    if (ch < 0 || ch >= kVoices) return 0;  // every voice busy: the sound is dropped
    Mix_Volume(ch, MixVolume(volume));
    return VoiceId(ch);
}

uint64_t SdlAudio::PlayStreamed(const std::shared_ptr<AudioClip>& clip, float volume, float pitch) {
    // The first loop of a clip copies its samples into an immutable vector that later voices
    // share. Each voice holds its own reference, so the audio thread can read on after the clip or
    // this cache entry is gone.
    StreamSamples& cached = streamSamples_[clip->id()];
    if (!cached.samples) {
        cached.samples = std::make_shared<const std::vector<float>>(clip->samples);
        cached.clip = clip;
    }
    // The chunk is silence, so whatever SDL mixes before the effect is in place is silence too.
    int ch = Mix_PlayChannel(-1, silenceChunk_, -1);
    if (ch < 0 || ch >= kVoices) return 0;
    Stream& s = streams_[static_cast<size_t>(ch)];
    // The channel was free, so no effect of ours is registered on it: the audio thread does not read `s` now.
    s.reader.reset();
    s.samples = cached.samples;
    s.clipChannels = clip->channels;
    s.outChannels = channels_;
    s.step = static_cast<double>(clip->sampleRate) / static_cast<double>(rate_);
    s.position = 0.0;
    s.pitch.store(std::max(0.01f, pitch));
    if (RegisterStream(ch, clip->name) < 0) return 0;
    Mix_Volume(ch, MixVolume(volume));
    return VoiceId(ch);
}

uint64_t SdlAudio::PlayGenerated(const std::shared_ptr<AudioClip>& clip, float volume, bool loop) {
    // Opened before a channel is claimed, so a failure here leaves no channel looping silence.
    std::unique_ptr<AudioReader> reader = clip->generator->Open(rate_, loop);
    if (!reader) return 0;
    int ch = Mix_PlayChannel(-1, silenceChunk_, -1);
    if (ch < 0 || ch >= kVoices) return 0;
    Stream& s = streams_[static_cast<size_t>(ch)];
    // As for a streamed loop: the channel was free, the audio thread does not read `s` now.
    s.samples.reset();
    s.reader = std::move(reader);
    s.scratch.assign(kSilenceFrames * static_cast<size_t>(std::max(1, clip->channels)), 0.0f);
    s.clipChannels = std::max(1, clip->channels);
    s.outChannels = channels_;
    s.step = 1.0;
    s.position = 0.0;
    s.pitch.store(1.0f);
    // Slots are reused, and a flag left from an earlier voice would make EndFrame halt this one.
    s.ended.store(false);
    if (RegisterStream(ch, clip->name) < 0) return 0;
    Mix_Volume(ch, MixVolume(volume));
    return VoiceId(ch);
}

int SdlAudio::RegisterStream(int ch, const std::string& clipName) {
    Stream& s = streams_[static_cast<size_t>(ch)];
    // Set before registering, because StreamDone may clear it from then on and a later store would
    // hide the end of the voice.
    s.registered.store(true);
    // Mix_RegisterEffect returns 0 for failure, unlike most SDL calls.
    if (Mix_RegisterEffect(ch, &SdlAudio::StreamEffect, &SdlAudio::StreamDone, &s) == 0) {
        Log::Warn("sound '{}': cannot stream: {}", clipName, Mix_GetError());
        s.registered.store(false);
        Mix_HaltChannel(ch);
        ReleaseStream(s);
        return -1;
    }
    return ch;
}

void SdlAudio::ReleaseStream(Stream& s) {
    s.samples.reset();
    s.reader.reset();
    s.scratch.clear();
    s.scratch.shrink_to_fit();
}

// Runs on the audio thread. Pulls frames from the reader in pieces no larger than the scratch
// buffer, so a longer device buffer takes several rounds and nothing is allocated here.
void SdlAudio::ReadGenerated(Stream& s, int16_t* out, size_t frames) {
    const size_t inCh = static_cast<size_t>(s.clipChannels);
    const size_t outCh = static_cast<size_t>(s.outChannels);
    const size_t chunk = s.scratch.size() / inCh;
    size_t done = 0;
    while (done < frames) {
        const size_t want = std::min(chunk, frames - done);
        size_t got = s.ended.load(std::memory_order_relaxed) ? 0 : s.reader->Read(s.scratch.data(), want);
        // A short read counts as the end, so a reader must fill each request until it has run out.
        // With 1024 frames wanted and 300 delivered, the other 724 become silence and the reader
        // is not called again.
        if (got < want) {
            std::fill(s.scratch.begin() + static_cast<std::ptrdiff_t>(got * inCh),
                      s.scratch.begin() + static_cast<std::ptrdiff_t>(want * inCh), 0.0f);
            s.ended.store(true);
        }
        for (size_t f = 0; f < want; ++f)
            for (size_t ch = 0; ch < outCh; ++ch) {
                const float v = std::clamp(s.scratch[f * inCh + std::min(ch, inCh - 1)], -1.0f, 1.0f);
                out[(done + f) * outCh + ch] = static_cast<int16_t>(v * 32767.0f);
            }
        done += want;
    }
}

void SdlAudio::StreamEffect(int /*channel*/, void* stream, int len, void* udata) {
    auto* s = static_cast<Stream*>(udata);
    auto* out = static_cast<int16_t*>(stream);
    const size_t outCh = static_cast<size_t>(s->outChannels);
    // len counts bytes: 4096 bytes of 16-bit stereo are 4096 / (2 * 2) = 1024 frames.
    const size_t frames = static_cast<size_t>(len) / (sizeof(int16_t) * outCh);
    if (s->reader) {
        ReadGenerated(*s, out, frames);
        return;
    }
    const std::vector<float>* in = s->samples.get();
    const size_t inCh = static_cast<size_t>(s->clipChannels);
    const size_t inFrames = in ? in->size() / inCh : 0;
    if (inFrames == 0) {
        std::fill(out, out + frames * outCh, int16_t{0});
        return;
    }
    const double inc = s->step * static_cast<double>(s->pitch.load(std::memory_order_relaxed));
    const double wrap = static_cast<double>(inFrames);
    double pos = s->position;
    for (size_t f = 0; f < frames; ++f) {
        const auto i0 = static_cast<size_t>(pos);
        const size_t i1 = i0 + 1 < inFrames ? i0 + 1 : 0;  // a loop: the last frame leads into the first
        const auto frac = static_cast<float>(pos - static_cast<double>(i0));
        for (size_t ch = 0; ch < outCh; ++ch) {
            const size_t src = std::min(ch, inCh - 1);
            const float a = (*in)[i0 * inCh + src];
            const float b = (*in)[i1 * inCh + src];
            const float v = std::clamp(a + (b - a) * frac, -1.0f, 1.0f);
            out[f * outCh + ch] = static_cast<int16_t>(v * 32767.0f);
        }
        pos += inc;
        // A short clip at a high pitch can advance by more than its whole length in one step, so
        // one subtraction would not be enough.
        if (pos >= wrap) pos = std::fmod(pos, wrap);
    }
    s->position = pos;
}

void SdlAudio::StreamDone(int /*channel*/, void* udata) {
    // Runs when the channel halts (under the audio lock); the samples are released by the main thread.
    static_cast<Stream*>(udata)->registered.store(false);
}

// Turns a handle back into its channel, or -1 if it is 0, out of range or older than the channel's
// current use. For 773 the low byte 5 means channel 4, and the rest must equal its generation, 3.
// A finished voice still resolves until its channel is taken again, which is why IsPlaying also
// asks the mixer.
int SdlAudio::Channel(uint64_t voice) const {
    if (!open_ || voice == 0) return -1;
    int ch = static_cast<int>(voice & 0xFF) - 1;
    if (ch < 0 || ch >= kVoices) return -1;
    if (generation_[static_cast<size_t>(ch)] != static_cast<uint32_t>(voice >> 8)) return -1;  // reused since
    return ch;
}

void SdlAudio::Stop(uint64_t voice) {
    if (int ch = Channel(voice); ch >= 0) {
        Mix_HaltChannel(ch);
        Stream& s = streams_[static_cast<size_t>(ch)];
        if (!s.registered.load()) ReleaseStream(s);
    }
}

void SdlAudio::SetPaused(uint64_t voice, bool paused) {
    if (int ch = Channel(voice); ch >= 0) {
        if (paused)
            Mix_Pause(ch);
        else
            Mix_Resume(ch);
    }
}

void SdlAudio::SetVolume(uint64_t voice, float volume) {
    if (int ch = Channel(voice); ch >= 0) Mix_Volume(ch, MixVolume(volume));
}

void SdlAudio::SetPitch(uint64_t voice, float pitch) {
    if (int ch = Channel(voice); ch >= 0) {
        Stream& s = streams_[static_cast<size_t>(ch)];
        // Other voices had their pitch fixed when their chunk was made. The floor of 0.01 keeps
        // the read position moving forward.
        if (s.registered.load()) s.pitch.store(std::max(0.01f, pitch), std::memory_order_relaxed);
    }
}

float SdlAudio::StreamPitch(uint64_t voice) const {
    int ch = Channel(voice);
    if (ch < 0 || !Mix_Playing(ch)) return 0.0f;
    const Stream& s = streams_[static_cast<size_t>(ch)];
    return s.registered.load() ? s.pitch.load() : 0.0f;
}

bool SdlAudio::IsPlaying(uint64_t voice) const {
    int ch = Channel(voice);
    return ch >= 0 && Mix_Playing(ch) != 0;
}

void SdlAudio::EndFrame() {
    if (!open_) return;
    AudioSource::SyncAll();
    // Generated voices that ran out stop; streams whose channel stopped give their samples back.
    for (int ch = 0; ch < kVoices; ++ch) {
        Stream& s = streams_[static_cast<size_t>(ch)];
        // Halting runs StreamDone before it returns, so the next line can release the slot in the
        // same pass.
        if (s.reader && s.registered.load() && s.ended.load()) Mix_HaltChannel(ch);
        if ((s.samples || s.reader) && !s.registered.load()) ReleaseStream(s);
    }
    for (auto it = streamSamples_.begin(); it != streamSamples_.end();) {
        if (it->second.clip.expired()) it = streamSamples_.erase(it);
        else ++it;
    }
    // Chunks of clips that are gone can be freed once no voice plays them.
    for (auto it = chunks_.begin(); it != chunks_.end();) {
        if (it->second.clip.expired()) {
            bool busy = false;
            // Mix_GetChunk still names the last chunk after a channel has stopped, so Mix_Playing
            // must be asked too.
            for (int ch = 0; ch < kVoices; ++ch)
                if (Mix_Playing(ch) && Mix_GetChunk(ch) == it->second.chunk) busy = true;
            if (!busy) {
                // Freed before the entry is erased, because the chunk refers to the pcm vector the
                // entry owns.
                Mix_FreeChunk(it->second.chunk);
                it = chunks_.erase(it);
                continue;
            }
        }
        ++it;
    }
}

}  // namespace engine
