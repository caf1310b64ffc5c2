// The chase camera on a real engine: placement behind the car, the smoothed driving direction, the speed pitch,
// finger look and its return, the wind, the pivot blend and the collision pull-in.
#include <gtest/gtest.h>

#include <cmath>

#include "camera_world.h"
#include "engine/math/mathf.h"
#include "engine/tween/tween.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/cameras/camera_collision.h"
#include "game/cameras/touch_utility.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace {

using namespace engine;
using camera_testing::CameraWorld;
using game::DriveCameraController;

::testing::AssertionResult Near(const Vector3& a, const Vector3& b, float tol) {
    // A NaN in either point makes this comparison false, so a broken position is reported as a
    // failure and never slips through.
    if (Vector3::Distance(a, b) <= tol) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within " << tol
                                         << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// Flattens both vectors first, because the rig's directions carry a small downward part that would
// otherwise add to the angle. The result is in degrees and unsigned, so a turn to the left and one
// to the right read the same.
float HorizontalAngle(const Vector3& a, const Vector3& b) {
    return Vector3::Angle(Vector3{a.x, 0, a.z}, Vector3{b.x, 0, b.z});
}

class ChaseCameraTest : public CameraWorld {};

TEST_F(ChaseCameraTest, CreationPutsTheRigBehindTheCarAtTheModeHeight) {
    struct Case {
        const char* name;
        bool profile;
        game::GameMode mode;
        float height;
    } cases[] = {{"no profile", false, game::GameMode::Track, 3},
                 {"Track", true, game::GameMode::Track, 5},
                 {"VizuRivoz", true, game::GameMode::VizuRivoz, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new engine gives the case its own scene, and the fixture's SetUp steps are repeated by
        // hand because they ran against the engine being replaced. Objects must be made after this
        // line.
        engine_ = std::make_unique<Engine>();
        PhysicsWorld::Ensure();
        // The profile hangs on the static UserData::current, not on the scene objects, so it is
        // dropped explicitly before a case installs its own.
        game::UserData::Unload();
        if (c.profile) MakeProfile(c.mode);
        Rigidbody* car = MakeCar({5, 2, -3});
        DriveCameraController* rig = MakeRig(car);

        EXPECT_FLOAT_EQ(rig->height, c.height);
        EXPECT_TRUE(Near(rig->transform()->position(), {5, 2, -3}, 1e-4f));
        // The car spawns at yaw 90, which turns +Z into +X, so the rig must have taken the car's
        // heading without a frame having run.
        EXPECT_TRUE(Near(rig->transform()->forward(), {1, 0, 0}, 1e-4f));
        Transform* pivot = rig->cameraPivotTransform.get();
        // The offset is in the rig's space. In the Track case, with the rig facing +X, (0, 5, -6)
        // lands at world (-1, 7, -3): 6 behind and 5 above the car at (5, 2, -3).
        EXPECT_TRUE(Near(pivot->localPosition(), {0, c.height, -6}, 1e-4f));
        // The pivot looks at the rig's origin; the camera is its first child.
        EXPECT_TRUE(Near(pivot->forward(), (rig->transform()->position() - pivot->position()).normalized(), 1e-4f));
        ASSERT_TRUE(rig->cameraTransform);
        EXPECT_EQ(rig->cameraTransform->parent(), pivot);
        ASSERT_TRUE(rig->cameraCollision);
        // The ray must reach exactly from the rig's origin to the pivot's home: about 6.71 for
        // height 3, 7.81 for 5 and 11.66 for 10. A shorter one would miss walls close to the
        // camera.
        EXPECT_FLOAT_EQ(rig->cameraCollision->raycastLength, Vector3(0, c.height, -6).magnitude());
    }
}

TEST_F(ChaseCameraTest, ACarSpawnedAfterTheCameraIsPickedUpBySetTarget) {
    // Unlike MakeRig, this creates the rig outside a construction batch and with no target, so it
    // has to cope with an empty target first.
    DriveCameraController* rig = game::CreateDriveCameraRig();
    Rigidbody* car = MakeCar({0, 1, 40});
    // No frame runs between this call and the checks, so SetTarget itself has to snap the position
    // and the direction instead of leaving them to be blended in.
    rig->SetTarget(car);
    EXPECT_TRUE(Near(rig->transform()->position(), {0, 1, 40}, 1e-4f));
    EXPECT_TRUE(Near(rig->currentForward, {1, 0, 0}, 1e-4f));
}

TEST_F(ChaseCameraTest, DirectionBlendsTowardsTheVelocityWithSpeedDependentRate) {
    // The car faces +X but moves along +Z: the rig turns from +X to +Z, by the damped fraction each frame.
    struct Case {
        float speed;
        float k;  // expected blend rate factor
    } cases[] = {{2.5f, 1.0f}, {26.0f, 1.5f}, {120.0f, 3.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        engine_ = std::make_unique<Engine>();
        PhysicsWorld::Ensure();
        Rigidbody* car = MakeCar();
        DriveCameraController* rig = MakeRig(car);
        // The velocity is at a right angle to the heading, so the goal is a 90 degree turn. Even
        // 2.5 is fast enough to steer the rig; at 1.5 the direction holds, as the test at rest
        // shows.
        SetVelocity(car, {0, 0, c.speed});
        Frames(1);
        // Exponential damping: the share of the remaining angle covered in a frame is 1 - exp(-k *
        // dt * rotationDamping). At speed 120 the factor k * dt is 3 / 60 = 0.05, three times that
        // at speed 2.5.
        const float blend = 1.0f - std::exp(-c.k * kDt * rig->rotationDamping);
        EXPECT_NEAR(HorizontalAngle(rig->currentForward, {1, 0, 0}), 90.0f * blend, 0.05f);
        // The rig stays on the car while it moves.
        EXPECT_TRUE(Near(rig->transform()->position(), car->transform()->position(), 1e-4f));
    }
}

TEST_F(ChaseCameraTest, FollowsBehindAndAboveTheMovingCar) {
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    SetVelocity(car, {0, 0, 20});
    Step(4.0);
    const Vector3 carPos = car->transform()->position();
    // Four seconds at 20 m/s cover about 80 m, so 70 proves the car really moved while leaving
    // slack for how steps fall on frames.
    EXPECT_GT(carPos.z, 70.0f);
    EXPECT_TRUE(Near(rig->transform()->position(), carPos, 1e-3f));
    EXPECT_LT(HorizontalAngle(rig->currentForward, {0, 0, 1}), 0.5f);
    const Vector3 cam = rig->cameraTransform->position();
    // The pivot's home is 6 behind, but the pitch of the rig shifts some of that between distance
    // and height, hence the looser bounds here and below.
    EXPECT_LT(cam.z - carPos.z, -4.0f);  // behind
    EXPECT_GT(cam.y - carPos.y, 2.0f);   // above
    // The camera looks towards the car.
    const Vector3 toCar = (carPos - cam).normalized();
    // A dot product of 0.95 allows about 18 degrees between the view and the line to the car.
    EXPECT_GT(Vector3::Dot(rig->cameraTransform->forward(), toCar), 0.95f);
}

TEST_F(ChaseCameraTest, StaysBehindARealCarThatDrivesAndTurns) {
    MakeProfile(game::GameMode::Track);
    // The catalogue has to be loaded before Spawn(0, ...) below can find a car to build.
    auto loaded = VehicleSystem::Get().LoadCatalogue((testing_support::SourceDir() / "content" / "cars").string());
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    GameObject* ground = GameObject::Create("Ground");
    ground->AddComponent<MeshCollider>()->sharedMesh = Mesh::Plane(2000, 2000, 20);
    CarController* car = VehicleSystem::Get().Spawn(0, {0, 0.3f, 0}, Quaternion::Euler(0, 90, 0));
    ASSERT_TRUE(car);
    DriveCameraController* rig = MakeRig(car->body());
    // Sets the inputs again before each frame, so they hold for the whole stretch; 4 seconds
    // become 240 frames.
    auto drive = [&](const CarInputs& in, float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            car->SetInputs(in);
            Frames(1);
        }
    };
    drive({.throttle = 1}, 4.0f);
    drive({.throttle = 0.6f, .steer = 0.5f}, 2.0f);
    // Driving straight again after the turn gives the smoothed direction time to catch up with the
    // new heading before it is measured.
    drive({.throttle = 0.6f}, 2.0f);
    const Vector3 carPos = car->transform()->position();
    const Vector3 heading = car->body()->velocity().normalized();
    // Stops the test here if the car barely moves: a normalized near-zero velocity is no heading,
    // and the rig holds its direction at very low speed.
    ASSERT_GT(car->body()->velocity().magnitude(), 5.0f);
    const Vector3 cam = rig->cameraTransform->position();
    // Projects the camera's offset onto the direction of travel, so the check holds whatever
    // heading the turn ended on. Negative means behind.
    EXPECT_LT(Vector3::Dot(cam - carPos, heading), -3.0f);  // behind the car, along its travel
    EXPECT_GT(cam.y - carPos.y, 2.0f);
    EXPECT_GT(Vector3::Dot(rig->cameraTransform->forward(), (carPos - cam).normalized()), 0.9f);
}

TEST_F(ChaseCameraTest, SpeedPitchFollowsSpeedAndSlope) {
    struct Case {
        const char* name;
        Vector3 velocity;
    } cases[] = {{"flat", {0, 0, 20}}, {"downhill", {0, -8, 20}}, {"uphill", {0, 6, 20}}, {"slow", {0, 0, 4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine_ = std::make_unique<Engine>();
        PhysicsWorld::Ensure();
        Rigidbody* car = MakeCar();
        DriveCameraController* rig = MakeRig(car);
        SetVelocity(car, c.velocity);
        Frames(1);
        const float speed = c.velocity.magnitude();
        const float y = c.velocity.y / speed;
        // Slope counts on both sides, but a climb weighs three times as much as a descent of the
        // same steepness.
        const float u = y > 0 ? 3 * y : -y;
        // Downhill (0, -8, 20): speed 21.54, y -0.371, so u is 0.371 and the speed part is 16.54 /
        // 35 * 0.5 = 0.236, giving g = 15 * 0.608, about 9.1. Uphill gives about 16.3 and flat
        // 3.2. In the slow case the clamp cuts the negative speed part to 0, so g is 0.
        const float g = 15.0f * (Mathf::Clamp01((speed - 5) / 35) * 0.5f + u);
        EXPECT_NEAR(rig->targetSpeedLookPitch, g, 1e-3f);
        // The pitch moves by the fraction 5 * dt = 1/12 of the gap per frame, so the downhill goal
        // of 9.1 gives about 0.76 after one frame.
        EXPECT_NEAR(rig->speedLookPitch, g * 5 * kDt, 1e-3f);  // first step from 0
        Step(3.0);
        EXPECT_NEAR(rig->speedLookPitch, g, 0.05f);
        // The stored goal direction always points a little down; so does the smoothed direction.
        EXPECT_LE(rig->targetForward.y, -0.0001f);
        // The uphill velocity has a normalized y of about +0.29, so copying the velocity's
        // direction unchanged would break the upper bound; the height part has to be clamped into
        // this range.
        EXPECT_GE(rig->targetForward.y, -0.75f);
        EXPECT_LT(rig->currentForward.y, 0.0f);
    }
}

TEST_F(ChaseCameraTest, GroundedNormalDropsTheSpeedPitchAndScalesThePivotHeight) {
    MakeProfile(game::GameMode::Track);
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    rig->ApplyGroundedNormal(true);
    EXPECT_TRUE(rig->IsGroundedNormalApplied());
    // Set after the mode is switched on, so the rig has to read the normal while it runs. Its y
    // scales the Track height: 5 * 0.5 = 2.5, with side and distance untouched.
    rig->groundedNormal = {0, 0.5f, 0};
    // The downhill velocity would normally ask for a pitch of about 9.1, so the zero goal below
    // comes from the grounded mode and not from a flat road.
    SetVelocity(car, {0, -8, 20});
    Step(1.0);
    EXPECT_FLOAT_EQ(rig->targetSpeedLookPitch, 0.0f);
    EXPECT_TRUE(Near(rig->cameraPivotTransform->localPosition(), {0, 2.5f, -6}, 1e-4f));
    rig->ApplyGroundedNormal(false);
    // No frame runs after switching the mode off, so the full height must come back inside the
    // call.
    EXPECT_TRUE(Near(rig->cameraPivotTransform->localPosition(), {0, 5, -6}, 1e-4f));
}

TEST_F(ChaseCameraTest, AtRestDirectionAndAnglesHoldButFingersStillTurnTheView) {
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    // Non-zero angles are planted by hand; at driving speed they would ease away, so finding them
    // unchanged shows that the easing is suspended at rest.
    rig->addedLookYaw = 20;
    rig->speedLookPitch = 4;
    // Slow sideways motion, not a full stop: if the rig followed it, the direction would swing
    // towards +Z.
    SetVelocity(car, {0, 0, 1.5f});
    Step(1.0);
    EXPECT_TRUE(Near(rig->currentForward, {1, 0, 0}, 1e-5f));
    EXPECT_FLOAT_EQ(rig->addedLookYaw, 20);
    EXPECT_FLOAT_EQ(rig->speedLookPitch, 4);

    input().QueueTouch(7, TouchPhase::Began, {500, 300});
    // The start gets a frame of its own, so that the rig has stored a point from which the next
    // move can be measured.
    Frames(1);
    input().QueueTouch(7, TouchPhase::Moved, {530, 300});
    Frames(1);
    // A 30 px move adds dt * 30 * 10 = 5 degrees to the 20 already there, giving 25.
    EXPECT_NEAR(rig->addedLookYaw, 20 + kDt * 30 * 10, 1e-3f);
    // The rig shows the new yaw in the same frame: its heading is the yaw from +X (pitch aside).
    EXPECT_NEAR(HorizontalAngle(rig->transform()->forward(), {1, 0, 0}), rig->addedLookYaw, 0.05f);
}

TEST_F(ChaseCameraTest, FingerDragTurnsTheViewAndItEasesBackAfterRelease) {
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    // Pins the pitch range, so the clamp checked below does not depend on the rig's defaults.
    rig->onAirClampPitch = {-20, 25};
    SetVelocity(car, {20, 0, 0});  // along its own heading: the direction does not change
    Frames(1);

    input().QueueTouch(1, TouchPhase::Began, {900, 500});
    Frames(1);
    // Without a stored start point the moves below would have nothing to be measured from, so the
    // test ends here if the touch was not taken in.
    ASSERT_EQ(rig->previousTouchPoints.count(1), 1u);
    for (int i = 0; i < 10; ++i) {
        // Positions are absolute, not deltas: the finger goes from (900, 500) to (1020, 100) in
        // ten equal moves, each adding 2 degrees of yaw for 20 in total.
        input().QueueTouch(1, TouchPhase::Moved, {900.0f + 12.0f * static_cast<float>(i + 1), 500.0f - 40.0f * static_cast<float>(i + 1)});
        Frames(1);
    }
    // Yaw: 10 moves of 12 px; pitch: 400 px down (clamped at the top of the range).
    EXPECT_NEAR(rig->addedLookYaw, 10 * kDt * 12 * 10, 1e-3f);
    // At the yaw's rate of dt * 10 per pixel, 400 px would be about 67 degrees, far beyond the
    // limit of 25.
    EXPECT_FLOAT_EQ(rig->addedLookPitch, 25.0f);
    const float yawWhileHeld = rig->addedLookYaw;
    const float speedPitchWhileHeld = rig->speedLookPitch;
    Step(1.0);  // held still: nothing eases
    EXPECT_FLOAT_EQ(rig->addedLookYaw, yawWhileHeld);
    EXPECT_FLOAT_EQ(rig->addedLookPitch, 25.0f);
    // On the flat at 20 m/s the speed pitch would keep climbing towards about 3.2, so an unchanged
    // value shows that a held finger freezes it as well.
    EXPECT_FLOAT_EQ(rig->speedLookPitch, speedPitchWhileHeld);
    EXPECT_GT(HorizontalAngle(rig->transform()->forward(), {1, 0, 0}), 15.0f);

    // The release is at the last moved position, so it adds no drag of its own.
    input().QueueTouch(1, TouchPhase::Ended, {1020, 100});
    Frames(1);
    EXPECT_TRUE(rig->previousTouchPoints.empty());
    Step(3.0);
    EXPECT_NEAR(rig->addedLookYaw, 0.0f, 0.05f);
    EXPECT_NEAR(rig->addedLookPitch, 0.0f, 0.05f);
    EXPECT_LT(HorizontalAngle(rig->transform()->forward(), {1, 0, 0}), 0.1f);
}

TEST_F(ChaseCameraTest, AnglesEaseBackTheShortWayRound) {
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    rig->addedLookYaw = 350;
    rig->addedLookPitch = -10;
    SetVelocity(car, {20, 0, 0});
    Frames(1);
    // From 350 the nearest rest angle is 360, so the yaw has to rise. The stored value is not
    // wrapped, which is why the end value checked below is 360 and not 0.
    EXPECT_GT(rig->addedLookYaw, 350.0f);
    EXPECT_GT(rig->addedLookPitch, -10.0f);
    Step(4.0);
    EXPECT_NEAR(rig->addedLookYaw, 360.0f, 0.05f);
    EXPECT_NEAR(rig->addedLookPitch, 0.0f, 0.05f);
}

TEST_F(ChaseCameraTest, AnEndedFingerLeavesTheOtherDraggingAndCancelledTouchesCountAsEnded) {
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    // The car must be moving, because at rest the angles hold even with no finger down and the
    // easing at the end would not show.
    SetVelocity(car, {20, 0, 0});
    input().QueueTouch(1, TouchPhase::Began, {100, 100});
    input().QueueTouch(2, TouchPhase::Began, {800, 100});
    Frames(1);
    // A 60 px move turns the view by 60 * 10 / 60 = 10 degrees.
    input().QueueTouch(2, TouchPhase::Moved, {860, 100});
    Frames(1);
    const float yaw = rig->addedLookYaw;
    EXPECT_GT(yaw, 0.0f);
    input().QueueTouch(1, TouchPhase::Ended, {100, 100});
    Step(0.5);
    EXPECT_EQ(rig->previousTouchPoints.count(2), 1u);
    EXPECT_FLOAT_EQ(rig->addedLookYaw, yaw);  // finger 2 still down: no easing back
    input().QueueTouch(2, TouchPhase::Canceled, {860, 100});
    Frames(1);
    EXPECT_TRUE(rig->previousTouchPoints.empty());
    Step(0.5);
    // Easing resumes once the map of touches is empty. If a cancelled finger stayed in it, the
    // view would remain turned for good.
    EXPECT_LT(rig->addedLookYaw, yaw);
}

TEST_F(ChaseCameraTest, AFingerThatStartsOnTheInterfaceNeverDragsTheView) {
    // The interface hit test needs an event system, which this test adds to the engine before
    // building the canvas.
    Engine::Current().EmplaceSubsystem<EventSystem>();
    GameObject* canvasGo = GameObject::CreateUI("Canvas");
    canvasGo->AddComponent<CanvasScaler>();
    canvasGo->AddComponent<Canvas>();
    GameObject* button = GameObject::CreateUI("Button");
    auto* rt = static_cast<RectTransform*>(button->transform());
    rt->SetParent(canvasGo->transform(), false);
    rt->set_sizeDelta({400, 400});
    rt->set_anchoredPosition({-600, 0});
    button->AddComponent<Image>();
    const Vector2 onButton = EventSystem::ScreenCenterOf(button);

    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    // Kept below driving speed so that the yaw cannot ease back: a zero yaw then means no drag was
    // applied, not that one has faded.
    SetVelocity(car, {0, 0, 1});
    input().QueueTouch(3, TouchPhase::Began, onButton);
    Frames(1);
    EXPECT_TRUE(game::TouchUtility::TouchedUI(3));
    input().QueueTouch(3, TouchPhase::Moved, onButton + Vector2{300, 0});
    Frames(1);
    // Finger 3 is still down here, so the empty map shows that it was never taken in, even after
    // moving away from where it started.
    EXPECT_TRUE(rig->previousTouchPoints.empty());
    EXPECT_FLOAT_EQ(rig->addedLookYaw, 0.0f);

    // The same drag off the interface turns the view; with the utility switched off nothing is read.
    input().QueueTouch(4, TouchPhase::Began, {1700, 540});
    Frames(1);
    EXPECT_FALSE(game::TouchUtility::TouchedUI(4));
    input().QueueTouch(4, TouchPhase::Moved, {1750, 540});
    Frames(1);
    EXPECT_GT(rig->addedLookYaw, 0.0f);
    // Lifts finger 4 so that the final check on the empty map depends on finger 5 alone.
    input().QueueTouch(4, TouchPhase::Ended, {1750, 540});
    Frames(1);
    game::TouchUtility::enabled = false;
    input().QueueTouch(5, TouchPhase::Began, {1700, 540});
    Frames(1);
    // The switch is static, so it is turned back on before the check; left off, it would mute
    // touches in later tests of the same process.
    game::TouchUtility::enabled = true;
    EXPECT_TRUE(rig->previousTouchPoints.empty());
}

TEST_F(ChaseCameraTest, WindStreamsOnlyAboveTwelve) {
    struct Case {
        float speed;
        bool streaming;
    } cases[] = {{1.0f, false}, {12.0f, false}, {12.01f, true}, {30.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        engine_ = std::make_unique<Engine>();
        PhysicsWorld::Ensure();
        Rigidbody* car = MakeCar();
        DriveCameraController* rig = MakeRig(car);
        // Along the car's own heading, so that +X is both the facing and the travel direction for
        // the position check. 12.0 and 12.01 pin the limit as strictly greater than 12.
        SetVelocity(car, {c.speed, 0, 0});
        Step(0.5);
        EXPECT_EQ(rig->windStreaming(), c.streaming);
        EXPECT_EQ(rig->windParticleSystem->isEmitting(), c.streaming);
        if (c.streaming) {
            // At 12.01 m/s the car covers 0.2 m a frame, so a tolerance of 0.05 requires the wind
            // to sit 15 ahead of the car's place in this frame, not the previous one.
            EXPECT_TRUE(Near(rig->windParticleSystem->transform()->position(),
                             car->transform()->position() + Vector3{15, 0, 0}, 0.05f));
        }
    }
}

TEST_F(ChaseCameraTest, FastWindEmitsAsTheCameraMovesAndStopsWhenTheCarSlows) {
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    SetVelocity(car, {40, 0, 0});  // 0.67 m per frame: one streak a frame
    Frames(2);
    const int before = rig->windParticleSystem->particleCount();
    Frames(10);
    // Ten frames cover about 6.7 m; one streak fewer than ten is accepted, since the spacing need
    // not line up with the first counted frame.
    EXPECT_GE(rig->windParticleSystem->particleCount(), before + 9);
    SetVelocity(car, {8, 0, 0});
    Frames(1);
    EXPECT_FALSE(rig->windStreaming());
    EXPECT_FALSE(rig->windParticleSystem->isEmitting());
}

TEST_F(ChaseCameraTest, BlendGlidesThePivotHomeAndDisablingStopsIt) {
    MakeProfile(game::GameMode::Track);
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    Transform* pivot = rig->cameraPivotTransform.get();
    // Moves the pivot well away from its Track home of (0, 5, -6), so that the glide has a visible
    // distance to cover.
    pivot->set_localPosition({4, 1, -2});
    rig->addedLookYaw = 30;
    rig->Blend(1.0f);
    // Blend clears the finger yaw and levels the direction within the call; just the pivot's
    // position takes time.
    EXPECT_FLOAT_EQ(rig->addedLookYaw, 0.0f);
    EXPECT_NEAR(rig->currentForward.y, 0.0f, 1e-5f);
    Step(0.5);
    const Vector3 mid = pivot->localPosition();
    // Being clear of both the start and the home rules out a jump at either end of the blend.
    EXPECT_GT(Vector3::Distance(mid, {4, 1, -2}), 0.5f);
    EXPECT_GT(Vector3::Distance(mid, {0, 5, -6}), 0.5f);
    Step(0.6);
    EXPECT_TRUE(Near(pivot->localPosition(), {0, 5, -6}, 1e-3f));
    // The collision keeps its own copy of the camera's place, which has to end at the same home or
    // a later pull-in would work from a stale position.
    EXPECT_TRUE(Near(rig->cameraCollision->localPosition, {0, 5, -6}, 1e-3f));

    pivot->set_localPosition({4, 1, -2});
    rig->Blend(1.0f);
    Step(0.3);
    rig->set_enabled(false);
    const Vector3 stopped = pivot->localPosition();
    // The blend had 0.7 s left when the rig was disabled, so this second would have finished it
    // had it kept running.
    Step(1.0);
    EXPECT_TRUE(Near(pivot->localPosition(), stopped, 1e-6f));

    rig->set_enabled(true);
    // A zero duration has to place the pivot at once, with no frame run and no division by the
    // duration showing up as a bad position.
    rig->Blend(0.0f);
    EXPECT_TRUE(Near(pivot->localPosition(), {0, 5, -6}, 1e-5f));
}

TEST_F(ChaseCameraTest, CameraPositionSettersAndPitchTween) {
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    Transform* pivot = rig->cameraPivotTransform.get();
    // The arguments are side, height and distance; distance is stored as negative z. The call also
    // turns the pivot to face the rig's origin.
    rig->SetCameraPosition(1, 4, 8);
    EXPECT_TRUE(Near(pivot->localPosition(), {1, 4, -8}, 1e-5f));
    EXPECT_TRUE(Near(pivot->localRotation() * Vector3::forward(), Vector3(-1, -4, 8).normalized(), 1e-5f));
    const Quaternion turned = pivot->localRotation();
    rig->SetDistance(10);
    rig->SetSide(-2);
    rig->SetHeight(6);
    EXPECT_TRUE(Near(pivot->localPosition(), {-2, 6, -10}, 1e-5f));
    // The three single-value setters move the pivot but leave its rotation alone, so it keeps the
    // aim of the last SetCameraPosition.
    EXPECT_TRUE(pivot->localRotation() == turned);

    rig->addedLookPitch = 5;
    rig->addedLookYaw = 5;
    rig->speedLookPitch = 5;
    rig->cameraCollision->isOverlap = 2;
    rig->cameraCollision->triggerExit = true;
    // The order here is distance, side, height, unlike SetCameraPosition: (7, 0, 3) puts the pivot
    // at (0, 3, -7).
    rig->ResetState(7, 0, 3);
    EXPECT_EQ(rig->addedLookPitch + rig->addedLookYaw + rig->speedLookPitch, 0.0f);
    EXPECT_EQ(rig->cameraCollision->isOverlap, 0);
    EXPECT_FALSE(rig->cameraCollision->triggerExit);
    EXPECT_TRUE(Near(pivot->localPosition(), {0, 3, -7}, 1e-5f));

    rig->TweenPitch(40);
    // Halfway through the two second tween, the limit lies between its starting value of 15 and
    // the goal of 40.
    Step(1.0);
    EXPECT_GT(rig->maxTargetSpeedLookPitch, 15.0f);
    EXPECT_LT(rig->maxTargetSpeedLookPitch, 40.0f);
    Step(1.1);
    EXPECT_FLOAT_EQ(rig->maxTargetSpeedLookPitch, 40.0f);
    rig->TweenPitch(0);
    Step(0.5);
    rig->SetMaxTargetLookPitch(9);  // kills the running tween
    // Long enough for the tween towards 0 to have finished, so a surviving one would have
    // overwritten the 9.
    Step(2.0);
    EXPECT_FLOAT_EQ(rig->maxTargetSpeedLookPitch, 9.0f);
}

// A wall whose face is between the car and the camera, with the camera's place inside it.
class PullInTest : public CameraWorld {
protected:
    GameObject* MakeWall(float faceX) {
        GameObject* wall = GameObject::Create("Wall");
        // The box is 4 deep, so its centre sits 2 behind the face. For faceX -4.5 it spans x from
        // -8.5 to -4.5 and encloses the pivot at x -6.
        wall->transform()->set_position({faceX - 2.0f, 0, 0});
        wall->AddComponent<BoxCollider>()->size = {4, 40, 40};
        return wall;
    }
};

TEST_F(PullInTest, AWallBetweenCarAndCameraPullsTheCameraInAndReleasesItWhenGone) {
    MakeProfile(game::GameMode::Track);
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);  // pivot at (-6, 5, 0): behind a car facing +X
    Transform* pivot = rig->cameraPivotTransform.get();
    // The expected hit point below is worked out from this place, so the test stops if the
    // geometry differs.
    ASSERT_TRUE(Near(pivot->position(), {-6, 5, 0}, 1e-4f));
    Frames(2);
    EXPECT_EQ(rig->cameraCollision->isOverlap, 0);

    GameObject* wall = MakeWall(-4.5f);
    Frames(3);
    EXPECT_EQ(rig->cameraCollision->isOverlap, 1);
    // On the ray from the car to the camera's place, `offset` short of the wall's face.
    const Vector3 d = Vector3(-6, 5, 0).normalized();
    // The ray from the car meets the face where x is -4.5, at 4.5 / 6 = 0.75 of its length: 5.86
    // of 7.81, the point (-4.5, 3.75, 0).
    const Vector3 hit = d * (4.5f / 6.0f * Vector3(-6, 5, 0).magnitude());
    EXPECT_TRUE(Near(pivot->position(), hit - d * rig->cameraCollision->offset, 1e-3f));
    // It stays pulled in while the wall is there.
    Step(0.5);
    EXPECT_TRUE(Near(pivot->position(), hit - d * rig->cameraCollision->offset, 1e-3f));

    wall->SetActive(false);
    Frames(2);
    EXPECT_EQ(rig->cameraCollision->isOverlap, 0);
    // The exit mark has been used up by the rig; on a collision component without a rig it stays
    // set, as the last test shows.
    EXPECT_FALSE(rig->cameraCollision->triggerExit);
    EXPECT_TRUE(Near(pivot->localPosition(), {0, 5, -6}, 1e-4f));
}

TEST_F(PullInTest, NoPullInWhenCollisionIsOffAndTheCarNeverCountsAsAWall) {
    MakeProfile(game::GameMode::Track);
    Rigidbody* car = MakeCar();
    DriveCameraController* rig = MakeRig(car);
    rig->collisionEnabled = false;
    MakeWall(-4.5f);
    Frames(3);
    // The overlap is still counted with the option off; the flag just keeps the rig from moving
    // the pivot.
    EXPECT_EQ(rig->cameraCollision->isOverlap, 1);
    EXPECT_TRUE(Near(rig->cameraPivotTransform->localPosition(), {0, 5, -6}, 1e-4f));

    // A pivot pulled right onto its own car: the car's colliders are not walls.
    Rigidbody* car2 = MakeCar({100, 0, 0});
    DriveCameraController* rig2 = MakeRig(car2);
    // The car's box reaches 0.6 up and 2.15 back from its centre, so a pivot 0.2 up and 0.5 behind
    // lies inside it.
    rig2->SetCameraPosition(0, 0.2f, 0.5f);
    Frames(3);
    EXPECT_EQ(rig2->cameraCollision->isOverlap, 0);
}

TEST_F(PullInTest, ExitAfterAResetNeverDrivesTheCountNegative) {
    GameObject* go = GameObject::Create("Pivot");
    auto* cc = go->AddComponent<game::CameraCollision>();
    GameObject* wallGo = GameObject::Create("Wall");
    auto* wall = wallGo->AddComponent<BoxCollider>();
    // The handlers are called directly, with no rig or physics step, to force an order that occurs
    // when a reset falls between entering and leaving a wall.
    cc->OnTriggerEnter(wall);
    cc->ResetState();
    cc->OnTriggerExit(wall);
    EXPECT_EQ(cc->isOverlap, 0);
    EXPECT_TRUE(cc->triggerExit);
    cc->OnTriggerEnter(wall);
    // Had the exit taken the count to -1, this entry would bring it to 0 and the wall would go
    // unnoticed.
    EXPECT_EQ(cc->isOverlap, 1);
}

}  // namespace
