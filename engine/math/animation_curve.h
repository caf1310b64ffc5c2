// AnimationCurve: a designer-authored curve of keyframes, evaluated by cubic Hermite segments.
//
// Between two neighbouring keys k0 and k1 (duration d = k1.time - k0.time, s = (t - k0.time) / d):
//     value = h00(s) k0.value + h10(s) d k0.outTangent + h01(s) k1.value + h11(s) d k1.inTangent
// with the usual Hermite basis h00 = 2s^3 - 3s^2 + 1, h10 = s^3 - 2s^2 + s, h01 = -2s^3 + 3s^2,
// h11 = s^3 - s^2. Tangents are slopes (value per unit of time). An infinite tangent on either side
// of a segment makes it a step that holds k0.value until k1.
// Outside the key range the curve holds its first / last value. An empty curve evaluates to 0, a
// single key to its value.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <vector>

namespace engine {

struct Keyframe {
    float time = 0.0f;
    float value = 0.0f;
    float inTangent = 0.0f;
    float outTangent = 0.0f;

    constexpr Keyframe() = default;
    constexpr Keyframe(float time_, float value_) : time(time_), value(value_) {}
    constexpr Keyframe(float time_, float value_, float inTangent_, float outTangent_)
        : time(time_), value(value_), inTangent(inTangent_), outTangent(outTangent_) {}
};

constexpr bool operator==(const Keyframe& a, const Keyframe& b) {
    return a.time == b.time && a.value == b.value && a.inTangent == b.inTangent && a.outTangent == b.outTangent;
}

class AnimationCurve {
public:
    // Sorted by time. The curve's own operations keep it sorted; code that edits `keys` directly
    // may leave it unsorted, and Evaluate copes with that (at the cost of sorting a copy).
    std::vector<Keyframe> keys;

    AnimationCurve() = default;
    AnimationCurve(std::initializer_list<Keyframe> ks);
    explicit AnimationCurve(std::vector<Keyframe> ks);

    float Evaluate(float t) const;

    // Inserts a key in time order and returns its index; -1 (and no change) when a key already
    // exists at exactly that time.
    int AddKey(const Keyframe& key);
    int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }
    // Replaces key `index` by `key` (re-sorting) and returns its new index; -1 if index is out of range
    // or another key already sits at key.time.
    int MoveKey(int index, const Keyframe& key);
    // Removes key `index`; returns false when index is out of range.
    bool RemoveKey(int index);
    void SetKeys(std::vector<Keyframe> ks);
    int length() const { return static_cast<int>(keys.size()); }
    const Keyframe& operator[](std::size_t i) const { return keys.at(i); }

    // A straight line from (t0, v0) to (t1, v1) (both tangents are the slope). t0 == t1 gives one key.
    static AnimationCurve Linear(float t0, float v0, float t1, float v1);
    // An S-shaped ease with flat ends; EaseInOut(0, 0, 1, 1) evaluates to 3t^2 - 2t^3. t0 == t1 gives one key.
    static AnimationCurve EaseInOut(float t0, float v0, float t1, float v1);
    // The value v from t0 to t1 (flat tangents).
    static AnimationCurve Constant(float t0, float t1, float v);
};

}  // namespace engine
