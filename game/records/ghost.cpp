/*
 * Plays a recorded track back at any moment and converts it to and from its stored bytes.
 * EncodeGhost and DecodeGhost mirror each other field by field, so the order, the scales and the
 * limits have to change in both together. Poses are rounded to integers first and only then turned
 * into differences, which the decoder adds up again. DecodeGhost hands out a track only after its
 * last check, and its limits on the step counts give PoseAt a sample length above zero to divide
 * by.
 */
#include "game/records/ghost.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "game/records/byte_codec.h"

namespace game {

namespace {

// Passed as a string_view, this is four bytes without the terminating zero, which is why
// DecodeGhost reads exactly four.
constexpr char kMagic[] = "SLGH";
constexpr double kMm = 1000.0;
constexpr double kQuat = 30000.0;
constexpr double kTurn = 100.0;
constexpr int64_t kMaxMm = 100'000'000;  // 100 km

// Rounds to the nearest unit instead of cutting off: 1.2346 m at kMm becomes 1235.
int64_t Q(double v, double scale) { return static_cast<int64_t>(std::llround(v * scale)); }

}  // namespace

GhostPose GhostTrack::PoseAt(double seconds) const {
    if (samples.empty()) return {};
    // Time counted in samples, with times before the start held at 0. With 0.1 s samples, 0.25 s
    // gives 2.5: halfway between samples 2 and 3.
    const double at = std::max(0.0, seconds / sampleSeconds());
    const size_t i = static_cast<size_t>(at);
    // Covers the last sample, later times and a track of one sample, so that samples[i + 1] below
    // exists.
    if (i + 1 >= samples.size()) return samples.back();
    const float t = static_cast<float>(at - static_cast<double>(i));
    const GhostPose& a = samples[i];
    const GhostPose& b = samples[i + 1];
    GhostPose p;
    p.position = engine::Vector3::Lerp(a.position, b.position, t);
    p.rotation = engine::Quaternion::Slerp(a.rotation, b.rotation, t);
    p.wheelTurn = a.wheelTurn + (b.wheelTurn - a.wheelTurn) * t;
    return p;
}

std::string EncodeGhost(const GhostTrack& ghost) {
    ByteWriter w;
    w.Raw(kMagic);
    w.U8(kGhostVersion);
    w.Varint(static_cast<uint64_t>(ghost.stepsPerSample));
    w.Varint(static_cast<uint64_t>(ghost.stepsPerSecond));
    // A longer track is cut to its first kMaxGhostSamples, since DecodeGhost refuses a larger
    // count. The count written is the cut one.
    const size_t n = std::min(ghost.samples.size(), kMaxGhostSamples);
    w.Varint(n);
    // Starts at zero as the decoder's sums do, so the first sample is stored as its full values.
    int64_t prev[8] = {};
    for (size_t s = 0; s < n; ++s) {
        const GhostPose& p = ghost.samples[s];
        engine::Quaternion q = p.rotation;
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // Unit length keeps each component within 30000 after scaling, inside the decoder's limit
        // of 31000. A length near zero is not divided by.
        if (len > 1e-6f) q = engine::Quaternion(q.x / len, q.y / len, q.z / len, q.w / len);
        const int64_t v[8] = {std::clamp(Q(p.position.x, kMm), -kMaxMm, kMaxMm),
                              std::clamp(Q(p.position.y, kMm), -kMaxMm, kMaxMm),
                              std::clamp(Q(p.position.z, kMm), -kMaxMm, kMaxMm),
                              Q(q.x, kQuat), Q(q.y, kQuat), Q(q.z, kQuat), Q(q.w, kQuat),
                              std::clamp<int64_t>(Q(p.wheelTurn, kTurn), -18000, 18000)};
        for (int k = 0; k < 8; ++k) {
            // Differences are taken between rounded values, so rounding errors do not build up
            // along the track: x at 1.000 m and then 1.250 m is stored as 1000 and 250.
            w.Signed(v[k] - prev[k]);
            prev[k] = v[k];
        }
    }
    return w.bytes();
}

engine::LoadResult<GhostTrack> DecodeGhost(const std::string& bytes, const std::string& what) {
    using R = engine::LoadResult<GhostTrack>;
    // An empty `what` adds no prefix; ParseReplay passes one because it reports the error under
    // the field's own name.
    auto fail = [&](const std::string& why) { return R::Fail({what.empty() ? why : what + ": " + why}); };
    ByteReader r(bytes);
    std::string_view magic;
    if (!r.Raw(4, magic) || magic != kMagic) return fail("not a ghost recording (no SLGH header)");
    uint8_t version = 0;
    if (!r.U8(version)) return fail("cut off in its header");
    if (version < 1 || version > kGhostVersion)
        return fail(fmt::format("format version {} is not one this game reads (1 to {})", version, kGhostVersion));
    uint64_t stepsPerSample = 0, stepsPerSecond = 0, count = 0;
    if (!r.Varint(stepsPerSample) || !r.Varint(stepsPerSecond) || !r.Varint(count))
        return fail("cut off in its header");
    // A zero here would make the sample length zero, and PoseAt divides by that length.
    if (stepsPerSample < 1 || stepsPerSample > 600)
        return fail(fmt::format("steps per sample {}: expected 1 to 600", stepsPerSample));
    if (stepsPerSecond < 10 || stepsPerSecond > 1000)
        return fail(fmt::format("steps per second {}: expected 10 to 1000", stepsPerSecond));
    // Checked before the multiplication by 8 below, which a huge count could overflow, and before
    // memory is reserved for the samples.
    if (count > kMaxGhostSamples)
        return fail(fmt::format("{} samples: expected at most {}", count, kMaxGhostSamples));
    // Every sample takes at least 8 bytes: a count the rest of the data cannot hold is a corrupt header.
    if (count * 8 > bytes.size()) return fail(fmt::format("{} samples do not fit in {} bytes", count, bytes.size()));
    GhostTrack g;
    g.stepsPerSample = static_cast<int>(stepsPerSample);
    g.stepsPerSecond = static_cast<int>(stepsPerSecond);
    g.samples.reserve(count);
    // Running sums that live across samples: each stored value is a change from the sample before.
    int64_t v[8] = {};
    for (uint64_t s = 0; s < count; ++s) {
        for (int k = 0; k < 8; ++k) {
            int64_t d = 0;
            if (!r.Signed(d)) return fail(fmt::format("cut off at sample {} of {}", s + 1, count));
            v[k] += d;
        }
        // The limits apply to the sum, not to the stored change, because many small changes can
        // add up to a position out of range.
        for (int k = 0; k < 3; ++k)
            if (v[k] < -kMaxMm || v[k] > kMaxMm)
                return fail(fmt::format("sample {}: a position beyond 100 km", s + 1));
        for (int k = 3; k < 7; ++k)
            if (v[k] < -31000 || v[k] > 31000) return fail(fmt::format("sample {}: not a rotation", s + 1));
        if (v[7] < -18000 || v[7] > 18000) return fail(fmt::format("sample {}: wheel turn beyond 180 degrees", s + 1));
        GhostPose p;
        p.position = engine::Vector3(static_cast<float>(v[0] / kMm), static_cast<float>(v[1] / kMm),
                                     static_cast<float>(v[2] / kMm));
        engine::Quaternion q(static_cast<float>(v[3] / kQuat), static_cast<float>(v[4] / kQuat),
                             static_cast<float>(v[5] / kQuat), static_cast<float>(v[6] / kQuat));
        const float len = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        // Rounding leaves the length slightly off 1, so it is normalised again below; anything
        // under half is refused, which also keeps the division away from zero.
        if (len < 0.5f) return fail(fmt::format("sample {}: not a rotation", s + 1));
        p.rotation = engine::Quaternion(q.x / len, q.y / len, q.z / len, q.w / len);
        p.wheelTurn = static_cast<float>(v[7] / kTurn);
        g.samples.push_back(p);
    }
    // Leftover bytes mean that the count and the data disagree, so the whole recording is refused.
    if (!r.atEnd()) return fail(fmt::format("{} bytes after the last sample", bytes.size() - r.offset()));
    return R::Ok(std::move(g));
}

}  // namespace game
