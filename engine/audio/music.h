// Music made as it plays: a small sequencer and synthesizer that turns a score (a designer's data file under
// content/music/) into stereo samples, a device buffer at a time. Nothing is rendered ahead, so a loop of any
// length costs a few kilobytes of state, not its decoded samples.
//
// A score is a number of bars of 16 steps (sixteenth notes) at a tempo, and tracks that each play one
// instrument: a line of step tokens, repeated over the song when it is shorter than the song:
//
//     {"name": "Home", "bpm": 96, "bars": 8, "gain": 0.8,
//      "tracks": [{"instrument": "bass", "volume": 0.5, "pan": -0.2, "steps": "A1 - . A1 | C2 - . . ..."}]}
//
// Tokens: a note (C4, F#3, Bb2; A4 = 440 Hz), a chord (A3+C4+E4), "x" (a drum hit), "." (rest), "-" (the
// note before goes on for one more step); "|" is only for the eye. Instruments: bass, lead, pad, pluck, kick,
// snare, hat.
//
// The loop: the song is exactly `loopFrames` long at the device rate and wraps without a seam. Notes that ring
// past the end go on into the start of the next round (their release is part of the sound, not cut), every
// note starts from silence with an attack ramp, and each note's noise is seeded by its place in the score, so
// round two on is the same sample for sample and the join is as smooth as any other moment of the song.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/json/load_result.h"

namespace engine {

enum class Instrument { Bass, Lead, Pad, Pluck, Kick, Snare, Hat };

struct MusicNote {
    int step = 0;          // first step, within the track's pattern
    int length = 1;        // in steps
    float frequency = 0;   // Hz; 0 for a drum hit
};

struct MusicTrack {
    Instrument instrument = Instrument::Lead;
    float volume = 0.5f;  // 0..1
    float pan = 0;        // -1 left .. 1 right
    int patternSteps = 16;  // the pattern repeats every this many steps
    std::vector<MusicNote> notes;
};

struct MusicScore {
    std::string name;
    float bpm = 120;
    int bars = 8;
    float gain = 0.8f;  // master level before the soft limiter
    std::vector<MusicTrack> tracks;

    static constexpr int kStepsPerBar = 16;
    int steps() const { return bars * kStepsPerBar; }
    // The loop's length in frames at `rate` (a whole number; the steps fall on the nearest frames).
    int64_t LoopFrames(int rate) const;
    double seconds() const { return static_cast<double>(steps()) * 15.0 / bpm; }
};

// Reads a score. Errors name the file, the field and what was expected (a token is named by its position).
LoadResult<MusicScore> ParseMusicScore(const std::string& text, const std::string& file);
LoadResult<MusicScore> LoadMusicScore(const std::string& path);
// The frequency of a note name ("A4" = 440); 0 when it is no note.
float NoteFrequency(const std::string& name);

// Plays a score: an AudioGenerator for AudioClip::FromGenerator.
class MusicGenerator : public AudioGenerator {
public:
    explicit MusicGenerator(MusicScore score) : score_(std::move(score)) {}
    std::unique_ptr<AudioReader> Open(int rate, bool loop) const override;
    double seconds() const override { return score_.seconds(); }
    const MusicScore& score() const { return score_; }

private:
    MusicScore score_;
};

// A clip that plays `score` (two channels).
std::shared_ptr<AudioClip> MusicClip(MusicScore score);

}  // namespace engine
