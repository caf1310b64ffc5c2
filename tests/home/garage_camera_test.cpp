// The garage orbit rig on a hand-driven engine: short-way transitions, the pitch band, swipes.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/time/time.h"
#include "game/garage/garage_camera_controller.h"
#include "support/test_engine.h"

namespace {

using game::GarageCameraController;

// Checks how the garage camera controller turns, keeps its pitch within bounds and reacts to
// touch, with no scene loaded. The constructor builds the smallest rig the controller needs: a
// pivot that carries it, a holder under the pivot as the moved transform, and a separate car
// object. It then runs one frame, so each test starts on a rig that has already been through the
// engine loop. Tests set a pose, let time pass and read the pose back.
class GarageCamera : public testing_support::EngineTest {
protected:
    GarageCamera() {
        engine::GameObject* pivot = engine::GameObject::Create("Pivot");
        engine::GameObject* holder = engine::GameObject::Create("Holder");
        holder->transform()->SetParent(pivot->transform(), false);
        cam = pivot->AddComponent<GarageCameraController>();
        cam->cameraPivotTransform = holder->transform();
        car = engine::GameObject::Create("Car");
        cam->carPos = car->transform();
        Frames(1);
    }
    GarageCameraController* cam = nullptr;
    engine::GameObject* car = nullptr;
};

TEST_F(GarageCamera, TimedPosesGoTheShortWayAndEndExactly) {
    cam->SetTransform({1.32f, -0.28f, -4.25f}, 22, -43, 0);
    EXPECT_FLOAT_EQ(cam->GetCameraPitchYawRotation().y, -43);
    EXPECT_NEAR((cam->GetCameraLocalPos() - engine::Vector3(1.32f, -0.28f, -4.25f)).magnitude(), 0, 1e-5f);
    // From -43 to 235 is 278 degrees, more than half a turn, so a full turn comes off: 278 - 360 =
    // -82.
    EXPECT_FLOAT_EQ(GarageCameraController::ShortWay(-43, 235), -82);
    cam->SetRotation(20, 235, 1);
    // The start is rewritten within 180 degrees of the target (-43 as 317), then turned by -82.
    EXPECT_FLOAT_EQ(cam->GetCameraPitchYawRotation().y, 317);
    float lowest = 1e9f, highest = -1e9f;
    // Both ways round end at the same angle, so the end value alone cannot tell them apart. The
    // extremes over the frames can: the short way stays between 235 and 317.
    for (int i = 0; i < 70; ++i) {
        Frames(1);
        lowest = std::min(lowest, cam->GetCameraPitchYawRotation().y);
        highest = std::max(highest, cam->GetCameraPitchYawRotation().y);
    }
    EXPECT_NEAR(cam->GetCameraPitchYawRotation().y, 235, 1e-3f);
    EXPECT_GE(lowest, 234.99f) << "turned the long way";
    EXPECT_LE(highest, 317.01f) << "turned the long way";
    // A zero duration sets at once and gives no tween.
    EXPECT_FALSE(cam->SetRotation(50, 10, 0).IsActive());
    EXPECT_FLOAT_EQ(cam->GetCameraPitchYawRotation().x, 50);
    cam->SetTransform({-0.45f, -0.4f, -4.9f}, 20, 235, 0.5f);
    Step(0.6);
    EXPECT_NEAR((cam->GetCameraLocalPos() - engine::Vector3(-0.45f, -0.4f, -4.9f)).magnitude(), 0, 1e-4f);
    // The yaw may be stored a full turn away from 235, and fmod keeps the sign of its operand.
    // Adding 720 first makes -125, for example, 595 and then 235.
    EXPECT_NEAR(std::fmod(cam->GetCameraPitchYawRotation().y + 720, 360), 235, 1e-3f);
}

TEST_F(GarageCamera, PitchReturnsIntoItsBandAndStopsOnTheBound) {
    for (float start : {10.0f, 75.0f}) {
        SCOPED_TRACE(start);
        cam->SetRotation(start, 0, 0);
        cam->currentPitchSpeed = 0;
        Step(1.0);
        const float bound = start < 20 ? 20.0f : 70.0f;
        EXPECT_FLOAT_EQ(cam->GetCameraPitchYawRotation().x, bound);
        EXPECT_NEAR(cam->currentPitchSpeed, 0, 1e-3f);
    }
    // The same return at 20 and at 144 frames a second.
    for (double fps : {20.0, 144.0}) {
        cam->SetRotation(10, 0, 0);
        cam->currentPitchSpeed = 0;
        // Calling the controller directly lets the test choose the time step: 2 steps of 0.05 s,
        // or 14 steps of 1/144 s, both about a tenth of a second.
        for (int i = 0; i < static_cast<int>(fps * 0.1); ++i) cam->Step(static_cast<float>(1.0 / fps));
        // The expected pitch is 20 - 10 * 0.135 * 3, about 15.9, so the return is still under way;
        // the tolerance of 1.2 absorbs the different step sizes.
        EXPECT_NEAR(cam->GetCameraPitchYawRotation().x, 20 - 10 * std::exp(-2.0) * 3.0, 1.2) << fps;
    }
}

TEST_F(GarageCamera, ASwipeOutsideTheInterfaceSpinsTheCar) {
    const engine::Quaternion before = car->transform()->rotation();
    engine().input().QueueTouch(1, engine::TouchPhase::Began, {300, 300});
    Frames(1);
    engine().input().QueueTouch(1, engine::TouchPhase::Moved, {400, 300});
    Frames(1);
    engine().input().QueueTouch(1, engine::TouchPhase::Ended, {400, 300});
    Frames(1);
    const float turned = engine::Quaternion::Angle(before, car->transform()->rotation());
    EXPECT_GT(turned, 5.0f);
    EXPECT_FALSE(cam->isDragging);
    EXPECT_TRUE(cam->firstTouchValid);
}

}  // namespace
