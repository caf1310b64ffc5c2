// The small camera components: smoothed follower and its look-at mode, the player-car follower, the shake.
#include <gtest/gtest.h>

#include "camera_world.h"
#include "engine/math/animation_curve.h"
#include "game/cameras/camera_helpers.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace {

using namespace engine;
using camera_testing::CameraWorld;

::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tol) {
    // The bound is inclusive, so a tolerance of 0 asks for an exact match, as the shake tests do.
    if (Vector3::Distance(a, b) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within " << tol
                                         << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}

class CameraHelpersTest : public CameraWorld {
protected:
    // Builds a follower at `at`. Its offset is measured from where it stands relative to the
    // target, so the position is set before the first frame runs: {1, 3, -5} with the target at
    // {1, 0, 0} gives {0, 3, -5}.
    game::CameraFollow* MakeFollower(Transform* target, const Vector3& at, float smoothing) {
        ConstructionBatch batch;
        GameObject* go = GameObject::Create("Follower");
        go->transform()->set_position(at);
        auto* f = go->AddComponent<game::CameraFollow>();
        f->target = target;
        f->smoothing = smoothing;
        return f;
    }
};

TEST_F(CameraHelpersTest, FollowerKeepsItsStartOffsetWithSmoothing) {
    GameObject* target = GameObject::Create("Target");
    target->transform()->set_position({1, 0, 0});
    game::CameraFollow* snap = MakeFollower(target->transform(), {1, 3, -5}, 60);  // 60 x 1/60 = 1: snaps
    // 6 x 1/60 = 0.1, so this one closes a tenth of the remaining gap each frame.
    game::CameraFollow* soft = MakeFollower(target->transform(), {1, 3, -5}, 6);
    Frames(1);
    EXPECT_TRUE(Near(snap->offset, {0, 3, -5}, 1e-5f));
    for (int i = 0; i < 3; ++i) {
        target->transform()->Translate({0, 0, 10}, Space::World);
        // Taken after the target moves but before the frame, because the step is a share of the
        // gap at that moment. In z the soft follower starts at -5; the goals 5, 15 and 25 bring it
        // to -4, then -2.1, then 0.61.
        const Vector3 before = soft->transform()->position();
        Frames(1);
        const Vector3 goal = target->transform()->position() + Vector3{0, 3, -5};
        EXPECT_TRUE(Near(snap->transform()->position(), goal, 1e-4f));
        EXPECT_TRUE(Near(soft->transform()->position(), before + (goal - before) * 0.1f, 1e-4f));
    }
}

TEST_F(CameraHelpersTest, LookModeTurnsToTheTargetInsteadOfMoving) {
    GameObject* target = GameObject::Create("Target");
    target->transform()->set_position({10, 0, 10});
    game::CameraFollow* f = MakeFollower(target->transform(), {0, 0, 0}, 5);
    f->isLook = true;
    // A new 0.2 s turn starts every frame, so the heading closes in on the target rather than landing on it.
    Step(1.5);
    EXPECT_TRUE(Near(f->transform()->position(), {0, 0, 0}, 1e-6f));
    EXPECT_TRUE(Near(f->transform()->forward(), Vector3(1, 0, 1).normalized(), 1e-3f));
    // The heading has to swing from 45 degrees to -90 degrees, a turn of 135, so the second check
    // cannot pass on the old direction.
    target->transform()->set_position({-10, 0, 0});
    Step(1.5);
    EXPECT_TRUE(Near(f->transform()->forward(), {-1, 0, 0}, 1e-3f));
}

TEST_F(CameraHelpersTest, FollowTargetSitsOnThePlayerCar) {
    auto loaded = VehicleSystem::Get().LoadCatalogue((testing_support::SourceDir() / "content" / "cars").string());
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    GameObject* ground = GameObject::Create("Ground");
    ground->AddComponent<MeshCollider>()->sharedMesh = Mesh::Plane(400, 400, 4);
    CarController* car = VehicleSystem::Get().Spawn(0, {3, 2, 7}, Quaternion::identity());
    ASSERT_TRUE(car);
    GameObject* fx = GameObject::Create("Effect");
    // No target is assigned here: the component has to find the player's car by itself, which the
    // check on its target confirms.
    auto* follow = fx->AddComponent<game::FollowTarget>();
    Step(1.0);  // the car falls onto the ground
    EXPECT_EQ(follow->target.get(), car->transform());
    EXPECT_TRUE(Near(fx->transform()->position(), car->transform()->position(), 1e-5f));
}

TEST_F(CameraHelpersTest, AShakeMovesOncePerFrameForItsDurationThenReturnsToRest) {
    GameObject* go = GameObject::Create("Shaken");
    go->transform()->set_position({5, 5, 5});
    auto* shake = go->AddComponent<game::Shake>();
    // Both ends of the curve are 1, so it leaves the strength of the shake unscaled for its whole
    // length and the object stays within 1 unit of its rest.
    shake->curve = AnimationCurve::Linear(0, 1, 1, 1);
    shake->duration = 1;
    // Frames of 1/30 s make a shake of duration 1 last 30 frames. The 40 frames of the loop below
    // leave about ten in which the object must stay still.
    Engine::Current().StepFrames(1, 1.0 / 30.0);
    shake->start = true;
    int moves = 0;
    Vector3 last = go->transform()->position();
    for (int i = 0; i < 40; ++i) {
        Engine::Current().StepFrames(1, 1.0 / 30.0);
        const Vector3 now = go->transform()->position();
        // A frame counts only if the object is somewhere new and away from its rest, so neither
        // the jump back to rest nor the quiet frames after it add to the total.
        if (now != last && now != Vector3{5, 5, 5}) {
            ++moves;
            EXPECT_LE(Vector3::Distance(now, {5, 5, 5}), 1.0f + 1e-4f);
        }
        last = now;
    }
    EXPECT_FALSE(shake->start);
    EXPECT_EQ(moves, 30);
    // Zero tolerance: the object must be put back on its exact starting position, with no drift
    // left over from the offsets.
    EXPECT_TRUE(Near(go->transform()->position(), {5, 5, 5}, 0.0f));
}

TEST_F(CameraHelpersTest, TheCurveScalesTheShakeAndLastReachesItsEnd) {
    GameObject* go = GameObject::Create("Shaken");
    auto* shake = go->AddComponent<game::Shake>();
    // Still until the very end of the shake: only a frame at an argument of 1 or more moves the object.
    shake->curve = AnimationCurve({Keyframe(0, 0), Keyframe(0.999f, 0), Keyframe(1, 1)});
    shake->start = true;
    int moved = 0;
    for (int i = 0; i < 40; ++i) {
        Engine::Current().StepFrames(1, 1.0 / 30.0);
        // The object was created at the origin, so any other position is a displacement. After 29
        // frames the curve's argument is about 0.967, still on the flat part; the 30th brings it
        // to 1, where the curve jumps to full strength.
        if (go->transform()->position() != Vector3::zero()) ++moved;
    }
    EXPECT_EQ(moved, 1);
}

TEST_F(CameraHelpersTest, ASecondShakeRemembersTheFirstShakesPositionAsItsRest) {
    GameObject* go = GameObject::Create("Shaken");
    auto* shake = go->AddComponent<game::Shake>();
    shake->curve = AnimationCurve::Linear(0, 1, 1, 1);
    shake->start = true;
    Frames(1);
    const Vector3 shakenOnce = go->transform()->position();
    // If the first frame had not moved the object, both shakes would share the origin as their
    // rest and the final check would prove nothing.
    ASSERT_NE(shakenOnce, Vector3::zero());
    // Raised again while the first shake is still running, so the two overlap and the second takes
    // the displaced position as its rest.
    shake->start = true;
    Frames(1);
    // Long enough for both shakes to finish. The one that ends last decides where the object
    // stays.
    Step(2.0);
    // The first shake ended back at the origin, the second (a frame later) at where the first had put it.
    EXPECT_TRUE(Near(go->transform()->position(), shakenOnce, 0.0f));
}

}  // namespace
