// The driver figure in the real cars: seated inside every car of the catalogue with its hands on the rim, the
// steering wheel and the head following the car, the same lean at any frame rate, and the hands on the rim over
// a drive of the first Track level.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/physics/collider.h"
#include "engine/render/renderer.h"
#include "engine/time/time.h"
#include "game/driver/driver_figure.h"
#include "session/session_fixture.h"
#include "vehicle/car_cockpit.h"
#include "vehicle/car_world.h"

namespace {

using namespace engine;
using game::DriverFigure;

DriverFigure* Figure(CarController* car) { return car ? car->GetComponentInChildren<DriverFigure>() : nullptr; }

// How far the hands are from the rim's centre line (metres, the worse hand), and whether each is on its own side.
struct Grip {
    float offRim = 0;
    bool sidesKept = true;
};
Grip MeasureGrip(const DriverFigure& f) {
    Grip g;
    const Transform* wheel = f.steeringWheel.get();
    for (const Transform* hand : {f.handL.get(), f.handR.get()}) {
        const Vector3 p = wheel->InverseTransformPoint(hand->position());
        const float across = std::sqrt(p.x * p.x + p.y * p.y) - f.wheelRadius;
        g.offRim = std::max(g.offRim, std::sqrt(across * across + p.z * p.z));
    }
    // Left hand left of the right one, across the car.
    const Transform* car = f.car->transform();
    g.sidesKept = car->InverseTransformPoint(f.handL->position()).x < car->InverseTransformPoint(f.handR->position()).x;
    return g;
}

class DriverInCar : public vehicle_testing::CarWorld {
protected:
    void SetUp() override {
        CarWorld::SetUp();
        vehicles().onCarBuilt = [](CarController& car) { game::SeatDriver(car); };
    }
};

// Every car: hands on the rim (within 1 mm), head under the roof of a closed cabin, the whole figure within the
// car's width and over its underside, and nothing of it that collides.
TEST_F(DriverInCar, EveryCarSeatsItsDriverInsideWithHandsOnTheRim) {
    AddGround();
    for (int i = 0; i < vehicles().templateCount(); ++i) {
        const CarTemplate& t = *vehicles().GetTemplate(i);
        SCOPED_TRACE(t.name);
        CarController* car = vehicles().Spawn(i, {static_cast<float>(i) * 12.0f, 0.4f, 0}, Quaternion::Euler(0, 30, 0),
                                              false, false, false);
        ASSERT_NE(car, nullptr);
        Frames(1);
        DriverFigure* f = Figure(car);
        ASSERT_NE(f, nullptr);
        const Grip g = MeasureGrip(*f);
        EXPECT_LE(g.offRim, 1e-3f);
        EXPECT_TRUE(g.sidesKept);
        EXPECT_TRUE(f->gameObject()->GetComponentsInChildren<Collider>(true).empty());

        const CockpitLayout c = CarCockpit(t);
        Transform* root = car->transform();
        const float bottom = t.body.center.y - t.body.size.y * 0.5f;
        const float roof = t.cabin.center.y + t.cabin.size.y * 0.5f;
        const float halfWidth = std::max(t.body.size.x, t.cabin.size.x) * 0.5f;
        float top = -1e9f, lowest = 1e9f, widest = 0;
        for (MeshRenderer* r : f->gameObject()->GetComponentsInChildren<MeshRenderer>()) {
            const Mesh& m = *r->GetComponent<MeshFilter>()->sharedMesh;
            for (const Vector3& v : m.vertices) {
                const Vector3 p = root->InverseTransformPoint(r->transform()->TransformPoint(v));
                top = std::max(top, p.y);
                lowest = std::min(lowest, p.y);
                widest = std::max(widest, std::abs(p.x));
            }
        }
        EXPECT_LE(widest, halfWidth);
        EXPECT_GE(lowest, bottom);
        if (!c.open) {
            EXPECT_LT(top, roof);
            // The head shows through the side windows (their lower edge is 40 % under the cabin's middle).
            EXPECT_GT(c.head.y, t.cabin.center.y - t.cabin.size.y * 0.2f);
        } else {
            EXPECT_GT(top, BodyTopAt(t, t.cabin.center.z)) << "the helmet shows over the tub";
        }
    }
}

// Full lock to the right turns the top of the steering wheel to the right and leans the head to the left (out of
// the turn); to the left, the other way round. The hands stay on the rim.
TEST_F(DriverInCar, WheelTurnsWithTheSteeringAndTheHeadLeansOutOfTheTurn) {
    AddGround();
    CarController* car = SpawnSedan();
    Settle(car);
    DriverFigure* f = Figure(car);
    ASSERT_NE(f, nullptr);
    EXPECT_NEAR(f->wheelTurn(), 0, 0.5f);
    EXPECT_NEAR(f->headLean(), 0, 0.5f);
    for (float steer : {1.0f, -1.0f}) {
        SCOPED_TRACE(steer);
        Drive(car, {0.5f, 0, steer, 0}, 3.0f);
        const Vector3 right = car->transform()->right();
        EXPECT_NEAR(f->wheelTurn(), steer * DriverFigure::kWheelTurn, 1.0f);
        EXPECT_GT(Vector3::Dot(f->steeringWheel->up(), right) * steer, 0.5f) << "the wheel's top turns with the car";
        EXPECT_GT(f->headLean() * steer, 3.0f);
        EXPECT_LE(std::abs(f->headLean()), f->maxLean);
        EXPECT_LT(Vector3::Dot(f->neck->up(), right) * steer, -0.03f) << "the head leans out of the turn";
        EXPECT_LE(MeasureGrip(*f).offRim, 1e-3f);
    }
}

// The same drive at 20 and at 144 frames a second gives the same lean: it is measured and smoothed on the fixed
// physics steps of the game clock.
TEST_F(DriverInCar, HeadLeanIsTheSameAtAnyFrameRate) {
    auto leanAfterTurn = [&](double frameSeconds) {
        AddGround();
        CarController* car = SpawnSedan();
        for (double t = 0; t < 1.5; t += frameSeconds) engine().StepFrames(1, frameSeconds);
        for (double t = 0; t < 2.5; t += frameSeconds) {
            car->SetInputs({0.6f, 0, 0.7f, 0});
            engine().StepFrames(1, frameSeconds);
        }
        return Figure(car)->headLean();
    };
    const float at20 = leanAfterTurn(1.0 / 20.0);
    engine_.reset();
    engine_ = std::make_unique<Engine>();
    SetUp();
    const float at144 = leanAfterTurn(1.0 / 144.0);
    EXPECT_GT(at20, 2.0f);
    EXPECT_NEAR(at20, at144, 0.1f * at20);
}

// A drive of Track 1 by the autopilot, measured every frame until the wheel has turned well both ways: both hands
// stay on the rim all along.
class DriverOnTrack : public session_test::SessionFixture {};

TEST_F(DriverOnTrack, BothHandsStayOnTheRimOverADriveOfTrack1) {
    LoadLevel(game::GameMode::Track, 0);
    ASSERT_NE(gm(), nullptr) << build().error;
    float worst = 0, mostLeft = 0, mostRight = 0;
    int measured = 0;
    bool sidesKept = true;
    const bool both = RunUntil(
        [&] {
            DriverFigure* f = Figure(car());
            if (!f || !car()->canControl()) return false;
            const Grip g = MeasureGrip(*f);
            worst = std::max(worst, g.offRim);
            sidesKept = sidesKept && g.sidesKept;
            mostLeft = std::min(mostLeft, f->wheelTurn());
            mostRight = std::max(mostRight, f->wheelTurn());
            ++measured;
            return mostLeft < -30 && mostRight > 30 && measured > 600;
        },
        90.0);
    EXPECT_TRUE(both) << "the wheel turned from " << mostLeft << " to " << mostRight << " degrees in " << measured
                      << " frames";
    EXPECT_GT(measured, 600);
    std::printf("[ measured ] %d frames, wheel %.0f..%.0f degrees, hands at most %.5f m off the rim\n", measured,
                mostLeft, mostRight, worst);
    EXPECT_LE(worst, 1e-3f);
    EXPECT_TRUE(sidesKept);
}

}  // namespace
