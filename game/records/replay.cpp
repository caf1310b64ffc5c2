/*
 * Packs a run's inputs, result and ghost into one JSON document and checks all of it on the way
 * back. WriteReplay puts the output of EncodeInputs and EncodeGhost into text fields as base64,
 * and ParseReplay unpacks them in reverse. Problems collect in the JsonReader, and later steps
 * test r.ok() so that one mistake does not cause a string of follow-on messages. Inputs are stored
 * as changes from the step before, starting from a default CarInputs on both sides, so changing
 * those defaults would change what existing recordings mean.
 */
#include "game/records/replay.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>

#include "engine/json/json_reader.h"
#include "game/records/byte_codec.h"

namespace game {

namespace {

constexpr const char* kFormat = "stuntline-replay";

// The index is also the bit number in the stored mask and the order of the floats after it, so it
// is part of the format. Both overloads have to agree.
float Field(const engine::CarInputs& in, int k) {
    switch (k) {
        case 0: return in.throttle;
        case 1: return in.brake;
        case 2: return in.steer;
        default: return in.handbrake;
    }
}
float& Field(engine::CarInputs& in, int k) {
    switch (k) {
        case 0: return in.throttle;
        case 1: return in.brake;
        case 2: return in.steer;
        default: return in.handbrake;
    }
}
// Compares bits, not values: 0.0 and -0.0 count as a change, and a NaN equals itself. Playback
// thus gets exactly the floats that were recorded.
bool SameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

std::string EncodeInputs(const std::vector<engine::CarInputs>& inputs) {
    ByteWriter w;
    w.Varint(inputs.size());
    engine::CarInputs prev;
    size_t i = 0;
    while (i < inputs.size()) {
        // One bit for each input that differs from the step before. Throttle and steer changing
        // together give 1 + 4 = 5, and the entry takes 9 bytes: the mask and two floats.
        uint8_t mask = 0;
        for (int k = 0; k < 4; ++k)
            if (!SameBits(Field(inputs[i], k), Field(prev, k))) mask |= static_cast<uint8_t>(1u << k);
        if (mask == 0) {
            size_t run = 0;
            // `prev` stays fixed during the run, so each step is compared with the last stored
            // one. The first step is known to match, which makes the run at least 1 long.
            while (i < inputs.size() && [&] {
                for (int k = 0; k < 4; ++k)
                    if (!SameBits(Field(inputs[i], k), Field(prev, k))) return false;
                return true;
            }()) {
                ++run;
                ++i;
            }
            // Mask 0 marks a run, whose length follows: 600 unchanged steps take three bytes, 00
            // D8 04.
            w.U8(0);
            w.Varint(run);
            continue;
        }
        w.U8(mask);
        for (int k = 0; k < 4; ++k)
            if (mask & (1u << k)) w.Float(Field(inputs[i], k));
        // Only an entry with changes moves `prev`; after a run it already equals the last step.
        prev = inputs[i];
        ++i;
    }
    return w.bytes();
}

engine::LoadResult<std::vector<engine::CarInputs>> DecodeInputs(const std::string& bytes, const std::string& what) {
    using R = engine::LoadResult<std::vector<engine::CarInputs>>;
    auto fail = [&](const std::string& why) { return R::Fail({what.empty() ? why : what + ": " + why}); };
    ByteReader r(bytes);
    uint64_t count = 0;
    if (!r.Varint(count)) return fail("cut off before the step count");
    // Checked before the reserve below, so a corrupt count cannot ask for a huge amount of memory.
    if (count > static_cast<uint64_t>(kMaxReplaySteps))
        return fail(fmt::format("{} steps: expected at most {}", count, kMaxReplaySteps));
    std::vector<engine::CarInputs> out;
    out.reserve(count);
    engine::CarInputs prev;
    while (out.size() < count) {
        uint8_t mask = 0;
        if (!r.U8(mask)) return fail(fmt::format("cut off at step {} of {}", out.size() + 1, count));
        if (mask == 0) {
            uint64_t run = 0;
            // A run has to move forward and stay within the count: with 4 of 10 steps read, 1 to 6
            // is accepted. The subtraction cannot wrap, because the loop runs only while steps are
            // left.
            if (!r.Varint(run) || run == 0 || run > count - out.size())
                return fail(fmt::format("step {}: a run of unchanged steps beyond the {} steps", out.size() + 1, count));
            out.insert(out.end(), run, prev);
            continue;
        }
        // Four inputs use four bits, so 15 is the highest mask with a meaning.
        if (mask > 15) return fail(fmt::format("step {}: not an input entry", out.size() + 1));
        // Inputs whose bit is not set keep their value from the step before.
        engine::CarInputs in = prev;
        for (int k = 0; k < 4; ++k) {
            if (!(mask & (1u << k))) continue;
            float v = 0;
            if (!r.Float(v)) return fail(fmt::format("cut off at step {} of {}", out.size() + 1, count));
            // Only steering goes both ways, from -1 to 1; the other three run from 0 to 1.
            const float lo = k == 2 ? -1.0f : 0.0f;
            // The isfinite test is needed for NaN, which compares false with both limits and would
            // pass them.
            if (!std::isfinite(v) || v < lo || v > 1.0f)
                return fail(fmt::format("step {}: an input outside its range", out.size() + 1));
            Field(in, k) = v;
        }
        out.push_back(in);
        prev = in;
    }
    if (!r.atEnd()) return fail(fmt::format("{} bytes after the last step", bytes.size() - r.offset()));
    return R::Ok(std::move(out));
}

std::string WriteReplay(const ReplayData& d) {
    engine::Json level = engine::Json::object();
    // A level is named either by mode and number or by a file with its hash. ParseReplay tells the
    // two apart by the "file" key alone.
    if (d.levelFile.empty()) {
        level["mode"] = ToString(d.mode);
        level["number"] = d.levelNumber;
    } else {
        level["file"] = d.levelFile;
        level["hash"] = d.levelHash;
        level["mode"] = ToString(d.mode);
    }
    engine::Json doc = {{"format", kFormat},
                        {"version", kReplayVersion},
                        {"game", d.gameVersion},
                        {"level", level},
                        {"car", d.car},
                        {"random", {d.random[0], d.random[1], d.random[2], d.random[3]}},
                        {"result", d.won ? "win" : "lose"},
                        {"steps", d.steps},
                        {"inputs", Base64Encode(EncodeInputs(d.inputs))},
                        {"resets", d.resets},
                        {"ghost", Base64Encode(EncodeGhost(d.ghost))}};
    return doc.dump(2) + "\n";
}

engine::LoadResult<ReplayData> ParseReplay(const std::string& text, const std::string& file) {
    return engine::ReadJson<ReplayData>(text, file, [&](engine::JsonReader& r, const engine::Json& doc) {
        ReplayData d;
        r.Keys(doc, "", {"format", "version", "game", "level", "car", "random", "result", "steps", "inputs",
                         "resets", "ghost"});
        // Tested with r.ok() so that a missing or mistyped format is not reported a second time as
        // a wrong one.
        if (r.String(doc, "", "format") != kFormat && r.ok()) r.Fail("format", "expected \"stuntline-replay\"");
        r.Integer(doc, "", "version", 1, kReplayVersion);
        d.gameVersion = r.Text(doc, "", "game");
        const engine::Json& level = r.Object(doc, "", "level");
        if (!engine::JsonReader::IsMissing(level)) {
            // Decides which keys are allowed, so a level that mixes "file" with "number" is
            // refused.
            const bool isFile = engine::JsonReader::Has(level, "file");
            if (isFile) {
                r.Keys(level, "level", {"file", "hash", "mode"});
                d.levelFile = r.String(level, "level", "file");
                d.levelHash = r.String(level, "level", "hash");
                if (r.ok() && (d.levelHash.size() != 16 ||
                               d.levelHash.find_first_not_of("0123456789abcdef") != std::string::npos))
                    r.Fail("level.hash", "expected 16 hex digits");
            } else {
                r.Keys(level, "level", {"mode", "number"});
            }
            d.mode = r.Choice(level, "level", "mode",
                              {{"Track", GameMode::Track}, {"VizuRivoz", GameMode::VizuRivoz}}, GameMode::Track);
            if (!isFile) {
                // The highest number depends on the mode, which is why the mode is read first.
                const int max = d.mode == GameMode::VizuRivoz ? Constants::MAX_LEVEL_FALL_BREAK
                                                              : Constants::MAX_LEVEL_TRACK;
                d.levelNumber = r.Integer(level, "level", "number", 1, max, 1);
            }
        }
        d.car = r.Integer(doc, "", "car", 0, 1000);
        const engine::Json& random = r.Array(doc, "", "random", 4, 4);
        // The bound of 4 protects d.random, which has four places, as errors are collected and do
        // not end the parse.
        for (size_t i = 0; i < random.size() && i < 4; ++i) {
            const engine::Json& v = random[i];
            // Negative numbers and fractions fail the type test. The range is tested in 64 bits,
            // before the narrowing cast could turn 4294967296 into 0.
            if (!v.is_number_unsigned() || v.get<uint64_t>() > 0xffffffffu)
                r.Fail(engine::JsonReader::Index("random", i), "expected a whole number from 0 to 4294967295");
            else
                d.random[i] = static_cast<uint32_t>(v.get<uint64_t>());
        }
        d.won = r.Choice(doc, "", "result", {{"win", true}, {"lose", false}}, false);
        d.steps = r.Integer(doc, "", "steps", 0, static_cast<int>(kMaxReplaySteps));
        // The payloads: base64 text of bounded size (an hour of changing inputs is under 1.2 MB of bytes).
        auto payload = [&](const char* key, size_t maxChars) -> std::optional<std::string> {
            const std::string encoded = r.String(doc, "", key);
            // Also stops when an earlier field has failed, so the large texts are decoded only
            // while the document is still good.
            if (!r.ok()) return std::nullopt;
            // The length is checked before decoding, which limits the memory a payload can take.
            if (encoded.size() > maxChars) {
                r.Fail(key, fmt::format("expected at most {} characters", maxChars));
                return std::nullopt;
            }
            auto bytes = Base64Decode(encoded);
            if (!bytes) r.Fail(key, "expected base64 text");
            return bytes;
        };
        // 4u << 20 is 4,194,304 characters, which decode to at most 3,145,728 bytes, as four
        // characters hold three.
        if (auto bytes = payload("inputs", 4u << 20)) {
            // No name is passed because r.Fail adds the field's own.
            auto in = DecodeInputs(*bytes, "");
            if (in.ok()) d.inputs = std::move(*in);
            else r.Fail("inputs", in.error);
        }
        const engine::Json& resets = r.Array(doc, "", "resets", 0, kMaxReplayResets);
        for (size_t i = 0; i < resets.size(); ++i)
            d.resets.push_back(r.Integer(resets[i], engine::JsonReader::Index("resets", i), 0,
                                         static_cast<int>(kMaxReplaySteps)));
        if (auto bytes = payload("ghost", 2u << 20)) {
            auto g = DecodeGhost(*bytes, "");
            if (g.ok()) d.ghost = std::move(*g);
            else r.Fail("ghost", g.error);
        }
        // A win at step 2659 needs at least 2659 recorded inputs; more are allowed, and a lost run
        // is not held to this. After an earlier error d.inputs may be empty, so the comparison
        // waits for r.ok().
        if (r.ok() && d.won && d.steps > static_cast<int64_t>(d.inputs.size()))
            r.Fail("steps", fmt::format("expected at most the {} recorded input steps", d.inputs.size()));
        return d;
    });
}

}  // namespace game
