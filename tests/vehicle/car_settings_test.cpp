// What the game sets on the car simulation and sees of it: the dashboard and its touch controls, the settings
// that reach the player car (control scheme, handling preset, collision particles, automatic reset, damage
// settings), the handling presets on the road, showroom cars and copies of template objects.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "car_world.h"
#include "engine/input/input.h"
#include "engine/math/mathf.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "vehicle/car_dashboard.h"
#include "vehicle/vehicle_rules.h"

namespace {

using namespace engine;
using vehicle_testing::CarWorld;

struct WheelLossRules : VehicleRules {
    int detached = 0;
    int hits = 0;
    void OnWheelDetached(CarController&, CarWheel&) override { ++detached; }
    void OnDamagingCollision(CarController&, const Collision&, float) override { ++hits; }
};

GameObject* Block(const Vector3& at, const Vector3& velocity, float mass) {
    GameObject* go = GameObject::Create("Block");
    go->transform()->set_position(at);
    go->AddComponent<BoxCollider>()->size = {1, 0.6f, 1};
    auto* rb = go->AddComponent<Rigidbody>();
    rb->mass = mass;
    rb->useGravity = false;
    rb->set_velocity(velocity);
    return go;
}

GameObject* Wall(const Vector3& at) {
    GameObject* wall = GameObject::Create("Wall");
    wall->transform()->set_position(at);
    wall->AddComponent<BoxCollider>()->size = {12, 3, 1};
    return wall;
}

class CarSettings : public CarWorld {
protected:
    void SetUp() override {
        CarWorld::SetUp();
        AddGround();
    }
    void Touch(int finger, TouchPhase phase, GameObject* widget) {
        const Vector2 at = RectTransformUtility::ScreenCenter(static_cast<RectTransform*>(widget->transform()));
        engine().input().QueueTouch(finger, phase, at);
    }
};

TEST_F(CarSettings, DashboardGroupsTouchPedalsKeysAndTheSpeedReadout) {
    engine().EmplaceSubsystem<EventSystem>();
    CarController* car = SpawnSedan();
    Settle(car);
    CarDashboard* dash = vehicles().playerDashboard();
    ASSERT_NE(dash, nullptr);
    ASSERT_NE(dash->controls.get(), nullptr);
    CarControls& controls = *dash->controls;

    // The three groups hide and show one by one and together.
    dash->SetGaugesVisible(false);
    EXPECT_FALSE(dash->gauges->activeSelf());
    EXPECT_TRUE(dash->drivingButtons->activeSelf());
    EXPECT_TRUE(dash->topButtons->activeSelf());
    dash->SetVisible(false);
    EXPECT_FALSE(dash->drivingButtons->activeSelf());
    EXPECT_FALSE(dash->topButtons->activeSelf());
    dash->SetVisible(true);
    EXPECT_TRUE(dash->gauges->activeSelf() && dash->drivingButtons->activeSelf() && dash->topButtons->activeSelf());
    Frames(1);

    // Scheme 0: holding the gas button drives the car; the readout shows its speed.
    EXPECT_TRUE(controls.left->gameObject()->activeInHierarchy());
    EXPECT_FALSE(controls.joystickObject->activeInHierarchy());
    Touch(0, TouchPhase::Began, controls.gas->gameObject());
    Frames(1);
    // Held, the gas pedal's face shrinks and lights up; the touch area keeps its size.
    const HeldLook& gasLook = controls.gas->look;
    ASSERT_TRUE(gasLook.face && gasLook.tint);
    EXPECT_LT(gasLook.face->localScale().x, 1.0f);
    EXPECT_EQ(gasLook.tint->color, gasLook.heldColor);
    EXPECT_NE(gasLook.heldColor, gasLook.idleColor);
    EXPECT_EQ(controls.gas->transform()->localScale(), Vector3::one());
    for (int i = 0; i < 120; ++i) {
        Touch(0, TouchPhase::Stationary, controls.gas->gameObject());
        Frames(1);
    }
    EXPECT_FLOAT_EQ(controls.lastInputs().throttle, 1.0f);
    EXPECT_GT(car->speedKmh(), 25.0f);
    EXPECT_EQ(dash->speedText->text, std::to_string(static_cast<int>(std::lround(car->speedKmh()))));
    Touch(0, TouchPhase::Ended, controls.gas->gameObject());
    Frames(1);
    EXPECT_FLOAT_EQ(controls.lastInputs().throttle, 0.0f);
    EXPECT_FLOAT_EQ(gasLook.face->localScale().x, 1.0f);
    EXPECT_EQ(gasLook.tint->color, gasLook.idleColor);

    // Joystick scheme: the buttons make way for the stick.
    ASSERT_TRUE(vehicles().SetControlScheme(3));
    EXPECT_FALSE(vehicles().SetControlScheme(4));
    EXPECT_EQ(vehicles().controlScheme(), ControlScheme::Joystick);
    Frames(1);
    EXPECT_FALSE(controls.left->gameObject()->activeInHierarchy());
    EXPECT_FALSE(controls.gas->gameObject()->activeInHierarchy());
    EXPECT_TRUE(controls.joystickObject->activeInHierarchy());
    EXPECT_FALSE(controls.wheelObject->activeInHierarchy());
    ASSERT_TRUE(vehicles().SetControlScheme(2));
    Frames(1);
    EXPECT_TRUE(controls.wheelObject->activeInHierarchy());
    EXPECT_TRUE(controls.gas->gameObject()->activeInHierarchy());

    // Keys and gamepad work with any scheme: brake on "Vertical" down, handbrake on the gamepad's B.
    engine().input().SetAxis("Vertical", -1);
    engine().input().QueueKey(Key::GamepadB, true);
    Frames(1);
    EXPECT_FLOAT_EQ(controls.lastInputs().brake, 1.0f);
    EXPECT_FLOAT_EQ(controls.lastInputs().handbrake, 1.0f);
    EXPECT_FLOAT_EQ(car->inputs().brake, 1.0f);
    // Without control the same keys reach nothing.
    car->SetCanControl(false);
    Frames(1);
    EXPECT_FLOAT_EQ(car->inputs().brake, 0.0f);
}

TEST_F(CarSettings, SettingsReachThePlayerCarAndEveryLaterSpawn) {
    CarController* car = SpawnSedan();
    Frames(1);
    EXPECT_TRUE(car->collisionParticles());
    EXPECT_TRUE(car->autoReset);

    EXPECT_TRUE(vehicles().SetHandlingPreset(2));
    EXPECT_FALSE(vehicles().SetHandlingPreset(kHandlingPresetCount));
    EXPECT_FALSE(vehicles().SetHandlingPreset(-1));
    vehicles().SetCollisionParticles(false);
    vehicles().SetAutoReset(false);
    vehicles().SetDamageSettings(DeformationMode::Fast, 40);
    vehicles().SetDamageSettings(DeformationMode::Fast, 0);  // refused: keeps 40
    for (CarController* c : {car, vehicles().Spawn(1, {20, 0.3f, 0}, Quaternion::identity())}) {
        EXPECT_EQ(c->handlingPreset(), 2) << c->params.name;
        EXPECT_FALSE(c->collisionParticles()) << c->params.name;
        EXPECT_FALSE(c->autoReset) << c->params.name;
        EXPECT_EQ(c->deformationMode(), DeformationMode::Fast) << c->params.name;
        Frames(1);
        EXPECT_EQ(c->deformableMeshes[0]->deformer().damagePointCount(), 40) << c->params.name;
    }
    EXPECT_EQ(vehicles().handlingPreset(), 2);
    EXPECT_EQ(vehicles().damageMode(), DeformationMode::Fast);
    EXPECT_EQ(vehicles().damageResolution(), 40);
}

TEST_F(CarSettings, CollisionParticlesSparkOnAHitOnlyWhenSwitchedOn) {
    for (const bool on : {true, false}) {
        vehicles().SetCollisionParticles(on);
        CarController* car = vehicles().Spawn(0, {on ? 0.0f : 40.0f, 0.3f, 0}, Quaternion::identity());
        Settle(car);
        Wall({on ? 0.0f : 40.0f, 1.5f, 20});
        Drive(car, {1, 0, 0, 0}, 5, [&] { return car->transform()->position().z > 17.5f; });
        Drive(car, {1, 0, 0, 0}, 0.5f);
        const int bursts = car->sparks->burstCount();
        const int particles = car->sparks->system->particleCount();
        std::printf("[ measured ] particles %s: %d bursts, %d sparks alive\n", on ? "on" : "off", bursts, particles);
        if (on) {
            EXPECT_GT(bursts, 0);
        } else {
            EXPECT_EQ(bursts, 0);
            EXPECT_EQ(particles, 0);
        }
    }
}

// Every scheme's controls, on a 1920 x 1080 screen and on a wider phone: on screen, apart from one another, clear
// of the banner's strip at the bottom centre and of the speedometer, which stands above that strip.
TEST_F(CarSettings, EverySchemesControlsStayClearOfEachOtherTheBannerAndTheSpeedometer) {
    SpawnSedan();
    Frames(1);
    CarDashboard* dash = vehicles().playerDashboard();
    ASSERT_NE(dash, nullptr);
    CarControls& controls = *dash->controls;
    struct Box {
        std::string name;
        float x0, y0, x1, y1;
    };
    // A widget's rectangle in interface units of the dashboard's canvas.
    auto boxOf = [&](GameObject* go) {
        const auto c = static_cast<RectTransform*>(go->transform())->GetWorldCorners();
        const float k = dash->GetComponent<Canvas>()->scaleFactor();
        return Box{go->name(), c[0].x / k, c[0].y / k, c[2].x / k, c[2].y / k};
    };
    auto overlap = [](const Box& a, const Box& b) {
        return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
    };
    for (const Vector2 screen : {Vector2(1920, 1080), Vector2(2340, 1080)}) {
        engine().facts().screenWidth = static_cast<int>(screen.x);
        engine().facts().screenHeight = static_cast<int>(screen.y);
        Canvas::UpdateCanvases();
        for (int scheme = 0; scheme < kControlSchemeCount; ++scheme) {
            SCOPED_TRACE("scheme " + std::to_string(scheme) + " on " + std::to_string(static_cast<int>(screen.x)));
            ASSERT_TRUE(vehicles().SetControlScheme(scheme));
            Frames(1);
            const Vector2 units = dash->GetComponent<Canvas>()->canvasSize();
            const Box banner{"banner strip", (units.x - CarDashboard::kBannerKeepClearWidth) / 2, 0,
                             (units.x + CarDashboard::kBannerKeepClearWidth) / 2,
                             CarDashboard::kBannerKeepClearHeight};
            const Box meter = boxOf(dash->speedReadout.get());
            EXPECT_GE(meter.y0, banner.y1);
            std::vector<Box> shown;
            std::vector<GameObject*> all = {controls.left->gameObject(),  controls.right->gameObject(),
                                            controls.gas->gameObject(),   controls.brake->gameObject(),
                                            controls.handbrake->gameObject(), controls.wheelObject.get(),
                                            controls.joystickObject.get()};
            for (GameObject* go : all)
                if (go->activeInHierarchy()) shown.push_back(boxOf(go));
            ASSERT_GE(shown.size(), scheme == 3 ? 2u : 3u);
            for (size_t i = 0; i < shown.size(); ++i) {
                const Box& a = shown[i];
                EXPECT_TRUE(a.x0 >= 0 && a.y0 >= 0 && a.x1 <= units.x && a.y1 <= units.y) << a.name;
                EXPECT_GE(std::min(a.x1 - a.x0, a.y1 - a.y0), 160.0f) << a.name << " is big enough for a thumb";
                EXPECT_FALSE(overlap(a, banner)) << a.name;
                EXPECT_FALSE(overlap(a, meter)) << a.name;
                for (size_t j = i + 1; j < shown.size(); ++j) EXPECT_FALSE(overlap(a, shown[j])) << a.name << shown[j].name;
            }
        }
    }
}

// The garage's display car: engine off, controller off, heavy drag, and no part can come off.
TEST_F(CarSettings, AShowroomCarStandsStillAndKeepsItsWheels) {
    auto rules = std::make_shared<WheelLossRules>();
    CarController* car = vehicles().Spawn(0, {0, 0.3f, 0}, Quaternion::identity(), false, true, true);
    car->rules = rules;
    Settle(car);
    car->SetShowroomMode();
    car->body()->drag = 1;
    car->body()->angularDrag = 100;
    EXPECT_TRUE(car->showroom());
    EXPECT_FALSE(car->engineRunning());
    EXPECT_FALSE(car->enabled());
    EXPECT_TRUE(car->GetDetachableParts().empty());

    Drive(car, {1, 0, 0, 0}, 1.0f);
    EXPECT_LT(car->speedKmh(), 0.5f) << "a display car does not drive";
    EXPECT_EQ(car->groundedWheelCount(), 4) << "it still stands on its wheels";

    const Vector3 wheelAt = car->wheels[0]->transform()->position();
    GameObject* block = Block({-3.5f, 0.7f, wheelAt.z}, {30, 0, 0}, 2500);
    Drive(car, {}, 1.0f);
    EXPECT_EQ(car->attachedWheelCount(), 4);
    EXPECT_EQ(rules->detached, 0);
    Destroy(block);
    Drive(car, {}, 3.0f);
    EXPECT_LT(car->speedKmh(), 1.0f) << "the drag holds it";
    // The heavy drag freezes the car wherever the blow left it, which may be leaning on two wheels; it must
    // still be the right way up.
    EXPECT_GT(car->transform()->up().y, 0.85f);
}

// The garage and the session copy template objects; a copy is a working car with its own mesh.
TEST_F(CarSettings, CopiesOfATemplateObjectAreIndependentCars) {
    GameObject* original = vehicles().GetTemplateObject(1);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(vehicles().GetTemplateObject(1), original) << "built once";
    EXPECT_EQ(vehicles().GetTemplateObject(vehicles().templateCount()), nullptr);
    GameObject* a = Instantiate(original, Vector3(0, 0.3f, 0), Quaternion::identity());
    GameObject* b = Instantiate(original, Vector3(10, 0.3f, 0), Quaternion::identity());
    CarController* ca = a->GetComponent<CarController>();
    CarController* cb = b->GetComponent<CarController>();
    ASSERT_NE(ca, nullptr);
    ASSERT_NE(cb, nullptr);
    Settle(ca);
    EXPECT_EQ(ca->groundedWheelCount(), 4);
    EXPECT_EQ(cb->groundedWheelCount(), 4);
    EXPECT_EQ(ca->wheels[0]->car.get(), ca) << "the copy's wheels belong to the copy";
    EXPECT_NE(ca->deformableMeshes[0]->mesh(), cb->deformableMeshes[0]->mesh());

    ca->Deform(a->transform()->TransformPoint({0, 0.8f, 2.2f}), -a->transform()->forward(), 5);
    EXPECT_FALSE(ca->IsWhole());
    EXPECT_TRUE(cb->IsWhole());
    Drive(ca, {1, 0, 0, 0}, 2.0f);
    EXPECT_GT(ca->speedKmh(), 20.0f);
    EXPECT_LT(cb->speedKmh(), 0.5f) << "inputs go to one car only";
}

// The presets really change the handling: on the same skid pad the drift set slides its tail out most and the
// grip set least.
TEST_F(CarSettings, HandlingPresetsChangeHowTheTailSlides) {
    float slip[kHandlingPresetCount] = {};
    for (int preset = 0; preset < kHandlingPresetCount; ++preset) {
        CarController* car = vehicles().Spawn(0, {preset * 60.0f, 0.3f, 0}, Quaternion::identity());
        ASSERT_TRUE(car->SetHandlingPreset(preset));
        EXPECT_FALSE(car->SetHandlingPreset(kHandlingPresetCount));
        EXPECT_EQ(car->handlingPreset(), preset);
        Settle(car);
        Drive(car, {1, 0, 0, 0}, 10, [&] { return car->speedKmh() >= 70; });
        float worst = 0;
        Drive(car, {0.8f, 0, 1, 0}, 2.5f, [&] {
            worst = std::max(worst, std::max(car->wheels[2]->slipAngle, car->wheels[3]->slipAngle));
            return false;
        });
        slip[preset] = worst;
        std::printf("[ measured ] preset %s: rear slip angle up to %.1f degrees, up.y %.2f\n",
                    GetHandlingPreset(preset).name, worst, car->transform()->up().y);
        EXPECT_GT(car->transform()->up().y, 0.9f) << GetHandlingPreset(preset).name;
        Destroy(car->gameObject());
        Frames(1);
    }
    EXPECT_GT(slip[1], slip[0]) << "drift slides more than standard";
    EXPECT_LT(slip[2], slip[0]) << "grip slides less than standard";
}

}  // namespace

// A display car is put in showroom mode before its first frame (as the garage does). Its controller never runs,
// yet its wheels must sit where its suspension holds them, also when the suspension moves.
TEST_F(CarSettings, AShowroomCarsWheelsFollowItsSuspension) {
    CarController* car = vehicles().Spawn(0, {0, 0.6f, 0}, Quaternion::identity(), false, true, true);
    car->SetShowroomMode();
    auto expectWheelsOnTheirSuspension = [&](const char* when) {
        for (const auto& w : car->wheels) {
            ASSERT_TRUE(w);
            const Vector3 at = w->transform()->localPosition();
            EXPECT_NEAR(at.y, w->centreLocal().y, 1e-4f) << when << ", wheel " << w->index;
            EXPECT_NEAR(at.z, w->centreLocal().z, 1e-4f) << when << ", wheel " << w->index;
        }
    };
    Settle(car);
    ASSERT_EQ(car->groundedWheelCount(), 4);
    float settled = 0;
    for (const auto& w : car->wheels) settled += w->compression;
    EXPECT_GT(settled / 4, 0.01f) << "the car's weight compresses the springs";
    expectWheelsOnTheirSuspension("standing");

    // Lifted clear of the road the wheels drop towards full droop; landed again they take the weight.
    car->body()->set_position(car->body()->position() + Vector3(0, 1.5f, 0));
    car->body()->set_velocity(Vector3::zero());
    Frames(6);
    ASSERT_EQ(car->groundedWheelCount(), 0);
    float hanging = 0;
    for (const auto& w : car->wheels) hanging += w->compression;
    EXPECT_LT(hanging, settled * 0.8f);
    expectWheelsOnTheirSuspension("in the air");
    Settle(car);
    expectWheelsOnTheirSuspension("landed");
}

// The tyres show from behind: on every car the outer face of each tyre's look stands at least a few centimetres
// past the body's side (or past where it already stood), while the wheel's suspension point stays where the car
// file puts it.
TEST_F(CarSettings, EveryCarsTyresStandPastItsBodysSides) {
    for (int i = 0; i < vehicles().templateCount(); ++i) {
        const CarTemplate& t = *vehicles().GetTemplate(i);
        SCOPED_TRACE(t.name);
        CarController* car = vehicles().Spawn(i, {static_cast<float>(i) * 12.0f, 0.4f, 0}, Quaternion::identity(),
                                              false, false, false);
        ASSERT_NE(car, nullptr);
        Frames(1);
        for (const auto& w : car->wheels) {
            ASSERT_TRUE(w);
            Transform* tyre = w->transform()->Find("Tyre");
            ASSERT_NE(tyre, nullptr);
            const float centre = std::fabs(car->transform()->InverseTransformPoint(tyre->position()).x);
            const float outer = centre + w->params.width * 0.5f;
            EXPECT_GE(outer, t.body.size.x * 0.5f + 0.05f) << w->gameObject()->name();
            EXPECT_NEAR(std::fabs(car->transform()->InverseTransformPoint(w->transform()->position()).x),
                        std::fabs(w->params.position.x), 0.01f)
                << "the mount stays at the car file's point";
        }
    }
}
