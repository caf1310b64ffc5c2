/*
 * Reads a score from JSON into tracks of notes, then synthesises it frame by frame. ReadScore and
 * ReadSteps turn step lines into notes with a start, a length and a frequency, and record problems
 * in the JsonReader as they go. MusicGenerator::Open gives each playing voice a MusicReader with
 * its own copy of the score and its note starts laid out up front. Read then walks one frame
 * counter: at a step's frame StartStep fills voices, Sample runs each active one, and the panned
 * sum passes the limiter.
 */
#include "engine/audio/music.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>

#include "engine/json/json_reader.h"

namespace engine {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr int kMaxVoices = 64;

// ---- reading ----------------------------------------------------------------------------------------------

std::vector<std::string> Tokens(const std::string& line) {
    std::vector<std::string> out;
    std::istringstream in(line);
    std::string t;
    while (in >> t)
        if (t != "|") out.push_back(t);
    return out;
}

bool IsDrum(Instrument i) { return i == Instrument::Kick || i == Instrument::Snare || i == Instrument::Hat; }

// The notes of one track's step line; problems are recorded under `path`.
void ReadSteps(JsonReader& r, const std::string& path, const std::string& line, MusicTrack& t) {
    // Each token is one step. "C4 - . E4" gives patternSteps 4 and two notes: step 0 with length
    // 2, and step 3 with length 1.
    const std::vector<std::string> tokens = Tokens(line);
    t.patternSteps = static_cast<int>(tokens.size());
    if (tokens.empty()) {
        r.Fail(path, "expected at least one step");
        return;
    }
    // Indices, not pointers, because push_back may move the notes. A chord puts several here, so
    // one "-" lengthens them all.
    std::vector<size_t> last;  // the notes the previous step started or held
    for (size_t i = 0; i < tokens.size(); ++i) {
        const std::string& tok = tokens[i];
        if (tok == "-") {
            if (last.empty()) r.Fail(path, fmt::format("step {}: \"-\" holds no note", i + 1));
            for (size_t n : last) ++t.notes[n].length;
            continue;
        }
        // Cleared before the rest and error cases, so a "-" after a rest has nothing to hold and
        // is reported.
        last.clear();
        if (tok == ".") continue;
        if (tok == "x" || tok == "X") {
            if (!IsDrum(t.instrument)) {
                r.Fail(path, fmt::format("step {}: a drum hit on an instrument that plays notes", i + 1));
                continue;
            }
            last.push_back(t.notes.size());
            t.notes.push_back({static_cast<int>(i), 1, 0});
            continue;
        }
        if (IsDrum(t.instrument)) {
            r.Fail(path, fmt::format("step {}: expected x, . or - for a drum", i + 1));
            continue;
        }
        std::string part;
        std::istringstream chord(tok);
        while (std::getline(chord, part, '+')) {
            const float f = NoteFrequency(part);
            if (f <= 0) {
                r.Fail(path, fmt::format("step {}: expected a note such as C4, F#3 or Bb2, a chord (A3+C4), x, . or -",
                                         i + 1));
                break;
            }
            last.push_back(t.notes.size());
            t.notes.push_back({static_cast<int>(i), 1, f});
        }
    }
}

MusicScore ReadScore(JsonReader& r, const Json& doc) {
    MusicScore s;
    r.Keys(doc, "", {"name", "bpm", "bars", "gain", "tracks"});
    s.name = r.String(doc, "", "name");
    s.bpm = r.Number(doc, "", "bpm", 40, 240);
    s.bars = r.Integer(doc, "", "bars", 1, 64, 1);
    s.gain = r.NumberOr(doc, "", "gain", 0.8f, 0.05, 2);
    const Json& tracks = r.Array(doc, "", "tracks", 1, 16);
    for (size_t i = 0; i < tracks.size(); ++i) {
        const std::string path = JsonReader::Index("tracks", i);
        const Json& tj = tracks[i];
        if (!r.Keys(tj, path, {"instrument", "volume", "pan", "steps"})) continue;
        MusicTrack t;
        t.instrument = r.Choice<Instrument>(tj, path, "instrument",
                                            {{"bass", Instrument::Bass},
                                             {"lead", Instrument::Lead},
                                             {"pad", Instrument::Pad},
                                             {"pluck", Instrument::Pluck},
                                             {"kick", Instrument::Kick},
                                             {"snare", Instrument::Snare},
                                             {"hat", Instrument::Hat}},
                                            Instrument::Lead);
        t.volume = r.NumberOr(tj, path, "volume", 0.5f, 0, 1);
        t.pan = r.NumberOr(tj, path, "pan", 0, -1, 1);
        const std::string stepsPath = JsonReader::Join(path, "steps");
        const std::string line = r.String(tj, path, "steps");
        if (line.empty()) continue;
        const size_t before = r.errorCount();
        ReadSteps(r, stepsPath, line, t);
        // The error check comes first: a line without steps leaves patternSteps at 0 but has
        // recorded an error, so the modulo is not reached. With 8 bars, 128 steps, a 24-step
        // pattern leaves 8 over and is refused.
        if (r.errorCount() == before && s.steps() % t.patternSteps != 0)
            r.Fail(stepsPath, fmt::format("{} steps do not divide the song's {} ({} bars of {})", t.patternSteps,
                                          s.steps(), s.bars, MusicScore::kStepsPerBar));
        s.tracks.push_back(std::move(t));
    }
    return s;
}

// ---- playing ----------------------------------------------------------------------------------------------

// Per-instrument sound: envelope (seconds), oscillator mix and filter.
struct Patch {
    float attack, decay, sustain, release;
    float cutoff;     // Hz, low-pass (two poles)
    float envCutoff;  // Hz added to the cutoff by the envelope
};

// Sustain 0 is more than a level: Envelope uses it to pick the percussive tail, where decay goes
// on after the gate.
Patch PatchOf(Instrument i) {
    switch (i) {
        case Instrument::Bass: return {0.004f, 0.18f, 0.55f, 0.06f, 220, 900};
        case Instrument::Lead: return {0.01f, 0.2f, 0.6f, 0.12f, 1800, 1400};
        case Instrument::Pad: return {0.35f, 0.5f, 0.8f, 0.7f, 900, 300};
        case Instrument::Pluck: return {0.002f, 0.35f, 0.0f, 0.25f, 1400, 2600};
        case Instrument::Kick: return {0.001f, 0.32f, 0.0f, 0.05f, 20000, 0};
        case Instrument::Snare: return {0.001f, 0.16f, 0.0f, 0.04f, 7000, 0};
        case Instrument::Hat: return {0.001f, 0.045f, 0.0f, 0.02f, 20000, 0};
    }
    return {0.01f, 0.2f, 0.5f, 0.1f, 2000, 0};
}

struct Voice {
    bool active = false;
    Instrument instrument = Instrument::Lead;
    Patch patch{};
    double phase = 0, phase2 = 0;  // cycles
    double freq = 0;
    int64_t age = 0;   // frames since the start
    int64_t gate = 0;  // frames the note is held
    float env = 0;
    float releaseFrom = 0;
    float lp1 = 0, lp2 = 0, hp = 0;
    uint32_t noise = 1;
    float gainL = 0, gainR = 0;
    uint64_t order = 0;  // start order, for stealing the oldest
};

// Xorshift: a state of 0 would stay 0, so the seed must not be 0. The top 24 bits fit a float
// exactly, and dividing by 2^23 and subtracting 1 gives -1 up to just under 1.
float Noise(uint32_t& s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return static_cast<float>(s >> 8) / static_cast<float>(1u << 23) - 1.0f;
}

float PolySaw(double phase) { return static_cast<float>(2.0 * (phase - std::floor(phase)) - 1.0); }

class MusicReader final : public AudioReader {
public:
    MusicReader(const MusicScore& score, int rate, bool loop)
        : score_(score), rate_(rate), loop_(loop), loopFrames_(score.LoopFrames(rate)) {
        const int steps = score.steps();
        // Every note of the whole song, by the step it starts on (patterns repeated to the song's length).
        starts_.assign(static_cast<size_t>(steps), {});
        for (size_t ti = 0; ti < score.tracks.size(); ++ti) {
            const MusicTrack& t = score.tracks[ti];
            // A 16-step pattern in a 32-step song puts its note of step 3 at 3 and 19.
            // patternSteps must be above 0, or base would not advance.
            for (int base = 0; base < steps; base += t.patternSteps)
                for (size_t ni = 0; ni < t.notes.size(); ++ni) {
                    const int step = base + t.notes[ni].step;
                    if (step < steps) starts_[static_cast<size_t>(step)].push_back({ti, ni});
                }
        }
        stepFrames_.resize(static_cast<size_t>(steps) + 1);
        // Multiplying before dividing keeps the rounding from adding up. With 882000 frames and
        // 128 steps, step 1 is at 6890 and step 2 at 13781; adding 6890 each time would end 80
        // frames short.
        for (int i = 0; i <= steps; ++i)
            stepFrames_[static_cast<size_t>(i)] = static_cast<int64_t>(i) * loopFrames_ / steps;
    }

    size_t Read(float* out, size_t frames) override {
        for (size_t f = 0; f < frames; ++f) {
            if (done_) {
                std::fill(out + f * 2, out + frames * 2, 0.0f);
                return f;
            }
            // The equality test misses no step: position_ moves by one and step frames never
            // decrease. The loop covers steps that share a frame.
            while (nextStep_ < static_cast<int>(stepFrames_.size()) - 1 &&
                   stepFrames_[static_cast<size_t>(nextStep_)] == position_) {
                StartStep(nextStep_);
                ++nextStep_;
            }
            float l = 0, r = 0;
            for (Voice& v : voices_)
                if (v.active) {
                    const float s = Sample(v);
                    l += s * v.gainL;
                    r += s * v.gainR;
                }
            out[f * 2] = Limit(l * score_.gain);
            out[f * 2 + 1] = Limit(r * score_.gain);
            // Only the counters go back. voices_ is left alone, which is what carries ringing
            // notes over the join.
            if (++position_ >= loopFrames_) {
                position_ = 0;
                nextStep_ = 0;
                if (!loop_) done_ = true;
            }
        }
        return frames;
    }

private:
    struct Start {
        size_t track, note;
    };

    static float Limit(float x) {
        // A soft limiter: transparent at low levels, never past +-1.
        x = std::clamp(x, -3.0f, 3.0f);
        // Reaches exactly 1 at x = 3 (3 x 36 / 108) and would climb past 1 beyond it, hence the
        // clamp first. 0.5 comes out as about 0.466.
        return x * (27.0f + x * x) / (27.0f + 9.0f * x * x);
    }

    void StartStep(int step) {
        const double stepSeconds = 15.0 / score_.bpm;
        for (const Start& st : starts_[static_cast<size_t>(step)]) {
            const MusicTrack& t = score_.tracks[st.track];
            const MusicNote& n = t.notes[st.note];
            Voice& v = FreeVoice();
            // A stolen voice still holds old phases and filter memory; resetting it whole makes
            // the note start the same wherever it lands.
            v = Voice{};
            v.active = true;
            v.instrument = t.instrument;
            v.patch = PatchOf(t.instrument);
            v.freq = n.frequency;
            // Held for 92% of the written length, so repeated notes get a gap: one step at 120 bpm
            // and 44100 Hz is 5512 frames, of which 5071 are held.
            v.gate = static_cast<int64_t>(n.length * stepSeconds * rate_ * 0.92);
            // The same seed at every round: each round of the song is the same.
            v.noise = 0x9E3779B9u ^ (static_cast<uint32_t>(step) * 2654435761u) ^ (static_cast<uint32_t>(st.track) << 20);
            if (v.noise == 0) v.noise = 1;
            const float pan = std::clamp(t.pan, -1.0f, 1.0f);
            // Equal-power pan. The factor 1.4142 makes the centre play each side at the track's
            // volume; full left gives 1.41 and 0 times it.
            const float angle = (pan + 1.0f) * 0.25f * static_cast<float>(kTwoPi) / 2.0f;  // 0..pi/2
            v.gainL = t.volume * std::cos(angle) * 1.4142f;
            v.gainR = t.volume * std::sin(angle) * 1.4142f;
            v.order = ++started_;
        }
    }

    Voice& FreeVoice() {
        Voice* oldest = &voices_[0];
        for (Voice& v : voices_) {
            if (!v.active) return v;
            if (v.order < oldest->order) oldest = &v;
        }
        return *oldest;
    }

    float Envelope(Voice& v) {
        const Patch& p = v.patch;
        const float t = static_cast<float>(v.age) / static_cast<float>(rate_);
        float e;
        if (v.age < v.gate) {
            // The attack rises in a straight line from 0. Decay then closes about 95% of the gap
            // to sustain in `decay` seconds (e^-3): for the bass, 0.55 + 0.45 x 0.05, or 0.57,
            // after 0.184 s.
            if (t < p.attack) e = t / p.attack;
            else e = p.sustain + (1.0f - p.sustain) * std::exp(-(t - p.attack) / std::max(1e-4f, p.decay) * 3.0f);
            // Remembers the last held level so the release starts there without a jump, even if
            // the gate closes during the attack: a pad held 0.115 s gets only to about 0.33.
            v.releaseFrom = e;
        } else {
            const float tr = static_cast<float>(v.age - v.gate) / static_cast<float>(rate_);
            // Percussive sounds go on decaying after the gate; held ones release.
            if (p.sustain <= 0.0f && t >= p.attack)
                e = std::exp(-(t - p.attack) / std::max(1e-4f, p.decay) * 3.0f) * std::exp(-tr / p.release * 3.0f);
            else
                e = v.releaseFrom * std::exp(-tr / p.release * 3.0f);
            // Tested only after the gate, as the attack itself starts at level 0 and would end the
            // note at once.
            if (tr > p.release * 3.0f || e < 1e-4f) v.active = false;
        }
        return e;
    }

    float LowPass(Voice& v, float x, float cutoff) {
        // One-pole coefficient, used for both poles. The cap at 0.45 of the rate matters for low
        // device rates: at 8000 Hz a cutoff above 3600 Hz is lowered to that.
        const float a = 1.0f - std::exp(-static_cast<float>(kTwoPi) * std::min(cutoff, 0.45f * rate_) / rate_);
        v.lp1 += (x - v.lp1) * a;
        v.lp2 += (v.lp1 - v.lp2) * a;
        return v.lp2;
    }

    float Sample(Voice& v) {
        const float env = Envelope(v);
        const float t = static_cast<float>(v.age) / static_cast<float>(rate_);
        const double dt = 1.0 / rate_;
        float s = 0;
        switch (v.instrument) {
            case Instrument::Bass:
                // The sine runs at half the phase, an octave below the saw. Phase is left
                // unwrapped for this: kept within 0..1 it would give just the positive half of the
                // sine.
                s = 0.7f * PolySaw(v.phase) + 0.5f * static_cast<float>(std::sin(kTwoPi * v.phase * 0.5));
                v.phase += v.freq * dt;
                s = LowPass(v, s, v.patch.cutoff + v.patch.envCutoff * env);
                break;
            case Instrument::Lead: {
                const double vib = 1.0 + 0.004 * std::sin(kTwoPi * 5.5 * t) * std::min(1.0f, t * 2.0f);
                s = (v.phase - std::floor(v.phase) < 0.5 ? 0.6f : -0.6f) + 0.4f * PolySaw(v.phase2);
                v.phase += v.freq * vib * dt;
                v.phase2 += v.freq * 1.003 * dt;
                s = LowPass(v, s, v.patch.cutoff + v.patch.envCutoff * env);
                break;
            }
            case Instrument::Pad:
                // The two saws sit 0.4% below and above the note, so A4 runs at 438.24 and 441.76
                // Hz and beats about 3.5 times a second.
                s = 0.5f * PolySaw(v.phase) + 0.5f * PolySaw(v.phase2);
                v.phase += v.freq * 0.996 * dt;
                v.phase2 += v.freq * 1.004 * dt;
                s = LowPass(v, s, v.patch.cutoff + v.patch.envCutoff * env);
                break;
            case Instrument::Pluck: {
                const double ph = v.phase - std::floor(v.phase);
                s = static_cast<float>(ph < 0.5 ? 4.0 * ph - 1.0 : 3.0 - 4.0 * ph);
                v.phase += v.freq * dt;
                s = LowPass(v, s, v.patch.cutoff + v.patch.envCutoff * env);
                break;
            }
            case Instrument::Kick: {
                // The pitch falls from 155 Hz towards 45, about 52 after 0.1 s. Adding f x dt to
                // the phase keeps the wave continuous while f changes.
                const double f = 45.0 + 110.0 * std::exp(-t * 28.0);
                s = static_cast<float>(std::sin(kTwoPi * v.phase)) * 1.2f;
                v.phase += f * dt;
                break;
            }
            case Instrument::Snare: {
                const float n = Noise(v.noise);
                const float tone = static_cast<float>(std::sin(kTwoPi * v.phase)) * std::exp(-t * 30.0f);
                v.phase += 185.0 * dt;
                s = LowPass(v, 0.7f * n, v.patch.cutoff) + 0.5f * tone;
                break;
            }
            case Instrument::Hat: {
                const float n = Noise(v.noise);
                const float low = LowPass(v, n, 6000.0f);
                s = 0.6f * (n - low);
                break;
            }
        }
        ++v.age;
        return s * env;
    }

    const MusicScore score_;  // a copy: the voice may outlive its clip
    int rate_;
    bool loop_;
    int64_t loopFrames_;
    std::vector<std::vector<Start>> starts_;
    std::vector<int64_t> stepFrames_;
    std::array<Voice, kMaxVoices> voices_{};
    int64_t position_ = 0;
    int nextStep_ = 0;
    uint64_t started_ = 0;
    bool done_ = false;
};

}  // namespace

int64_t MusicScore::LoopFrames(int rate) const {
    return std::max<int64_t>(1, std::llround(seconds() * rate));
}

float NoteFrequency(const std::string& name) {
    static constexpr int kSemitone[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
    if (name.size() < 2) return 0;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    if (letter < 'A' || letter > 'G') return 0;
    int semi = kSemitone[letter - 'A'];
    size_t i = 1;
    if (name[i] == '#') ++semi, ++i;
    else if (name[i] == 'b') --semi, ++i;
    // The octave is one digit and must be last. For "A#" i is already past the end, and the size
    // test stops before name[i] is read.
    if (i + 1 != name.size() || !std::isdigit(static_cast<unsigned char>(name[i]))) return 0;
    const int octave = name[i] - '0';
    // Bb2 is semitone 10, so 3 x 12 + 10 = 46, 23 semitones below A4 (69): about 116.5 Hz. Cb4 has
    // semitone -1 and lands on 59, the same as B3.
    const int midi = (octave + 1) * 12 + semi;
    return static_cast<float>(440.0 * std::pow(2.0, (midi - 69) / 12.0));
}

LoadResult<MusicScore> ParseMusicScore(const std::string& text, const std::string& file) {
    return ReadJson<MusicScore>(text, file, ReadScore);
}

LoadResult<MusicScore> LoadMusicScore(const std::string& path) { return LoadJsonFile<MusicScore>(path, ReadScore); }

std::unique_ptr<AudioReader> MusicGenerator::Open(int rate, bool loop) const {
    return std::make_unique<MusicReader>(score_, rate, loop);
}

std::shared_ptr<AudioClip> MusicClip(MusicScore score) {
    // Copied before the call below, where score is moved from; the order in which arguments are
    // evaluated is not fixed.
    std::string name = score.name;
    return AudioClip::FromGenerator(std::move(name), 2, std::make_shared<MusicGenerator>(std::move(score)));
}

}  // namespace engine
