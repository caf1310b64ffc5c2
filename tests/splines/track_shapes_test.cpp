// Ready-made track pieces: slices face the way their normals say, sit where the road is, and the point sets
// have the shape their names promise.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>

#include "engine/math/mathf.h"
#include "splines/spline.h"
#include "splines/track_shapes.h"

using namespace engine;

namespace {

// Every triangle is wound to face the way its vertices' normals point (clockwise seen from the front).
void ExpectWindingMatchesNormals(const Mesh& m, const std::string& what) {
    ASSERT_EQ(m.normals.size(), m.vertices.size()) << what;
    for (int s = 0; s < m.subMeshCount(); ++s) {
        const auto& t = m.GetTriangles(s);
        ASSERT_EQ(t.size() % 3, 0u) << what;
        for (size_t i = 0; i < t.size(); i += 3) {
            Vector3 a = m.vertices[t[i]], b = m.vertices[t[i + 1]], c = m.vertices[t[i + 2]];
            Vector3 face = Vector3::Cross(b - a, c - a);
            Vector3 n = m.normals[t[i]] + m.normals[t[i + 1]] + m.normals[t[i + 2]];
            EXPECT_GT(Vector3::Dot(face, n), 0.0f) << what << " sub-mesh " << s << " triangle " << i / 3;
        }
    }
}

void ExpectVecNear(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

}  // namespace

TEST(TrackShapes, RoadSliceHasItsSurfaceOnTheSplineAndWallsOutside) {
    RoadSliceSettings s;
    s.width = 8;
    s.wallHeight = 1.5f;
    s.wallThickness = 0.4f;
    s.thickness = 0.6f;
    s.length = 2;
    auto m = MakeRoadSlice(s);
    ExpectWindingMatchesNormals(*m, "road");
    ASSERT_EQ(m->subMeshCount(), 2);
    // Driving surface: y = 0 across the full width in strips no wider than 2 m, facing up, U 0..1 from left to
    // right across the whole road.
    const auto& top = m->GetTriangles(0);
    ASSERT_EQ(top.size(), 4u * 6u);
    float minX = 1e9f, maxX = -1e9f;
    for (uint32_t i : top) {
        EXPECT_EQ(m->vertices[i].y, 0.0f);
        EXPECT_LE(std::abs(m->vertices[i].x), 4.0f + 1e-6f);
        minX = std::min(minX, m->vertices[i].x);
        maxX = std::max(maxX, m->vertices[i].x);
        EXPECT_EQ(m->normals[i], Vector3::up());
        EXPECT_NEAR(m->uv[i].x, (m->vertices[i].x + 4.0f) / 8.0f, 1e-6f);
    }
    EXPECT_EQ(minX, -4.0f);
    EXPECT_EQ(maxX, 4.0f);
    m->RecalculateBounds();
    ExpectVecNear(m->bounds().min(), Vector3(-4.4f, -0.6f, 0), 1e-5f, "bounds min");
    ExpectVecNear(m->bounds().max(), Vector3(4.4f, 1.5f, 2), 1e-5f, "bounds max");

    s.surfaceStrips = 1;
    EXPECT_EQ(MakeRoadSlice(s)->GetTriangles(0).size(), 6u) << "strips as asked";

    auto platform = MakePlatformSlice(30, 1);
    ExpectWindingMatchesNormals(*platform, "platform");
    platform->RecalculateBounds();
    ExpectVecNear(platform->bounds().max(), Vector3(15, 0, 1), 1e-5f, "platform bounds max");
    EXPECT_EQ(platform->vertices.size(), (15u + 3u) * 4u) << "15 surface strips and three sides, four vertices each";
}

TEST(TrackShapes, TubeSliceIsARingAroundTheDrivingLine) {
    TubeSliceSettings s;
    s.radius = 5;
    s.thickness = 0.5f;
    s.sides = 16;
    auto m = MakeTubeSlice(s);
    ExpectWindingMatchesNormals(*m, "tube");
    const Vector3 centre(0, 5, 0);
    for (uint32_t i : m->GetTriangles(0)) {
        Vector3 radial = Vector3(m->vertices[i].x, m->vertices[i].y, 0) - centre;
        EXPECT_NEAR(radial.magnitude(), 5.0f, 1e-4f);
        EXPECT_NEAR(Vector3::Dot(m->normals[i], radial.normalized()), -1.0f, 1e-4f) << "inside faces the middle";
    }
    for (uint32_t i : m->GetTriangles(1)) {
        Vector3 radial = Vector3(m->vertices[i].x, m->vertices[i].y, 0) - centre;
        EXPECT_NEAR(radial.magnitude(), 5.5f, 1e-4f);
    }
    // The spline runs along the inside bottom.
    EXPECT_NEAR(m->vertices[0].y, 0.0f, 1e-5f);
    EXPECT_NEAR(m->vertices[0].x, 0.0f, 1e-5f);
}

TEST(TrackShapes, AnOpenTubeSliceIsAChannelWithRims) {
    TubeSliceSettings s;
    s.radius = 4;
    s.thickness = 0.5f;
    s.sides = 24;
    s.arcDegrees = 180;
    auto m = MakeTubeSlice(s);
    ExpectWindingMatchesNormals(*m, "half pipe");
    const Vector3 centre(0, 4, 0);
    float topInside = -1e9f;
    for (uint32_t i : m->GetTriangles(0)) {
        const Vector3 v = m->vertices[i];
        EXPECT_NEAR((Vector3(v.x, v.y, 0) - centre).magnitude(), 4.0f, 1e-4f);
        EXPECT_LE(v.y, 4.0f + 1e-4f) << "a half pipe reaches no higher than its centre";
        topInside = std::max(topInside, v.y);
    }
    EXPECT_NEAR(topInside, 4.0f, 1e-4f) << "its edges stand level with the centre";
    EXPECT_EQ(m->GetTriangles(0).size(), 12u * 6u) << "half of the ring's facets";
    // The rims close the channel's edges: one upright quad each side, between the inner and the outer radius.
    int rimVertices = 0;
    for (uint32_t i : m->GetTriangles(1))
        if (m->normals[i].y > 0.99f) ++rimVertices;  // a half pipe's rims face up; its outside faces down at most
    EXPECT_EQ(rimVertices, 2 * 6);
    // U runs from the left edge through the bottom to the right edge.
    EXPECT_LT(m->vertices[0].x, -3.9f);
    EXPECT_EQ(m->uv[0].x, 0.0f);
    EXPECT_THROW(
        {
            s.arcDegrees = 10;
            MakeTubeSlice(s);
        },
        std::invalid_argument);
}

TEST(TrackShapes, PointSetsHaveTheirShape) {
    // Ramp: flat lead-in, then a rise to the lip with the expected kick.
    RampSettings ramp;
    Spline r(MakeRampPoints(ramp));
    ASSERT_TRUE(r.IsValid());
    SplineSample lip = r.Evaluate(r.length());
    EXPECT_NEAR(lip.position.y, ramp.height, 1e-3f);
    EXPECT_NEAR(lip.position.z, ramp.leadIn + ramp.length, 1e-3f);
    EXPECT_NEAR(lip.tangent.y / lip.tangent.z, 2.0f * ramp.height / ramp.length, 0.05f);
    EXPECT_NEAR(r.Evaluate(ramp.leadIn * 0.5f).position.y, 0.0f, 0.01f);

    // Loop: reaches twice its radius, leaves to the side, heading the way it came in; the exit clears the entry.
    LoopSettings loop;
    Spline l(MakeLoopPoints(loop));
    ASSERT_TRUE(l.IsValid());
    float top = 0;
    for (float d = 0; d <= l.length(); d += 0.5f) top = std::max(top, l.GetPosition(d).y);
    EXPECT_NEAR(top, 2.0f * loop.radius, 0.02f * loop.radius);
    SplineSample end = l.Evaluate(l.length());
    EXPECT_NEAR(end.position.x, loop.sideOffset, 1e-3f);
    EXPECT_GT(end.tangent.z, 0.999f);
    const float quarter = 0.5f * Mathf::PI * loop.radius;
    float closest = 1e9f;
    for (float a = 0; a <= loop.entryLength + quarter; a += 0.5f)
        for (float b = l.length() - loop.exitLength - quarter; b <= l.length(); b += 0.5f)
            closest = std::min(closest, Vector3::Distance(l.GetPosition(a), l.GetPosition(b)));
    EXPECT_GT(closest, 0.8f * loop.sideOffset);

    // Turn: a right turn ends heading +X, banked into the turn in its middle and flat at both ends.
    TurnSettings turn;
    Spline t(MakeTurnPoints(turn));
    ASSERT_TRUE(t.IsValid());
    EXPECT_NEAR(t.length(), turn.radius * turn.angle * Mathf::Deg2Rad, 0.01f * t.length());
    EXPECT_GT(t.GetTangent(t.length()).x, 0.999f);
    SplineSample mid = t.Evaluate(t.length() * 0.5f);
    EXPECT_NEAR(mid.roll, -turn.bank, 1e-3f);
    const Vector3 flatRight = Vector3::Cross(Vector3::up(), mid.tangent).normalized();  // toward the inside
    EXPECT_NEAR(std::asin(Vector3::Dot(mid.up, flatRight)) * Mathf::Rad2Deg, turn.bank, 0.5f) << "leans inward";
    EXPECT_NEAR(t.Evaluate(0).roll, 0.0f, 1e-4f);
    EXPECT_NEAR(t.Evaluate(t.length()).roll, 0.0f, 1e-4f);
    turn.angle = -90;
    Spline left(MakeTurnPoints(turn));
    EXPECT_LT(left.GetTangent(left.length()).x, -0.999f);
    EXPECT_NEAR(left.Evaluate(left.length() * 0.5f).roll, turn.bank, 1e-3f);
}

TEST(TrackShapes, BadSettingsAreRefusedNamingTheSetting) {
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* fragment;
    } cases[] = {
        {"road width", [] { RoadSliceSettings s; s.width = -1; MakeRoadSlice(s); }, "road slice: width must be positive (got -1)"},
        {"wall without thickness", [] { RoadSliceSettings s; s.wallThickness = 0; MakeRoadSlice(s); }, "wallThickness"},
        {"platform thickness", [] { MakePlatformSlice(10, 0); }, "thickness must be positive"},
        {"tube sides", [] { TubeSliceSettings s; s.sides = 2; MakeTubeSlice(s); }, "tube slice: sides"},
        {"ramp height", [] { RampSettings s; s.height = 0; MakeRampPoints(s); }, "ramp: height"},
        {"loop radius", [] { LoopSettings s; s.radius = std::nanf(""); MakeLoopPoints(s); }, "loop: radius"},
        {"turn angle", [] { TurnSettings s; s.angle = 0; MakeTurnPoints(s); }, "turn: angle"},
        {"straight", [] { MakeStraightPoints(10, 1); }, "points must be at least 2"},
    };
    for (const Case& c : cases) {
        try {
            c.make();
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << c.name << ": " << e.what();
        }
    }
}

// All the way round a corkscrew the road faces its axis (where the car is pressed) and the centre line bends
// only toward it (nothing asks the car to swerve sideways), in both directions; it leaves level, heading the way
// it came in, off to the side the roll turns to.
TEST(TrackShapes, CorkscrewFacesItsAxisAllTheWayRoundAndBendsOnlyTowardIt) {
    for (bool right : {true, false}) {
        SCOPED_TRACE(right ? "right" : "left");
        engine::CorkscrewSettings s;
        s.right = right;
        const engine::Spline sp(engine::MakeCorkscrewPoints(s));
        const float side = right ? 1.0f : -1.0f;
        const float theta = std::atan(s.radius * 2 * engine::Mathf::PI / s.length);
        const engine::Vector3 axisDir(side * std::sin(theta), 0, std::cos(theta));
        const engine::Vector3 axisAt(0, s.radius, 0);
        const float start = s.entryLength, end = sp.length() - s.exitLength;
        float worstFacing = 1, worstSideways = 0;
        bool top = false;
        for (float d = start + 1; d <= end - 1; d += 0.5f) {
            const engine::SplineSample f = sp.Evaluate(d);
            const engine::Vector3 rel = f.position - axisAt;
            const engine::Vector3 onAxis = axisAt + axisDir * engine::Vector3::Dot(rel, axisDir);
            const engine::Vector3 toAxis = (onAxis - f.position).normalized();
            EXPECT_NEAR((onAxis - f.position).magnitude(), s.radius, 0.2f) << "at " << d;
            worstFacing = std::min(worstFacing, engine::Vector3::Dot(f.up, toAxis));
            // The bend: the change of the direction of travel over a metre, across the road.
            const engine::Vector3 bend = sp.GetTangent(d + 0.5f) - sp.GetTangent(d - 0.5f);
            worstSideways = std::max(worstSideways, std::abs(engine::Vector3::Dot(bend, f.right)));
            if (f.position.y > 2 * s.radius - 0.2f) {
                top = true;
                EXPECT_LT(f.up.y, -0.95f) << "upside down at the top";
            }
        }
        EXPECT_TRUE(top);
        EXPECT_GT(worstFacing, 0.97f);
        // The helix bends 1 / (radius + c^2 / radius) per metre toward its axis (c = length / 2 pi); across the
        // road it bends by a small part of that at most (where the straights join it).
        const float c = s.length / (2 * engine::Mathf::PI);
        EXPECT_LT(worstSideways, 0.3f / (s.radius + c * c / s.radius)) << "bends toward the axis only";
        const engine::SplineSample out = sp.Evaluate(sp.length());
        EXPECT_NEAR(out.up.y, 1, 1e-3);
        EXPECT_NEAR(out.tangent.z, 1, 1e-3);
        const engine::Vector3 exit = engine::CorkscrewExit(s);
        EXPECT_NEAR((out.position - exit).magnitude(), 0, 1e-3);
        EXPECT_NEAR(exit.x, side * s.length * std::sin(theta), 1e-3) << "off to the side it rolls to";
        EXPECT_NEAR(exit.y, 0, 1e-4);
    }
}
