// The ghost of a run: the car's pose (position, rotation, front-wheel turn) sampled at a fixed rate on the game
// clock, from the moment the car can be driven, and the compact, versioned form it is stored in.
//
// Stored form (then base64 for the settings store or a replay file):
//   "SLGH", format version (1), steps per sample, fixed steps per second, sample count, then per sample the
//   change from the previous one as zig-zag varints: position in millimetres (x, y, z), rotation as a unit
//   quaternion in 1/30000 (x, y, z, w), wheel turn in hundredths of a degree.
// Position is kept to the millimetre, so a ghost plays its samples back within 1 cm; a rest pose costs a few
// bytes a sample. Every count and value read is bounded (at most kMaxSamples samples, positions within 100 km),
// and a cut-off or corrupt recording is refused with a message saying what is wrong.
//
// A ghost is poses, not physics: a recording from an older build (any version up to kGhostVersion) plays
// exactly as it was driven, whatever the car simulation does now.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/json/load_result.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace game {

struct GhostPose {
    engine::Vector3 position;
    engine::Quaternion rotation;
    float wheelTurn = 0;  // front wheels' steering angle, degrees
};

inline constexpr int kGhostVersion = 1;
inline constexpr int kGhostStepsPerSample = 6;            // 10 samples a second at 60 steps a second
inline constexpr size_t kMaxGhostSamples = 10 * 60 * 60;  // an hour at 10 a second

struct GhostTrack {
    int stepsPerSample = kGhostStepsPerSample;
    int stepsPerSecond = 60;
    std::vector<GhostPose> samples;  // sample i is the pose i * stepsPerSample steps after the start

    double sampleSeconds() const { return static_cast<double>(stepsPerSample) / stepsPerSecond; }
    double durationSeconds() const {
        return samples.empty() ? 0.0 : sampleSeconds() * static_cast<double>(samples.size() - 1);
    }
    // The pose `seconds` after the start: between samples, positions and wheel turn are blended linearly and
    // rotations by slerp; before the first and after the last sample, that sample.
    GhostPose PoseAt(double seconds) const;
};

std::string EncodeGhost(const GhostTrack& ghost);
// `what` names the recording in errors ("ghost of Track 3", "replay.json: ghost").
engine::LoadResult<GhostTrack> DecodeGhost(const std::string& bytes, const std::string& what);

}  // namespace game
