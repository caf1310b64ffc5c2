// Driving the shipped cars on a real physics world: spawn, acceleration, braking to a clean standstill,
// cornering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "car_world.h"
#include "engine/math/mathf.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "vehicle/car_dashboard.h"

namespace {

using namespace engine;
using vehicle_testing::CarWorld;

using CarDrive = CarWorld;

TEST_F(CarDrive, SpawnBuildsThePlayerCarAndItSettlesOnItsWheels) {
    AddGround();
    int heard = 0;
    vehicles().onPlayerCarSpawned.push_back([&](CarController&) { ++heard; });
    CarController* car = SpawnSedan({0, 0.5f, 0}, Quaternion::Euler(0, 90, 0));
    ASSERT_NE(car, nullptr);
    EXPECT_EQ(vehicles().activePlayerCar(), car);
    EXPECT_EQ(heard, 1);
    ASSERT_NE(vehicles().playerDashboard(), nullptr);

    GameObject* root = car->gameObject();
    EXPECT_EQ(root->name(), "Sedan");
    EXPECT_TRUE(root->CompareTag("Player"));
    ASSERT_NE(root->GetComponent<Rigidbody>(), nullptr);
    EXPECT_FLOAT_EQ(root->GetComponent<Rigidbody>()->mass, 1250.0f);
    ASSERT_NE(root->transform()->Find("Cabin"), nullptr);
    EXPECT_TRUE(root->transform()->Find("Cabin")->gameObject()->CompareTag("Vehicle"));
    EXPECT_EQ(root->GetComponentsInChildren<CarWheel>().size(), 4u);
    // The look the garage repaints and re-wheels: body colours on the body material, and each wheel mount with
    // the rim (brake disc below it) first and the tyre second.
    const auto bodyMaterial = root->GetComponent<MeshRenderer>()->sharedMaterial();
    ASSERT_NE(bodyMaterial, nullptr);
    EXPECT_EQ(bodyMaterial->GetColor("_MainColor"), bodyMaterial->color());
    EXPECT_EQ(bodyMaterial->GetColor("_DecalColor"), Color(1, 1, 1, 1));
    // One material per body sub-mesh; the paint (slot 0) is the only one the garage recolours.
    const MeshRenderer* bodyRenderer = root->GetComponent<MeshRenderer>();
    EXPECT_EQ(static_cast<int>(bodyRenderer->sharedMaterials.size()),
              root->GetComponent<MeshFilter>()->sharedMesh->subMeshCount());
    for (size_t slot = 1; slot < bodyRenderer->sharedMaterials.size(); ++slot)
        EXPECT_NE(bodyRenderer->sharedMaterials[slot], bodyMaterial) << slot;
    for (int i = 0; i < 4; ++i) {
        Transform* mount = car->wheels[static_cast<size_t>(i)]->transform();
        ASSERT_EQ(mount->childCount(), 2) << i;
        Transform* rim = mount->GetChild(0);
        EXPECT_EQ(rim->gameObject()->name(), "Rim");
        EXPECT_NE(rim->gameObject()->GetComponent<MeshRenderer>(), nullptr);
        ASSERT_EQ(rim->childCount(), 1);
        EXPECT_NE(rim->GetChild(0)->gameObject()->GetComponent<MeshRenderer>(), nullptr) << "brake disc";
        EXPECT_EQ(mount->GetChild(1)->gameObject()->name(), "Tyre");
        EXPECT_NE(mount->GetChild(1)->gameObject()->GetComponent<MeshRenderer>(), nullptr);
    }
    EXPECT_LT(car->wheels[0]->transform()->localPosition().x, 0) << "front left first";
    EXPECT_GT(car->wheels[0]->transform()->localPosition().z, car->wheels[2]->transform()->localPosition().z);
    ASSERT_EQ(car->deformableMeshes.size(), 1u);
    EXPECT_GE(car->deformableMeshes[0]->mesh()->vertices.size(), 300u);
    EXPECT_TRUE(car->canControl());
    EXPECT_TRUE(car->engineRunning());

    Settle(car, 2.0f);
    EXPECT_EQ(car->groundedWheelCount(), 4);
    // Resting on the springs: the wheels carry the weight and the body floats above the road.
    float load = 0;
    for (auto& w : car->wheels) load += w->load;
    EXPECT_NEAR(load, 1250 * 9.81f, 1250 * 9.81f * 0.05f);
    const float y = root->transform()->position().y;
    EXPECT_GT(y, -0.2f);
    EXPECT_LT(y, 0.05f);
    EXPECT_LT(car->speedKmh(), 0.1f);
    EXPECT_NEAR(root->transform()->eulerAngles().y, 90.0f, 0.5f);

    // A second player spawn takes over; a destroyed car reads as none.
    CarController* second = vehicles().Spawn(1, {10, 0.5f, 0}, Quaternion::identity());
    EXPECT_EQ(vehicles().activePlayerCar(), second);
    Destroy(second->gameObject());
    Frames(1);
    EXPECT_EQ(vehicles().activePlayerCar(), nullptr);
    EXPECT_EQ(vehicles().Spawn(99, {}, Quaternion::identity()), nullptr);
}

// Every car reaches 100 km/h in a straight line, and the garage's power bar follows what the player feels: a car
// that is clearly quicker to 100 (by a tenth) never shows a shorter bar.
TEST_F(CarDrive, EveryCarAcceleratesPast100OnFlatGroundAndStaysStraight) {
    AddGround();
    std::vector<std::pair<float, const engine::CarTemplate*>> times;
    for (int index = 0; index < vehicles().templateCount(); ++index) {
        CarController* car = vehicles().Spawn(index, {index * 20.0f, 0.5f, 0}, Quaternion::identity());
        Settle(car);
        const float t100 = Drive(car, {1, 0, 0, 0}, 20, [&] { return car->speedKmh() >= 100; });
        EXPECT_GE(car->speedKmh(), 100.0f) << car->params.name;
        EXPECT_LT(t100, 15.0f) << car->params.name;
        const Vector3 p = car->transform()->position();
        EXPECT_NEAR(p.x, index * 20.0f, 1.0f) << car->params.name << " drifted sideways";
        EXPECT_GT(car->transform()->up().y, 0.98f) << car->params.name;
        EXPECT_EQ(car->groundedWheelCount(), 4) << car->params.name;
        std::printf("[ measured ] %s: 0-100 km/h in %.2f s, gear %d\n", car->params.name.c_str(), t100, car->gear());
        times.emplace_back(t100, vehicles().GetTemplate(index));
        Destroy(car->gameObject());
        Frames(1);
    }
    for (const auto& [ta, a] : times) {
        for (const auto& [tb, b] : times) {
            if (ta < tb * 0.9f) {
                EXPECT_GE(a->garage.power, b->garage.power)
                    << a->name << " (" << ta << " s) is quicker to 100 than " << b->name << " (" << tb << " s)";
            }
        }
    }
}

TEST_F(CarDrive, TopSpeedIsHeldByTheLimiter) {
    AddGround();
    CarController* car = SpawnSedan();
    Settle(car);
    float top = 0;
    Drive(car, {1, 0, 0, 0}, 45, [&] {
        top = std::max(top, car->speedKmh());
        return false;
    });
    std::printf("[ measured ] Sedan: top speed %.1f km/h (template %.0f), gear %d\n", top, car->params.topSpeedKmh,
                car->gear());
    EXPECT_GT(top, car->params.topSpeedKmh * 0.9f);
    EXPECT_LE(top, car->params.topSpeedKmh + 1.0f);
}

TEST_F(CarDrive, BrakesToRestWithoutCreepingOrShaking) {
    AddGround();
    CarController* car = SpawnSedan();
    Settle(car);
    Drive(car, {1, 0, 0, 0}, 15, [&] { return car->speedKmh() >= 80; });
    ASSERT_GE(car->speedKmh(), 80.0f);
    const Vector3 brakeStart = car->transform()->position();
    const float stopTime = Drive(car, {0, 1, 0, 0}, 10, [&] { return car->speedKmh() < 0.5f; });
    const float stopDistance = (car->transform()->position() - brakeStart).magnitude();
    std::printf("[ measured ] Sedan: 80-0 km/h in %.2f s over %.1f m\n", stopTime, stopDistance);
    EXPECT_LT(stopTime, 5.0f);
    EXPECT_NEAR(car->transform()->position().x, brakeStart.x, 0.5f) << "straight line braking";

    // Pedals released (and, second, the Stop handbrake): the car must neither creep nor shake.
    for (int variant = 0; variant < 2; ++variant) {
        if (variant == 1) car->Stop();
        Drive(car, variant == 0 ? CarInputs{} : car->inputs(), 0.5f);
        const Vector3 start = car->transform()->position();
        float maxMove = 0, maxSpeed = 0, minY = 1e9f, maxY = -1e9f;
        for (int i = 0; i < 120; ++i) {
            Frames(1);
            const Vector3 p = car->transform()->position();
            maxMove = std::max(maxMove, (p - start).magnitude());
            maxSpeed = std::max(maxSpeed, car->body()->velocity().magnitude());
            minY = std::min(minY, p.y);
            maxY = std::max(maxY, p.y);
        }
        std::printf("[ measured ] at rest (variant %d): moved %.4f m in 2 s, max speed %.4f m/s, bounce %.4f m\n",
                    variant, maxMove, maxSpeed, maxY - minY);
        EXPECT_LT(maxMove, 0.01f) << variant;
        EXPECT_LT(maxSpeed, 0.02f) << variant;
        EXPECT_LT(maxY - minY, 0.005f) << variant;
        EXPECT_EQ(car->gear(), 1) << "braking to a stop does not select reverse";
    }
}

// A car nobody drives falls asleep once it has stood still for a little over two seconds and then keeps its pose
// to the bit however long it waits (the pose it is handed to the driver in must not depend on how long the level's
// intro took); the gas wakes it and it drives off. A car whose driver holds the wheel turned stays awake.
TEST_F(CarDrive, AParkedCarSleepsWithoutMovingAndTheGasWakesIt) {
    AddGround();
    CarController* car = SpawnSedan();
    Settle(car);
    EXPECT_FALSE(car->body()->IsSleeping()) << "not before it has stood still for a while";
    Drive(car, {}, 3.0f);
    ASSERT_TRUE(car->body()->IsSleeping());
    const Vector3 p = car->position();
    const Quaternion q = car->rotation();
    Drive(car, {}, 3.0f);
    EXPECT_TRUE(car->body()->IsSleeping());
    EXPECT_EQ(car->position(), p);
    EXPECT_EQ(car->rotation(), q);
    EXPECT_EQ(car->groundedWheelCount(), 4) << "asleep on its wheels";

    Drive(car, {1, 0, 0, 0}, 1.0f);
    EXPECT_FALSE(car->body()->IsSleeping());
    EXPECT_GT(car->speedKmh(), 10.0f);

    Drive(car, {0, 1, 0, 0}, 6.0f, [&] { return car->speedKmh() < 0.1f; });
    Drive(car, {0, 0, 0.5f, 0}, 4.0f);
    EXPECT_FALSE(car->body()->IsSleeping()) << "a hand on the wheel keeps it awake";
}

TEST_F(CarDrive, SteersIntoACircleAndStaysUpright) {
    AddGround();
    CarController* car = SpawnSedan();
    Settle(car);
    Drive(car, {1, 0, 0, 0}, 10, [&] { return car->speedKmh() >= 50; });
    const float startYaw = car->transform()->eulerAngles().y;
    float turned = 0, lastYaw = startYaw, minUp = 1;
    Drive(car, {0.4f, 0, 1, 0}, 3, [&] {
        const float yaw = car->transform()->eulerAngles().y;
        turned += Mathf::DeltaAngle(lastYaw, yaw);
        lastYaw = yaw;
        minUp = std::min(minUp, car->transform()->up().y);
        return false;
    });
    std::printf("[ measured ] Sedan: turned %.0f degrees in 3 s at %.0f km/h, min up.y %.3f\n", turned,
                car->speedKmh(), minUp);
    EXPECT_GT(turned, 90.0f) << "steering right turns towards +X (clockwise from above)";
    EXPECT_GT(car->speedKmh(), 45.0f) << "full lock turns the car instead of scrubbing it to a crawl";
    // At speed the lock is held within what the tyres can hold, below the template's speed-sensitive lock.
    EXPECT_LT(car->steerLimit(), drivetrain::SteerLimit(car->params.steering, car->speedKmh()));
    EXPECT_LE(std::abs(car->steerAngle()), car->steerLimit() + 1e-3f);
    EXPECT_GT(minUp, 0.9f);
    EXPECT_GE(car->groundedWheelCount(), 3);

    // Steering left turns the other way.
    float back = 0;
    lastYaw = car->transform()->eulerAngles().y;
    Drive(car, {0.4f, 0, -1, 0}, 3, [&] {
        const float yaw = car->transform()->eulerAngles().y;
        back += Mathf::DeltaAngle(lastYaw, yaw);
        lastYaw = yaw;
        return false;
    });
    EXPECT_LT(back, -90.0f);
}

TEST_F(CarDrive, IgnoresInputsWithoutControlAndStopHoldsTheCar) {
    AddGround();
    CarController* car = SpawnSedan();
    Settle(car);
    car->SetCanControl(false);
    Drive(car, {1, 0, 0, 0}, 2);
    EXPECT_LT(car->speedKmh(), 0.5f);
    car->SetCanControl(true);
    Drive(car, {1, 0, 0, 0}, 3);
    EXPECT_GT(car->speedKmh(), 20.0f);
    // Taking control away releases the pedals: the car coasts.
    car->SetCanControl(false);
    EXPECT_EQ(car->inputs().throttle, 0.0f);
    car->Stop();
    EXPECT_EQ(car->inputs().handbrake, 1.0f);
    Drive(car, {1, 0, 0, 0}, 6);
    EXPECT_LT(car->speedKmh(), 0.5f);
    // Engine off: throttle does nothing.
    car->SetCanControl(true);
    car->SetEngineRunning(false);
    Drive(car, {1, 0, 0, 0}, 2);
    EXPECT_LT(car->speedKmh(), 0.5f);
}

}  // namespace
