// Spline: the smooth centre line of a track piece, through the points a designer placed.
//
// Curve: a centripetal Catmull-Rom curve through every point (no cusps or self-loops between close points).
// An open spline starts at the first point and ends at the last; a closed one also joins the last point back
// to the first. Consecutive duplicate points are ignored. An open spline's ends head the way the circle through
// its last three points does, so an arc of evenly placed points ends along the arc and a piece that should end
// straight (to join the next piece without a kink) ends with two points in line with the one before them.
//
// Distances: everything is addressed by distance along the curve (arc length) from the first point, so equal
// steps of distance are equal steps along the road, however unevenly the points were placed. On an open spline
// a distance before 0 or past `length()` continues straight along the end's direction (with the end's frame);
// on a closed spline distances wrap around.
//
// Frames: at every distance the spline gives a direction of travel (`tangent`), an `up` (the road's normal,
// where the wheels stand), a `right` (across the road) and the rotation that turns +Z onto tangent and +Y onto
// up. The up vector is carried along the curve without twisting (a rotation-minimising frame), so it stays
// continuous through vertical loops: at the top of a loop the road's up points down. In the default
// `SplineUpMode::Track`, wherever the road is not steep (less than about 30 degrees of climb) the road is kept
// exactly level across (right edge horizontal before roll, upside down at the top of a loop), so a road that
// climbs, turns and comes down again ends level instead of keeping the sideways tilt a pure twist-free frame
// would build up; through steep stretches the twist needed to get from one level stretch to the next is spread
// evenly. `SplineUpMode::Minimising` is the twist-free frame alone (for pieces such as free-floating tubes; note
// that a loop which drifts sideways comes out of it banked). On a closed spline the twist left over after one
// lap is spread evenly along the lap, so the frame meets itself at the join.
//
// Roll: each point has a designer roll in degrees about the direction of travel, interpolated smoothly between
// points and added on top of the frame: banked turns, corkscrews. Positive roll lifts the right edge of the
// road (the up vector leans to the left): a left-hand turn is banked with a positive roll.
//
// Points are in the space of whatever holds the spline (SplineComponent: its object's local space).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/quaternion.h"
#include "engine/math/vector.h"

namespace engine {

struct SplinePoint {
    Vector3 position;
    float roll = 0.0f;  // degrees about the direction of travel; positive lifts the right edge
    bool operator==(const SplinePoint&) const = default;
};

enum class SplineUpMode {
    Track,       // twist-free, eased toward the world's vertical where the road is not steep (default)
    Minimising,  // twist-free only
};

struct SplineSample {
    float distance = 0.0f;  // as asked (after wrapping, on a closed spline)
    Vector3 position;
    Vector3 tangent{0, 0, 1};  // unit direction of travel
    Vector3 up{0, 1, 0};       // unit, perpendicular to tangent, roll included
    Vector3 right{1, 0, 0};    // unit, Cross(up, tangent)
    Quaternion rotation;       // turns +Z onto tangent and +Y onto up
    float roll = 0.0f;         // the designer roll at this distance, degrees
};

class Spline {
public:
    Spline() = default;
    explicit Spline(std::vector<SplinePoint> points, bool closed = false, SplineUpMode mode = SplineUpMode::Track);

    // Editing (every edit changes `version()`).
    const std::vector<SplinePoint>& points() const { return points_; }
    int pointCount() const { return static_cast<int>(points_.size()); }
    void SetPoints(std::vector<SplinePoint> points);
    void SetPoint(int index, const SplinePoint& point);  // out-of-range indices are ignored (logged)
    void AddPoint(const SplinePoint& point);
    void Clear();
    bool closed() const { return closed_; }
    void set_closed(bool closed);
    SplineUpMode upMode() const { return upMode_; }
    void set_upMode(SplineUpMode mode);
    uint64_t version() const { return version_; }

    // A usable spline has at least two distinct points, all of them finite. When it has not, `why` (if given)
    // says what is wrong; the spline then has length 0 and evaluates to its first point (or the origin).
    bool IsValid(std::string* why = nullptr) const;

    float length() const;
    SplineSample Evaluate(float distance) const;
    Vector3 GetPosition(float distance) const { return Evaluate(distance).position; }
    Vector3 GetTangent(float distance) const { return Evaluate(distance).tangent; }
    Vector3 GetUp(float distance) const { return Evaluate(distance).up; }
    Vector3 GetRight(float distance) const { return Evaluate(distance).right; }
    Quaternion GetRotation(float distance) const { return Evaluate(distance).rotation; }

    // Distance along the spline of designer point `index` (a duplicate point gives its twin's distance).
    float DistanceAtPoint(int index) const;
    // Distance of the point of the curve nearest to `position`. The second form only looks within `window`
    // metres of `hintDistance` (for followers that know roughly where they are, e.g. on a loop whose entry and
    // exit pass close to each other).
    float FindNearestDistance(const Vector3& position) const;
    float FindNearestDistance(const Vector3& position, float hintDistance, float window) const;

private:
    struct Segment {
        Vector3 a, b, c, d;       // position(u) = a u^3 + b u^2 + c u + d, u in [0, 1]
        float r0, r1, m0, m1;     // roll as a Hermite curve: end values and slopes
    };
    struct Sample {
        float u;         // segment index + local parameter
        float distance;  // arc length from the start
        Vector3 position;
        Vector3 up;      // frame up without roll
    };

    void Touch();
    void Bake() const;
    bool BakeDistinctPoints(std::vector<SplinePoint>& pts) const;
    void BakeSegments(const std::vector<SplinePoint>& pts, size_t segCount) const;
    void BakeArcLengths(const std::vector<SplinePoint>& pts, size_t segCount) const;
    void BakeFrames() const;
    void LevelTrackFrames(const std::vector<Vector3>& tangents) const;
    Vector3 CurvePosition(float u) const;
    Vector3 CurveDerivative(float u) const;
    float CurveRoll(float u) const;
    SplineSample SampleAt(float distance) const;  // distance within [0, length]
    float NearestInRange(const Vector3& position, size_t first, size_t last) const;

    std::vector<SplinePoint> points_;
    bool closed_ = false;
    SplineUpMode upMode_ = SplineUpMode::Track;
    uint64_t version_ = 1;

    // Baked from the points on first use after an edit.
    mutable bool baked_ = false;
    mutable bool valid_ = false;
    mutable std::vector<Segment> segments_;
    mutable std::vector<Sample> samples_;
    mutable std::vector<int> pointSegment_;  // designer point index -> segment it starts (or segment count)
    mutable float length_ = 0.0f;
};

}  // namespace engine
