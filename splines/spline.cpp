#include "splines/spline.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/log/log.h"
#include "engine/math/mathf.h"

namespace engine {

namespace {

// Baking resolution: about one sample every quarter metre, never fewer than 8 per segment.
constexpr float kSampleSpacing = 0.25f;
constexpr int kMinSamplesPerSegment = 8;
constexpr int kMaxSamplesPerSegment = 4096;
// Points closer than this count as the same point.
constexpr float kDuplicateDistance = 1e-4f;
// Track mode: the road is level across (its right edge horizontal, before roll) wherever the horizontal part of
// the direction of travel is above kLevelFull (climb below ~32 deg); below kLevelNone (climb above 60 deg: the
// sides of a loop, a wall ride) the twist-free frame carries the road, and between the two they are blended.
constexpr float kLevelNone = 0.5f;
constexpr float kLevelFull = 0.85f;

bool Finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float SmoothStep01(float e0, float e1, float x) {
    float t = Mathf::Clamp01((x - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

// A unit vector perpendicular to `t`, as close to `want` as possible (falls back to other axes).
Vector3 PerpendicularTo(const Vector3& t, const Vector3& want) {
    Vector3 p = Vector3::ProjectOnPlane(want, t);
    if (p.sqrMagnitude() > 1e-6f) return p.normalized();
    // Heading straight up or down: take the up a road coming in along +Z would have had.
    p = Vector3::ProjectOnPlane(t.y > 0 ? Vector3::back() : Vector3::forward(), t);
    if (p.sqrMagnitude() > 1e-6f) return p.normalized();
    return Vector3::ProjectOnPlane(Vector3::right(), t).normalized();
}

// Rotates v about the unit axis by `radians` (Rodrigues).
Vector3 RotateAbout(const Vector3& v, const Vector3& axis, float radians) {
    float c = std::cos(radians), s = std::sin(radians);
    return v * c + Vector3::Cross(axis, v) * s + axis * (Vector3::Dot(axis, v) * (1.0f - c));
}

// Direction of travel at `end`, the last of three consecutive points, on the circle through all three: the last
// chord turned further by the angle the chord subtends at `first` (tangent-chord angle). Three points in a line
// give the chord's direction; a hairpin is capped so the end cannot swing round.
Vector3 CircleEndDirection(const Vector3& first, const Vector3& prev, const Vector3& end) {
    const Vector3 chord = (end - prev).normalized();
    const Vector3 axis = Vector3::Cross(prev - first, end - prev);
    if (axis.sqrMagnitude() < 1e-12f * (prev - first).sqrMagnitude() * (end - prev).sqrMagnitude()) return chord;
    const float inscribed = std::min(Vector3::Angle(prev - first, end - first) * Mathf::Deg2Rad, Mathf::PI / 3.0f);
    return RotateAbout(chord, axis.normalized(), inscribed).normalized();
}

}  // namespace

Spline::Spline(std::vector<SplinePoint> points, bool closed, SplineUpMode mode)
    : points_(std::move(points)), closed_(closed), upMode_(mode) {}

void Spline::Touch() {
    ++version_;
    baked_ = false;
}

void Spline::SetPoints(std::vector<SplinePoint> points) {
    points_ = std::move(points);
    Touch();
}

void Spline::SetPoint(int index, const SplinePoint& point) {
    if (index < 0 || index >= pointCount()) {
        Log::Error("Spline::SetPoint: index {} is out of range (the spline has {} points)", index, pointCount());
        return;
    }
    points_[static_cast<size_t>(index)] = point;
    Touch();
}

void Spline::AddPoint(const SplinePoint& point) {
    points_.push_back(point);
    Touch();
}

void Spline::Clear() {
    points_.clear();
    Touch();
}

void Spline::set_closed(bool closed) {
    if (closed_ == closed) return;
    closed_ = closed;
    Touch();
}

void Spline::set_upMode(SplineUpMode mode) {
    if (upMode_ == mode) return;
    upMode_ = mode;
    Touch();
}

bool Spline::IsValid(std::string* why) const {
    for (size_t i = 0; i < points_.size(); ++i) {
        if (!Finite(points_[i].position) || !std::isfinite(points_[i].roll)) {
            if (why) *why = "point " + std::to_string(i) + " is not a finite number";
            return false;
        }
    }
    Bake();
    if (!valid_ && why) {
        *why = closed_ ? "a closed spline needs at least three distinct points"
                       : "a spline needs at least two distinct points";
    }
    return valid_;
}

float Spline::length() const {
    Bake();
    return length_;
}

namespace {

// The point `i` of a closed run of points, wrapping around both ends.
const SplinePoint& Wrapped(const std::vector<SplinePoint>& pts, long i) {
    const size_t n = pts.size();
    return pts[static_cast<size_t>((i % long(n) + long(n)) % long(n))];
}

}  // namespace

void Spline::Bake() const {
    if (baked_) return;
    baked_ = true;
    valid_ = false;
    segments_.clear();
    samples_.clear();
    pointSegment_.assign(points_.size(), 0);
    length_ = 0.0f;

    std::vector<SplinePoint> pts;
    if (!BakeDistinctPoints(pts)) return;
    const size_t n = pts.size();
    if (n < 2 || (closed_ && n < 3)) return;
    const size_t segCount = closed_ ? n : n - 1;
    if (!closed_) {
        // The last point starts no segment: it sits at the end of the last one.
        for (int& s : pointSegment_)
            if (s == static_cast<int>(n) - 1) s = static_cast<int>(segCount);
    }

    BakeSegments(pts, segCount);
    BakeArcLengths(pts, segCount);
    length_ = samples_.back().distance;
    if (length_ <= 1e-5f) {
        samples_.clear();
        segments_.clear();
        length_ = 0.0f;
        return;
    }
    valid_ = true;
    BakeFrames();
}

// Distinct points (and which of them each designer point maps to); false when a point is not finite.
bool Spline::BakeDistinctPoints(std::vector<SplinePoint>& pts) const {
    for (size_t i = 0; i < points_.size(); ++i) {
        const SplinePoint& p = points_[i];
        if (!Finite(p.position) || !std::isfinite(p.roll)) return false;
        if (pts.empty() || Vector3::Distance(pts.back().position, p.position) > kDuplicateDistance) pts.push_back(p);
        pointSegment_[i] = static_cast<int>(pts.size()) - 1;
    }
    if (closed_ && pts.size() > 1 && Vector3::Distance(pts.back().position, pts.front().position) <= kDuplicateDistance) {
        pts.pop_back();
        for (int& s : pointSegment_)
            if (s == static_cast<int>(pts.size())) s = 0;
    }
    return true;
}

// One cubic per segment, through centripetal Catmull-Rom tangents.
void Spline::BakeSegments(const std::vector<SplinePoint>& pts, size_t segCount) const {
    const size_t n = pts.size();
    auto at = [&](long i) -> const SplinePoint& { return Wrapped(pts, i); };
    segments_.reserve(segCount);
    for (size_t i = 0; i < segCount; ++i) {
        const long li = static_cast<long>(i);
        Vector3 p1 = at(li).position, p2 = at(li + 1).position;
        float r1 = at(li).roll, r2 = at(li + 1).roll;
        bool hasPrev = closed_ || i > 0;
        bool hasNext = closed_ || i + 2 < n;
        Vector3 p0 = hasPrev ? at(li - 1).position : p1 * 2.0f - p2;
        Vector3 p3 = hasNext ? at(li + 2).position : p2 * 2.0f - p1;
        float r0 = hasPrev ? at(li - 1).roll : r1;
        float r3 = hasNext ? at(li + 2).roll : r2;

        // Centripetal knot spacing (square root of the chord lengths).
        auto knot = [](const Vector3& a, const Vector3& b) { return std::max(std::sqrt(Vector3::Distance(a, b)), 1e-4f); };
        float t0 = knot(p0, p1), t1 = knot(p1, p2), t2 = knot(p2, p3);
        Vector3 m1 = ((p1 - p0) / t0 - (p2 - p0) / (t0 + t1) + (p2 - p1) / t1) * t1;
        Vector3 m2 = ((p2 - p1) / t1 - (p3 - p1) / (t1 + t2) + (p3 - p2) / t2) * t1;
        // The ends of an open spline head the way the circle through the last three points does: an arc ends
        // along the arc (not along its last chord, half a step off), and two points in line give a straight end.
        const float chord = Vector3::Distance(p1, p2);
        if (!hasPrev && hasNext) m1 = -CircleEndDirection(p3, p2, p1) * chord;
        if (!hasNext && hasPrev) m2 = CircleEndDirection(p0, p1, p2) * chord;
        Segment s;
        s.a = p1 * 2.0f - p2 * 2.0f + m1 + m2;
        s.b = p1 * -3.0f + p2 * 3.0f - m1 * 2.0f - m2;
        s.c = m1;
        s.d = p1;
        s.r0 = r1;
        s.r1 = r2;
        s.m0 = (r2 - r0) * 0.5f;
        s.m1 = (r3 - r1) * 0.5f;
        segments_.push_back(s);
    }
}

// Arc-length table.
void Spline::BakeArcLengths(const std::vector<SplinePoint>& pts, size_t segCount) const {
    auto at = [&](long i) -> const SplinePoint& { return Wrapped(pts, i); };
    for (size_t i = 0; i < segCount; ++i) {
        float chord = Vector3::Distance(at(static_cast<long>(i)).position, at(static_cast<long>(i) + 1).position);
        int steps = std::clamp(static_cast<int>(std::ceil(chord / kSampleSpacing)), kMinSamplesPerSegment,
                               kMaxSamplesPerSegment);
        for (int k = (i == 0 ? 0 : 1); k <= steps; ++k) {
            Sample smp;
            smp.u = static_cast<float>(i) + static_cast<float>(k) / static_cast<float>(steps);
            if (k == steps) smp.u = static_cast<float>(i + 1);
            smp.position = CurvePosition(smp.u);
            smp.distance = samples_.empty() ? 0.0f
                                            : samples_.back().distance + Vector3::Distance(samples_.back().position, smp.position);
            samples_.push_back(smp);
        }
    }
}

void Spline::BakeFrames() const {
    // Frames: carried along by double reflection (a rotation-minimising frame); see LevelTrackFrames for the
    // Track mode's levelling on top of it.
    auto tangentAt = [&](size_t k) {
        Vector3 t = CurveDerivative(samples_[k].u).normalized();
        if (t.sqrMagnitude() < 0.5f) {
            size_t a = k > 0 ? k - 1 : k, b = k + 1 < samples_.size() ? k + 1 : k;
            t = (samples_[b].position - samples_[a].position).normalized();
        }
        return t;
    };
    Vector3 t = tangentAt(0);
    Vector3 up = PerpendicularTo(t, Vector3::up());
    samples_[0].up = up;
    std::vector<Vector3> tangents(samples_.size());
    tangents[0] = t;
    for (size_t k = 1; k < samples_.size(); ++k) {
        Vector3 t1 = tangentAt(k);
        tangents[k] = t1;
        Vector3 v1 = samples_[k].position - samples_[k - 1].position;
        float c1 = Vector3::Dot(v1, v1);
        Vector3 r = up;
        if (c1 > 1e-12f) {
            Vector3 rL = up - v1 * (2.0f / c1 * Vector3::Dot(v1, up));
            Vector3 tL = t - v1 * (2.0f / c1 * Vector3::Dot(v1, t));
            Vector3 v2 = t1 - tL;
            float c2 = Vector3::Dot(v2, v2);
            r = c2 > 1e-12f ? rL - v2 * (2.0f / c2 * Vector3::Dot(v2, rL)) : rL;
        }
        up = PerpendicularTo(t1, r);
        t = t1;
        samples_[k].up = up;
    }
    if (upMode_ == SplineUpMode::Track) LevelTrackFrames(tangents);

    if (closed_) {
        // Spread the twist left after one lap evenly along it, so the frame meets itself at the join.
        const Vector3& t0 = tangents.front();
        Vector3 endUp = PerpendicularTo(t0, samples_.back().up);
        float angle = std::atan2(Vector3::Dot(t0, Vector3::Cross(endUp, samples_.front().up)),
                                 Vector3::Dot(endUp, samples_.front().up));
        for (size_t k = 0; k < samples_.size(); ++k)
            samples_[k].up = RotateAbout(samples_[k].up, tangents[k], angle * samples_[k].distance / length_);
        samples_.back().up = samples_.front().up;
    }
}

// Track mode. The twist-free frame alone is smooth but drifts: a road that climbs, turns and comes down ends up
// leaning, and a loop that drifts sideways comes out banked. So the frame is turned about the direction of
// travel by a correction angle phi(k):
//   - where the road is not steep, phi is exactly the angle that makes the road level across ("level" is only
//     defined up to a half turn: the road at the top of a loop is level and upside down; each value is taken
//     on the branch nearest the one before, so phi never jumps);
//   - through steep stretches (where "level" means nothing) phi runs linearly, by distance, from its value where
//     the road was last level to its value where it is level again, so the twist that a loop's sideways drift
//     needs is spread over the whole climb instead of bunched where it levels out;
//   - in between the two are blended by how steep the road is.
void Spline::LevelTrackFrames(const std::vector<Vector3>& tangents) const {
    const size_t n = samples_.size();
    std::vector<float> strength(n), level(n, 0.0f);
    bool haveLast = false;
    float last = 0.0f;
    for (size_t k = 0; k < n; ++k) {
        const Vector3& t = tangents[k];
        const float horizontal = std::sqrt(std::max(0.0f, 1.0f - t.y * t.y));
        strength[k] = SmoothStep01(kLevelNone, kLevelFull, horizontal);
        if (strength[k] <= 0.0f) continue;
        const Vector3 target = Vector3::ProjectOnPlane(Vector3::up(), t).normalized();
        const Vector3& rmf = samples_[k].up;
        float phi = std::atan2(Vector3::Dot(t, Vector3::Cross(rmf, target)), Vector3::Dot(rmf, target));
        // Same direction of "level" either way up: pick the branch (phi + m * pi) nearest the last value.
        const float ref = haveLast ? last : 0.0f;
        phi += Mathf::PI * std::round((ref - phi) / Mathf::PI);
        level[k] = phi;
        last = phi;
        haveLast = true;
    }
    // Anchors: samples where the road is fully level. Steep stretches interpolate between them.
    constexpr float kAnchor = 0.999f;
    std::vector<float> interp(n, 0.0f);
    std::vector<size_t> nextAnchor(n + 1, n);
    for (size_t k = n; k-- > 0;) nextAnchor[k] = strength[k] >= kAnchor ? k : nextAnchor[k + 1];
    long prev = -1;
    for (size_t k = 0; k < n; ++k) {
        if (strength[k] >= kAnchor) {
            interp[k] = level[k];
            prev = static_cast<long>(k);
            continue;
        }
        const size_t next = nextAnchor[k];
        const bool hasNext = next < n;
        if (prev >= 0 && hasNext) {
            const float d0 = samples_[static_cast<size_t>(prev)].distance, d1 = samples_[next].distance;
            const float f = d1 > d0 ? (samples_[k].distance - d0) / (d1 - d0) : 0.0f;
            interp[k] = level[static_cast<size_t>(prev)] + (level[next] - level[static_cast<size_t>(prev)]) * f;
        } else if (prev >= 0) {
            interp[k] = level[static_cast<size_t>(prev)];
        } else if (hasNext) {
            interp[k] = level[next];
        }
    }
    for (size_t k = 0; k < n; ++k) {
        const float phi = strength[k] * level[k] + (1.0f - strength[k]) * interp[k];
        if (phi != 0.0f) samples_[k].up = PerpendicularTo(tangents[k], RotateAbout(samples_[k].up, tangents[k], phi));
    }
}

Vector3 Spline::CurvePosition(float u) const {
    const size_t count = segments_.size();
    size_t i = static_cast<size_t>(std::clamp(std::floor(u), 0.0f, static_cast<float>(count - 1)));
    float x = u - static_cast<float>(i);
    const Segment& s = segments_[i];
    return ((s.a * x + s.b) * x + s.c) * x + s.d;
}

Vector3 Spline::CurveDerivative(float u) const {
    const size_t count = segments_.size();
    size_t i = static_cast<size_t>(std::clamp(std::floor(u), 0.0f, static_cast<float>(count - 1)));
    float x = u - static_cast<float>(i);
    const Segment& s = segments_[i];
    return (s.a * (3.0f * x) + s.b * 2.0f) * x + s.c;
}

float Spline::CurveRoll(float u) const {
    const size_t count = segments_.size();
    size_t i = static_cast<size_t>(std::clamp(std::floor(u), 0.0f, static_cast<float>(count - 1)));
    float x = u - static_cast<float>(i);
    const Segment& s = segments_[i];
    float x2 = x * x, x3 = x2 * x;
    return (2 * x3 - 3 * x2 + 1) * s.r0 + (x3 - 2 * x2 + x) * s.m0 + (-2 * x3 + 3 * x2) * s.r1 + (x3 - x2) * s.m1;
}

SplineSample Spline::SampleAt(float distance) const {
    auto it = std::upper_bound(samples_.begin(), samples_.end(), distance,
                               [](float d, const Sample& s) { return d < s.distance; });
    size_t hi = static_cast<size_t>(it - samples_.begin());
    hi = std::clamp<size_t>(hi, 1, samples_.size() - 1);
    const Sample& a = samples_[hi - 1];
    const Sample& b = samples_[hi];
    float span = b.distance - a.distance;
    float f = span > 0 ? Mathf::Clamp01((distance - a.distance) / span) : 0.0f;
    float u = a.u + (b.u - a.u) * f;

    SplineSample out;
    out.distance = distance;
    out.position = CurvePosition(u);
    Vector3 t = CurveDerivative(u).normalized();
    if (t.sqrMagnitude() < 0.5f) t = (b.position - a.position).normalized();
    out.tangent = t;
    Vector3 up = PerpendicularTo(t, Vector3::LerpUnclamped(a.up, b.up, f));
    out.roll = CurveRoll(u);
    Vector3 right = Vector3::Cross(up, t);
    if (out.roll != 0.0f) {
        float r = out.roll * Mathf::Deg2Rad;
        Vector3 rolledUp = up * std::cos(r) - right * std::sin(r);
        right = right * std::cos(r) + up * std::sin(r);
        up = rolledUp;
    }
    out.up = up;
    out.right = right;
    out.rotation = Quaternion::LookRotation(t, up);
    return out;
}

SplineSample Spline::Evaluate(float distance) const {
    Bake();
    if (!valid_) {
        SplineSample s;
        s.distance = distance;
        if (!points_.empty() && Finite(points_.front().position)) s.position = points_.front().position;
        return s;
    }
    if (closed_) {
        float d = std::fmod(distance, length_);
        if (d < 0) d += length_;
        SplineSample s = SampleAt(d);
        s.distance = d;
        return s;
    }
    if (distance < 0.0f || distance > length_) {
        float end = distance < 0.0f ? 0.0f : length_;
        SplineSample s = SampleAt(end);
        s.position = s.position + s.tangent * (distance - end);
        s.distance = distance;
        return s;
    }
    return SampleAt(distance);
}

float Spline::DistanceAtPoint(int index) const {
    Bake();
    if (!valid_ || index < 0 || index >= pointCount()) return 0.0f;
    float u = static_cast<float>(pointSegment_[static_cast<size_t>(index)]);
    auto it = std::lower_bound(samples_.begin(), samples_.end(), u,
                               [](const Sample& s, float v) { return s.u < v - 1e-6f; });
    if (it == samples_.end()) return length_;
    return it->distance;
}

float Spline::NearestInRange(const Vector3& position, size_t first, size_t last) const {
    // `first`..`last` are sample indices (inclusive); `last` may be below `first` on a closed spline (wrap).
    const size_t n = samples_.size();
    float best = std::numeric_limits<float>::max();
    float bestDistance = 0.0f;
    size_t k = first;
    for (;;) {
        size_t next = k + 1;
        if (next < n) {
            const Sample& a = samples_[k];
            const Sample& b = samples_[next];
            Vector3 ab = b.position - a.position;
            float len2 = Vector3::Dot(ab, ab);
            float f = len2 > 0 ? Mathf::Clamp01(Vector3::Dot(position - a.position, ab) / len2) : 0.0f;
            Vector3 p = a.position + ab * f;
            float d2 = (position - p).sqrMagnitude();
            if (d2 < best) {
                best = d2;
                bestDistance = a.distance + (b.distance - a.distance) * f;
            }
        }
        if (k == last) break;
        k = (k + 1) % n;
    }
    return bestDistance;
}

float Spline::FindNearestDistance(const Vector3& position) const {
    Bake();
    if (!valid_) return 0.0f;
    return NearestInRange(position, 0, samples_.size() - 1);
}

float Spline::FindNearestDistance(const Vector3& position, float hintDistance, float window) const {
    Bake();
    if (!valid_) return 0.0f;
    window = std::max(window, 0.0f);
    if (closed_ && window * 2.0f >= length_) return FindNearestDistance(position);
    auto indexAt = [&](float d) {
        auto it = std::lower_bound(samples_.begin(), samples_.end(), d,
                                   [](const Sample& s, float v) { return s.distance < v; });
        return static_cast<size_t>(std::min<ptrdiff_t>(it - samples_.begin(), static_cast<ptrdiff_t>(samples_.size()) - 1));
    };
    if (closed_) {
        float from = std::fmod(hintDistance - window, length_);
        if (from < 0) from += length_;
        float to = std::fmod(hintDistance + window, length_);
        if (to < 0) to += length_;
        size_t a = indexAt(from), b = indexAt(to);
        return NearestInRange(position, a > 0 ? a - 1 : samples_.size() - 2, b);
    }
    float from = std::clamp(hintDistance - window, 0.0f, length_);
    float to = std::clamp(hintDistance + window, 0.0f, length_);
    size_t a = indexAt(from), b = indexAt(to);
    return NearestInRange(position, a > 0 ? a - 1 : 0, b);
}

}  // namespace engine
