// Whole track pieces from one call: each kind gets its slice, a spline, a built mesh and a collider whose surface
// is where the spline says the road is; bad settings and bad points are refused without a half-made piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "splines/track_piece.h"
#include "support/test_engine.h"

using namespace engine;

namespace {

class TrackPiece : public testing_support::EngineTest {
protected:
    void SetUp() override { PhysicsWorld::Ensure(); }
};

}  // namespace

TEST_F(TrackPiece, EveryKindBuildsASurfaceOnItsSplineThatACarCanStandOn) {
    struct Case {
        const char* name;
        TrackPieceKind kind;
        std::vector<SplinePoint> points;
    } cases[] = {
        {"road", TrackPieceKind::Road, MakeTurnPoints({})},
        {"ramp", TrackPieceKind::Ramp, MakeRampPoints({})},
        {"loop", TrackPieceKind::Loop, MakeLoopPoints({})},
        {"tube", TrackPieceKind::Tube, MakeStraightPoints(40, 3)},
        {"platform", TrackPieceKind::Platform, MakeStraightPoints(30)},
    };
    float x = 0;
    for (const Case& c : cases) {
        GameObject* piece = GameObject::Create(c.name);
        piece->transform()->set_position(Vector3(x, 50, 0));  // side by side, well apart
        x += 200;
        TrackPieceSettings s;
        s.kind = c.kind;
        if (c.kind == TrackPieceKind::Platform) s.road.width = 30;
        MeshGenerator* g = AddTrackPiece(*piece, c.points, s);
        ASSERT_TRUE(g->built()) << c.name << ": " << g->lastError();
        auto* collider = piece->GetComponent<MeshCollider>();
        ASSERT_NE(collider, nullptr) << c.name;
        EXPECT_EQ(collider->sharedMesh, g->generatedMesh()) << c.name;
        auto* spline = piece->GetComponent<SplineComponent>();
        ASSERT_EQ(g->ResolveSpline(), spline) << c.name;
        EXPECT_EQ(spline->spline.upMode(), SplineUpMode::Track) << c.name;

        // Straight down onto the road at a few places where it faces up: the hit is on the spline, facing the
        // spline's up (a ray from inside the tube, starting a metre above its bottom).
        const float L = spline->length();
        for (float f : {0.1f, 0.5f, 0.9f}) {
            const SplineSample smp = spline->EvaluateWorld(L * f);
            if (smp.up.y < 0.9f) continue;  // the sides and top of the loop
            RaycastHit hit;
            ASSERT_TRUE(Physics::Raycast(smp.position + smp.up * 1.0f, -smp.up, hit, 3.0f)) << c.name << " f=" << f;
            EXPECT_EQ(hit.collider, collider) << c.name;
            EXPECT_LT(Vector3::Distance(hit.point, smp.position), 0.05f) << c.name << " f=" << f;
            EXPECT_GT(Vector3::Dot(hit.normal, smp.up), 0.99f) << c.name << " f=" << f;
        }
    }
}

TEST_F(TrackPiece, TheLoopsTopFacesDownAndItsSurfaceFacesTheCarAllTheWayRound) {
    GameObject* piece = GameObject::Create("Loop");
    TrackPieceSettings s;
    s.kind = TrackPieceKind::Loop;
    MeshGenerator* g = AddTrackPiece(*piece, MakeLoopPoints({}), s);
    ASSERT_TRUE(g->built());
    const Mesh& m = *g->generatedMesh();
    const Spline& sp = piece->GetComponent<SplineComponent>()->spline;
    // Every driving-surface triangle is wound to face the spline's up where it is (clockwise seen from the car).
    const auto& tris = m.GetTriangles(0);
    ASSERT_FALSE(tris.empty());
    float lowest = 1;
    for (size_t t = 0; t < tris.size(); t += 3) {
        const Vector3 a = m.vertices[tris[t]], b = m.vertices[tris[t + 1]], c = m.vertices[tris[t + 2]];
        const Vector3 face = Vector3::Cross(b - a, c - a).normalized();
        const float d = sp.FindNearestDistance((a + b + c) / 3.0f);
        const Vector3 up = sp.GetUp(d);
        EXPECT_GT(Vector3::Dot(face, up), 0.95f) << "triangle " << t / 3;
        lowest = std::min(lowest, face.y);
    }
    EXPECT_LT(lowest, -0.99f) << "upside down at the top";
}

TEST_F(TrackPiece, BadSettingsAddNothingAndBadPointsAreReportedOnTheObject) {
    GameObject* piece = GameObject::Create("Broken");
    TrackPieceSettings s;
    s.road.width = -2;
    try {
        AddTrackPiece(*piece, MakeStraightPoints(10), s);
        ADD_FAILURE() << "accepted a negative width";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("road slice: width must be positive (got -2)"), std::string::npos)
            << e.what();
    }
    s = {};
    s.segmentLength = 0;
    EXPECT_THROW(AddTrackPiece(*piece, MakeStraightPoints(10), s), std::invalid_argument);
    EXPECT_EQ(piece->GetComponent<SplineComponent>(), nullptr);
    EXPECT_EQ(piece->GetComponent<MeshGenerator>(), nullptr);

    s = {};
    LogCapture capture;
    MeshGenerator* g = AddTrackPiece(*piece, {{{1, 2, 3}}}, s);
    EXPECT_FALSE(g->built());
    EXPECT_TRUE(capture.Contains("MeshGenerator on 'Broken'"));
    EXPECT_NE(g->lastError().find("at least two distinct points"), std::string::npos) << g->lastError();
    EXPECT_EQ(g->generatedMesh()->triangleCount(), 0u);

    // Calling again on the same object mends the piece in place.
    g = AddTrackPiece(*piece, MakeStraightPoints(10), s);
    EXPECT_TRUE(g->built());
    EXPECT_EQ(piece->GetComponents<MeshGenerator>().size(), 1u);
    EXPECT_EQ(piece->GetComponents<SplineComponent>().size(), 1u);
}
