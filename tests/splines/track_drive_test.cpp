// A real car on generated track: a road piece with walls, built by the mesh generator along a loop spline, with
// its collider made from the generated mesh. The car drives up the approach, round the loop upside down and out
// along the exit, steered only by following the spline, as the game's autopilot does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "splines/track_piece.h"
#include "support/test_engine.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

using namespace engine;

namespace {

class TrackDrive : public testing_support::EngineTest {
protected:
    void SetUp() override {
        PhysicsWorld::Ensure();
        auto loaded = VehicleSystem::Get().LoadCatalogue((testing_support::SourceDir() / "content" / "cars").string());
        ASSERT_TRUE(loaded.ok()) << loaded.error;
    }

    // What a drive through the stretch [from, to] of a piece's spline showed.
    struct Run {
        CarController* car = nullptr;
        bool out = false;  // got 40 m past the stretch
        float along = 0, entryKmh = -1, topY = -1e9f, upAtTop = 1, worstUp = 1, worstOffCentre = 0;
        int airborne = 0, frames = 0;  // frames in the stretch (with no wheel on the road)
    };

    // Spawns a car 8 m along the spline and drives it: steered toward a point 8 m further on, in the car's own
    // frame, as the game's autopilot does; full throttle, but held at `holdKmh` (when above 0) until the stretch.
    Run DriveThrough(const Spline& sp, float from, float to, float holdKmh = 0) {
        Run r;
        const SplineSample start = sp.Evaluate(8.0f);
        r.car = VehicleSystem::Get().Spawn(0, start.position + start.up * 0.3f, start.rotation);
        if (!r.car) return r;
        CarController* car = r.car;
        Frames(60);
        r.along = 8.0f;
        for (int frame = 0; frame < 60 * 40 && !r.out; ++frame) {
            const Vector3 p = car->transform()->position();
            r.along = sp.FindNearestDistance(p, r.along, 15.0f);
            const SplineSample here = sp.Evaluate(r.along);
            const Vector3 local = car->transform()->InverseTransformPoint(sp.GetPosition(r.along + 8.0f));
            const float steer = std::clamp(std::atan2(local.x, local.z) * 2.0f, -1.0f, 1.0f);
            const bool hold = holdKmh > 0 && r.along < from && car->speedKmh() > holdKmh;
            car->SetInputs({hold ? 0.0f : 1.0f, 0, steer, 0});
            Frames(1);
            if (r.entryKmh < 0 && r.along >= from) r.entryKmh = car->speedKmh();
            if (r.along > from && r.along < to) {
                ++r.frames;
                if (car->groundedWheelCount() == 0) ++r.airborne;
                r.worstUp = std::min(r.worstUp, Vector3::Dot(car->transform()->up(), here.up));
                r.worstOffCentre = std::max(r.worstOffCentre, std::abs(Vector3::Dot(p - here.position, here.right)));
                if (p.y > r.topY) {
                    r.topY = p.y;
                    r.upAtTop = car->transform()->up().y;
                }
            }
            r.out = r.along > to + 40.0f;
        }
        return r;
    }

    // Back on the road at the end: on it, upright, every wheel down.
    static void ExpectOnTheRoad(const Spline& sp, const Run& r) {
        const SplineSample here = sp.Evaluate(r.along);
        const Vector3 p = r.car->transform()->position();
        EXPECT_LT(std::abs(Vector3::Dot(p - here.position, here.up)), 1.5f) << "on the road";
        EXPECT_GT(r.car->transform()->up().y, 0.95f);
        EXPECT_EQ(r.car->groundedWheelCount(), 4);
    }
};

}  // namespace

TEST_F(TrackDrive, ACarDrivesRoundAGeneratedLoopAndOutAlongTheExit) {
    LoopSettings loop;
    loop.radius = 10;
    loop.sideOffset = 14;
    loop.entryLength = 220;
    loop.exitLength = 80;
    GameObject* piece = GameObject::Create("LoopPiece");
    TrackPieceSettings settings;
    settings.kind = TrackPieceKind::Loop;  // the default road: 10 m wide, 1 m walls
    settings.segmentLength = 0.5f;         // the loop is smooth under the wheels
    MeshGenerator* gen = AddTrackPiece(*piece, MakeLoopPoints(loop), settings);
    ASSERT_TRUE(gen->built()) << gen->lastError();
    ASSERT_NE(piece->GetComponent<MeshCollider>(), nullptr);
    auto* spline = piece->GetComponent<SplineComponent>();

    const Spline& sp = spline->spline;
    const float loopStart = loop.entryLength;
    const float loopEnd = sp.length() - loop.exitLength;
    const Run r = DriveThrough(sp, loopStart, loopEnd);
    ASSERT_NE(r.car, nullptr);
    std::printf("[ measured ] generated loop R=%.0f: entry %.0f km/h, top y %.2f (up.y %.2f), worst off centre "
                "%.2f m, airborne frames in the loop %d of %d, exit %.0f km/h\n",
                loop.radius, r.entryKmh, r.topY, r.upAtTop, r.worstOffCentre, r.airborne, r.frames, r.car->speedKmh());
    ASSERT_TRUE(r.out) << "drove out along the exit (got to " << r.along << " of " << sp.length() << " m)";
    EXPECT_GT(r.topY, 2.0f * loop.radius - 1.5f) << "went over the top";
    EXPECT_LT(r.upAtTop, -0.9f) << "upside down at the top";
    EXPECT_LE(r.airborne, 3) << "the wheels stayed on the road";
    EXPECT_LT(r.worstOffCentre, 4.0f) << "stayed between the walls";
    ExpectOnTheRoad(sp, r);
    EXPECT_GT(r.car->speedKmh(), 50.0f);
}

// A road that rolls once round an axis along its way (a barrel roll), with walls, driven through at the speed a
// level gives it (the least that keeps the car pressed to the road over the top, with the loop's margin) and flat
// out above it, rolling either way. All the way round the wheels stay on the road and the car's up stays close
// to the road's; it comes out upright along the exit, heading the way it came in, still at speed.
TEST_F(TrackDrive, ACarDrivesThroughAGeneratedCorkscrewPressedToTheRoad) {
    struct Case {
        bool right;
        float entryKmh;  // held up to the roll, then flat out
    };
    for (const Case c : {Case{true, 100}, Case{false, 100}, Case{true, 125}}) {
        SCOPED_TRACE(testing::Message() << (c.right ? "right" : "left") << " roll at " << c.entryKmh << " km/h");
        CorkscrewSettings roll;
        roll.radius = 7;
        roll.length = 60;
        roll.right = c.right;
        roll.entryLength = 200;
        roll.exitLength = 60;
        GameObject* piece = GameObject::Create("CorkscrewPiece");
        TrackPieceSettings settings;  // the default road: 10 m wide, 1 m walls
        MeshGenerator* gen = AddTrackPiece(*piece, MakeCorkscrewPoints(roll), settings);
        ASSERT_TRUE(gen->built()) << gen->lastError();
        const Spline& sp = piece->GetComponent<SplineComponent>()->spline;
        const float rollStart = roll.entryLength, rollEnd = sp.length() - roll.exitLength;

        const Run r = DriveThrough(sp, rollStart, rollEnd, c.entryKmh);
        ASSERT_NE(r.car, nullptr);
        std::printf("[ measured ] corkscrew r %.0f over %.0f m, %s: entry %.0f km/h, top y %.2f (up.y %.2f), car up "
                    "vs road up >= %.2f, worst off centre %.2f m, airborne frames %d of %d, exit %.0f km/h\n",
                    roll.radius, roll.length, c.right ? "right" : "left", r.entryKmh, r.topY, r.upAtTop, r.worstUp,
                    r.worstOffCentre, r.airborne, r.frames, r.car->speedKmh());
        ASSERT_TRUE(r.out) << "drove out along the exit (got to " << r.along << " of " << sp.length() << " m)";
        EXPECT_NEAR(r.entryKmh, c.entryKmh, 6.0f);
        EXPECT_GT(r.topY, 2.0f * roll.radius - 1.5f) << "went over the top";
        EXPECT_LT(r.upAtTop, -0.9f) << "upside down at the top";
        EXPECT_LE(r.airborne, 3) << "the wheels stayed on the road";
        EXPECT_GT(r.worstUp, 0.8f) << "pressed to the road all the way round";
        EXPECT_LT(r.worstOffCentre, 3.5f) << "stayed between the walls";
        ExpectOnTheRoad(sp, r);
        EXPECT_LT(std::abs(r.car->transform()->position().x - CorkscrewExit(roll).x), 2.0f) << "along the exit";
        EXPECT_GT(r.car->transform()->forward().z, 0.95f) << "heading the way it came in";
        EXPECT_GT(r.car->speedKmh(), 0.6f * c.entryKmh);
        Destroy(r.car->gameObject());
        Destroy(piece);
        Frames(1);
    }
}
