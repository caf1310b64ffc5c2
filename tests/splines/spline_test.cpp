// The spline: positions and directions by distance, frames through loops, roll, nearest-point queries, and
// refusal of unusable point sets.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/math/mathf.h"
#include "splines/spline.h"
#include "splines/track_shapes.h"

using namespace engine;

namespace {

// Compares component by component, so `tol` bounds the error on each axis and not the distance:
// two vectors that pass can still lie up to about 1.73 times `tol` apart.
void ExpectVecNear(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

// The angle is i/n of a full turn, so the last point stops one step short of the first and the
// closing span is left to the spline. With n = 12 the points are 30 degrees apart: i = 0 gives
// (radius, 0, 0) and i = 3 gives (0, 0, radius).
std::vector<SplinePoint> CirclePoints(float radius, int n) {
    std::vector<SplinePoint> pts;
    for (int i = 0; i < n; ++i) {
        float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(n);
        pts.push_back({Vector3(radius * std::cos(a), 0, radius * std::sin(a)), 0.0f});
    }
    return pts;
}

// The frame is orthonormal and the rotation agrees with it.
void ExpectFrame(const SplineSample& s, const std::string& what) {
    EXPECT_NEAR(s.tangent.magnitude(), 1.0f, 1e-4f) << what;
    EXPECT_NEAR(s.up.magnitude(), 1.0f, 1e-4f) << what;
    EXPECT_NEAR(Vector3::Dot(s.tangent, s.up), 0.0f, 1e-4f) << what;
    // Fixes the handedness as well as the right angle: with up +Y and tangent +Z, right must be
    // +X. Swapping the operands would give the left side of the road.
    ExpectVecNear(s.right, Vector3::Cross(s.up, s.tangent), 1e-4f, what + " right");
    ExpectVecNear(s.rotation * Vector3::forward(), s.tangent, 1e-3f, what + " rotation forward");
    ExpectVecNear(s.rotation * Vector3::up(), s.up, 1e-3f, what + " rotation up");
}

}  // namespace

TEST(Spline, StraightLineIsEvenInDistanceAndContinuesPastItsEnds) {
    // Unevenly spaced points on a horizontal diagonal.
    const Vector3 dir = Vector3(1, 0, 2).normalized();
    const Vector3 o(5, 2, -3);
    // The gaps are 1, 3 and 6 m, so stepping evenly from point to point would not be even in
    // metres. Distance 5 has to land a sixth of the way into the last gap, at o + dir * 5.
    Spline s({{o}, {o + dir * 1.0f}, {o + dir * 4.0f}, {o + dir * 10.0f}});
    ASSERT_TRUE(s.IsValid());
    EXPECT_NEAR(s.length(), 10.0f, 1e-3f);
    // A step of 0.5 is exact in binary, so the loop really reaches 10.0 and samples the end point
    // too.
    for (float d = 0; d <= 10.0f; d += 0.5f) {
        SplineSample smp = s.Evaluate(d);
        std::string what = "d=" + std::to_string(d);
        ExpectVecNear(smp.position, o + dir * d, 2e-3f, what);
        ExpectVecNear(smp.tangent, dir, 1e-3f, what);
        ExpectVecNear(smp.up, Vector3::up(), 1e-3f, what);
        ExpectFrame(smp, what);
    }
    // An open spline carries on in a straight line beyond both ends: -2 lies 2 m behind the first
    // point, and 13 lies 3 m past the last one.
    ExpectVecNear(s.GetPosition(-2.0f), o - dir * 2.0f, 2e-3f, "before the start");
    ExpectVecNear(s.GetPosition(13.0f), o + dir * 13.0f, 2e-3f, "past the end");
    EXPECT_NEAR(s.DistanceAtPoint(2), 4.0f, 2e-3f);
    EXPECT_NEAR(s.DistanceAtPoint(3), 10.0f, 2e-3f);
}

TEST(Spline, ClosedCircleKeepsItsRadiusAndWraps) {
    const float r = 20.0f;
    Spline s(CirclePoints(r, 12), true);
    ASSERT_TRUE(s.IsValid());
    const float L = s.length();
    // For r = 20 the circumference is about 125.7 m, so half a percent allows roughly 0.6 m for a
    // curve that only approximates a circle.
    EXPECT_NEAR(L, 2.0f * Mathf::PI * r, 0.005f * L);
    // 97 steps share no factor with the 12 points, so the samples fall at changing places within
    // the spans, where the curve can stray from the circle, and not just on the points it passes
    // through.
    for (float d = 0; d < L; d += L / 97.0f) {
        SplineSample smp = s.Evaluate(d);
        std::string what = "d=" + std::to_string(d);
        Vector3 radial = Vector3(smp.position.x, 0, smp.position.z);
        EXPECT_NEAR(radial.magnitude(), r, 0.005f * r) << what;
        EXPECT_NEAR(smp.position.y, 0.0f, 1e-4f) << what;
        // The points run from +x toward +z: counter-clockwise seen from above, a left-hand bend. Left-handed, the
        // direction of travel is Cross(outward, up), and the road's right points out of the bend.
        ExpectVecNear(smp.tangent, Vector3::Cross(radial.normalized(), Vector3::up()), 0.015f, what + " tangent");
        ExpectVecNear(smp.right, radial.normalized(), 0.015f, what + " right points outward");
        ExpectVecNear(smp.up, Vector3::up(), 1e-3f, what);
        ExpectFrame(smp, what);
    }
    // On a closed spline any distance is taken modulo the length, in both directions, instead of
    // running on straight as an open one does.
    ExpectVecNear(s.GetPosition(L + 3.0f), s.GetPosition(3.0f), 1e-3f, "wraps forward");
    ExpectVecNear(s.GetPosition(-3.0f), s.GetPosition(L - 3.0f), 1e-3f, "wraps backward");
    ExpectVecNear(s.GetPosition(0.0f), Vector3(r, 0, 0), 1e-3f, "starts at the first point");
}

TEST(Spline, UpStaysContinuousThroughAVerticalLoopAndPointsDownAtTheTop) {
    LoopSettings loop;
    loop.radius = 12;
    loop.sideOffset = 14;
    for (SplineUpMode mode : {SplineUpMode::Track, SplineUpMode::Minimising}) {
        std::string m = mode == SplineUpMode::Track ? "Track" : "Minimising";
        Spline s(MakeLoopPoints(loop), false, mode);
        ASSERT_TRUE(s.IsValid()) << m;
        const float step = 0.25f;
        SplineSample prev = s.Evaluate(0);
        SplineSample top = prev;
        float worstTwist = 0.0f;
        for (float d = step; d <= s.length(); d += step) {
            SplineSample smp = s.Evaluate(d);
            std::string what = m + " d=" + std::to_string(d);
            // 0.25 m on a 12 m loop turns the road by about 1.2 degrees; allow a few times that, no jumps.
            EXPECT_GT(Vector3::Dot(prev.up, smp.up), 0.998f) << what;
            // 0.998 is the cosine of about 3.6 degrees, three times the turn expected in one step.
            EXPECT_GT(Vector3::Dot(prev.tangent, smp.tangent), 0.998f) << what;
            ExpectFrame(smp, what);
            // Twist: how far up turns about the direction of travel (degrees per metre).
            const Vector3 across = (prev.right + smp.right).normalized();
            // Projecting the change of up onto the averaged right drops the part due to pitching
            // round the loop, which lies along the tangent. For small steps the result is the
            // angle in radians: 0.026 over 0.25 m is 0.104 rad/m, or just under 6 degrees per
            // metre.
            worstTwist = std::max(worstTwist, std::abs(Vector3::Dot(smp.up - prev.up, across)) / step * Mathf::Rad2Deg);
            if (smp.position.y > top.position.y) top = smp;
            prev = smp;
        }
        EXPECT_NEAR(top.position.y, 2.0f * loop.radius, 0.05f * loop.radius) << m;
        EXPECT_GT(s.GetUp(0).y, 0.999f) << m;
        if (mode == SplineUpMode::Track) {
            // -0.95 lets up lean about 18 degrees from straight down; the -0.7 used for the other
            // mode allows about 45.
            EXPECT_LT(top.up.y, -0.95f) << "upside down and level at the top";
            EXPECT_GT(s.GetUp(s.length()).y, 0.999f) << "level again after the loop";
            EXPECT_LT(worstTwist, 6.0f) << "levelling eases in";
        } else {
            // Twist-free: the sideways drift of the loop leaves the top leaning, but never sideways up.
            EXPECT_LT(worstTwist, 0.05f);
            EXPECT_LT(top.up.y, -0.7f) << "upside down at the top";
        }
    }
}

TEST(Spline, TrackModeComesBackLevelAfterClimbingWhileTurning) {
    // Climb, turn right while up there, come down: a twist-free frame alone ends up leaning sideways.
    std::vector<SplinePoint> pts = {{{0, 0, 0}},      {{0, 0, 20}},    {{0, 12, 45}},   {{15, 22, 65}},
                                    {{40, 26, 75}},   {{65, 22, 70}},  {{85, 10, 60}},  {{105, 0, 55}},
                                    {{125, 0, 55}}};
    Spline minimising(pts, false, SplineUpMode::Minimising);
    // Same points as above, so any difference in lean comes from the mode alone.
    Spline track(pts, false, SplineUpMode::Track);
    // Level across means the road's right edge is horizontal.
    const float leanMinimising = minimising.GetRight(minimising.length()).y;
    // Guards the test itself: if the twist-free frame ended level on these points, the checks on
    // `track` below would show nothing about levelling.
    ASSERT_GT(std::abs(leanMinimising), 0.05f) << "the fixture should build up a visible lean without levelling";
    for (float d = 0; d <= track.length(); d += 0.5f) {
        SplineSample smp = track.Evaluate(d);
        ExpectFrame(smp, "d=" + std::to_string(d));
        // Below 0.5 the road climbs or falls at less than 30 degrees. Steeper samples skip the
        // level check and need only a sound frame and an upright up.
        if (std::abs(smp.tangent.y) < 0.5f) {
            EXPECT_NEAR(smp.right.y, 0.0f, 1e-3f) << "level across, d=" << d;
        }
        EXPECT_GT(smp.up.y, 0.5f) << "upright, d=" << d;
    }
    EXPECT_NEAR(track.GetRight(track.length()).y, 0.0f, 1e-4f);
}

TEST(Spline, RollBanksTheRoadSmoothlyAndLiftsTheRightEdgeWhenPositive) {
    // Roll goes from 0 to 30 degrees over the first 10 m and then holds, so the end sample shows
    // the full bank and the first span shows the easing.
    Spline s({{{0, 0, 0}, 0.0f}, {{0, 0, 10}, 30.0f}, {{0, 0, 20}, 30.0f}});
    const float r = 30.0f * Mathf::Deg2Rad;
    SplineSample end = s.Evaluate(20.0f);
    EXPECT_NEAR(end.roll, 30.0f, 1e-3f);
    // With travel along +Z and r = 30 degrees, up is (-0.5, 0.866, 0) and right is (0.866, 0.5,
    // 0); the positive y of right is what lifts that edge.
    ExpectVecNear(end.up, Vector3(-std::sin(r), std::cos(r), 0), 1e-3f, "up leans left");
    ExpectVecNear(end.right, Vector3(std::cos(r), std::sin(r), 0), 1e-3f, "right edge lifted");
    ExpectFrame(end, "end");
    // Starts below the first roll, which is about 0, so the first comparison passes. Equal
    // neighbours are allowed; only a drop fails.
    float last = -1.0f;
    for (float d = 0; d <= 10.0f; d += 0.5f) {
        float roll = s.Evaluate(d).roll;
        EXPECT_GE(roll, last) << "roll rises steadily, d=" << d;
        last = roll;
    }
    EXPECT_NEAR(s.Evaluate(0).roll, 0.0f, 1e-4f);
}

TEST(Spline, NearestDistanceFindsTheRightBranchWithAHint) {
    Spline straight({{{0, 0, 0}}, {{0, 0, 50}}});
    EXPECT_NEAR(straight.FindNearestDistance(Vector3(3, 5, 7)), 7.0f, 1e-3f);
    // The query stops at the end of the road, unlike GetPosition, which extrapolates: a point at z
    // = 80 gives 50.
    EXPECT_NEAR(straight.FindNearestDistance(Vector3(0, 0, 80)), 50.0f, 1e-3f);

    // At the bottom of a loop the entry and the exit pass each other: the hint picks which one.
    LoopSettings loop;
    Spline s(MakeLoopPoints(loop));
    const float entry = loop.entryLength;
    // The exit straight is measured back from the end, because the length of the loop itself is
    // known only from the built spline.
    const float exit = s.length() - loop.exitLength;
    // Halfway between the two lanes, so position alone does not favour either. The two queries
    // differ only in the hint, and each must return its own branch.
    const Vector3 between(loop.sideOffset * 0.5f, 0, 0);
    EXPECT_NEAR(s.FindNearestDistance(between, entry, 10.0f), entry, 1.0f);
    EXPECT_NEAR(s.FindNearestDistance(between, exit, 10.0f), exit, 1.0f);
}

TEST(Spline, UnusablePointSetsAreRefusedWithAReason) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<SplinePoint> points;
        bool closed;
        // Looked up as a substring of the reported reason, so the message may say more around it.
        const char* reason;
    } cases[] = {
        {"empty", {}, false, "at least two distinct points"},
        {"one point", {{{1, 2, 3}}}, false, "at least two distinct points"},
        {"all the same", {{{1, 2, 3}}, {{1, 2, 3}}, {{1, 2, 3}}}, false, "at least two distinct points"},
        {"closed with two", {{{0, 0, 0}}, {{0, 0, 5}}}, true, "at least three distinct points"},
        {"not finite", {{{0, 0, 0}}, {{0, nan, 5}}}, false, "point 1 is not a finite number"},
        {"roll not finite", {{{0, 0, 0}}, {{0, 0, 5}, nan}}, false, "point 1 is not a finite number"},
    };
    for (const Case& c : cases) {
        Spline s(c.points, c.closed);
        std::string why;
        EXPECT_FALSE(s.IsValid(&why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
        // A refused spline reports exactly zero length and must still answer Evaluate with finite
        // numbers, even when its points contain NaN.
        EXPECT_EQ(s.length(), 0.0f) << c.name;
        SplineSample smp = s.Evaluate(3.0f);
        EXPECT_TRUE(std::isfinite(smp.position.x) && std::isfinite(smp.up.y)) << c.name;
    }
    // Duplicates between distinct points are simply skipped.
    Spline dup({{{0, 0, 0}}, {{0, 0, 5}}, {{0, 0, 5}}, {{0, 0, 10}}});
    EXPECT_TRUE(dup.IsValid());
    EXPECT_NEAR(dup.length(), 10.0f, 1e-3f);
    // The skipped duplicate keeps its index: point 2 is the second copy at z = 5 and reports the
    // same 5 m, so indices still match the list that was passed in.
    EXPECT_NEAR(dup.DistanceAtPoint(2), 5.0f, 1e-3f);
}

TEST(Spline, EditsChangeTheVersionAndTheShape) {
    Spline s({{{0, 0, 0}}, {{0, 0, 10}}});
    uint64_t v = s.version();
    // Reading the length before editing means the later checks would catch a stale cached value.
    EXPECT_NEAR(s.length(), 10.0f, 1e-3f);
    s.AddPoint({{0, 0, 30}});
    EXPECT_GT(s.version(), v);
    EXPECT_NEAR(s.length(), 30.0f, 1e-3f);
    v = s.version();
    s.SetPoint(7, {{0, 0, 1}});  // out of range: ignored
    EXPECT_EQ(s.version(), v);
    // Pulling the last point back from 30 to 20 shortens the spline, so the length has to be
    // worked out afresh and not just extended.
    s.SetPoint(2, {{0, 0, 20}});
    EXPECT_NEAR(s.length(), 20.0f, 1e-3f);
}
