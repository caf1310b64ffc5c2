/*
 * Keeps keyframes in time order and turns a time into a value by blending the two keys around it.
 * The constructors and SetKeys sort what they are given, AddKey sorts first if needed, and the
 * factory functions build their curves through a constructor. Evaluate passes the keys, or a
 * sorted copy of them, to EvaluateSorted, which does the lookup and the Hermite arithmetic.
 */
#include "engine/math/animation_curve.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace engine {

namespace {

bool ByTime(const Keyframe& a, const Keyframe& b) { return a.time < b.time; }

float EvaluateSorted(const std::vector<Keyframe>& keys, float t) {
    if (keys.empty()) return 0.0f;
    // The two end checks also protect the search below: past them t lies strictly inside the key
    // range, so upper_bound returns neither begin nor end, and both it - 1 and it exist.
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;

    // First key strictly after t; the segment is [it - 1, it].
    const auto it = std::upper_bound(keys.begin(), keys.end(), t,
                                     [](float time, const Keyframe& k) { return time < k.time; });
    const Keyframe& k0 = *(it - 1);
    const Keyframe& k1 = *it;
    const float d = k1.time - k0.time;
    if (d <= 0.0f) return k1.value;
    // Must come before the arithmetic: at s = 0 the weight h10 is 0, and 0 times an infinite
    // tangent would give NaN.
    if (std::isinf(k0.outTangent) || std::isinf(k1.inTangent)) return k0.value;  // stepped segment

    // With flat keys (0, 0) and (2, 10), t = 0.5 gives s = 0.25 and h01 = 0.15625, so the result
    // is 1.5625.
    const float s = (t - k0.time) / d;
    const float s2 = s * s;
    const float s3 = s2 * s;
    const float h00 = 2.0f * s3 - 3.0f * s2 + 1.0f;
    const float h10 = s3 - 2.0f * s2 + s;
    const float h01 = -2.0f * s3 + 3.0f * s2;
    const float h11 = s3 - s2;
    return h00 * k0.value + h10 * d * k0.outTangent + h01 * k1.value + h11 * d * k1.inTangent;
}

}  // namespace

AnimationCurve::AnimationCurve(std::initializer_list<Keyframe> ks) : keys(ks) {
    // Duplicate times are kept here, unlike in AddKey. The stable sort leaves them in the order
    // given, which decides the value on each side of the jump.
    std::stable_sort(keys.begin(), keys.end(), ByTime);
}

AnimationCurve::AnimationCurve(std::vector<Keyframe> ks) : keys(std::move(ks)) {
    std::stable_sort(keys.begin(), keys.end(), ByTime);
}

void AnimationCurve::SetKeys(std::vector<Keyframe> ks) {
    keys = std::move(ks);
    std::stable_sort(keys.begin(), keys.end(), ByTime);
}

float AnimationCurve::Evaluate(float t) const {
    if (std::is_sorted(keys.begin(), keys.end(), ByTime)) return EvaluateSorted(keys, t);
    std::vector<Keyframe> sorted = keys;
    std::stable_sort(sorted.begin(), sorted.end(), ByTime);
    return EvaluateSorted(sorted, t);
}

int AnimationCurve::AddKey(const Keyframe& key) {
    if (!std::is_sorted(keys.begin(), keys.end(), ByTime)) std::stable_sort(keys.begin(), keys.end(), ByTime);
    // lower_bound finds the first key not earlier than the new one, so a key at the same time can
    // only be at this position.
    const auto it = std::lower_bound(keys.begin(), keys.end(), key, ByTime);
    if (it != keys.end() && it->time == key.time) return -1;
    const auto inserted = keys.insert(it, key);
    return static_cast<int>(inserted - keys.begin());
}

int AnimationCurve::MoveKey(int index, const Keyframe& key) {
    if (index < 0 || index >= length()) return -1;
    for (int i = 0; i < length(); ++i) {
        if (i != index && keys[static_cast<std::size_t>(i)].time == key.time) return -1;
    }
    // Erased only after the checks, so a refused move leaves the curve as it was. With times 0, 1,
    // 2, moving key 0 to 1.5 leaves 1, 2 and returns index 1.
    keys.erase(keys.begin() + index);
    return AddKey(key);
}

bool AnimationCurve::RemoveKey(int index) {
    if (index < 0 || index >= length()) return false;
    keys.erase(keys.begin() + index);
    return true;
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    const float slope = (v1 - v0) / (t1 - t0);
    return AnimationCurve({Keyframe(t0, v0, slope, slope), Keyframe(t1, v1, slope, slope)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
    return AnimationCurve({Keyframe(t0, v0, 0.0f, 0.0f), Keyframe(t1, v1, 0.0f, 0.0f)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float v) {
    if (t0 == t1) return AnimationCurve({Keyframe(t0, v)});
    return AnimationCurve({Keyframe(t0, v, 0.0f, 0.0f), Keyframe(t1, v, 0.0f, 0.0f)});
}

}  // namespace engine
