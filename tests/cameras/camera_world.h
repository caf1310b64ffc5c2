// Shared fixture of the camera tests: a real engine with its physics world, an optional profile in a memory
// settings store, the chase rig, and a simple "car" (a gravity-free body whose velocity the test sets).
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/app/wall_clock.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/input/input.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/storage/settings_store.h"
#include "game/cameras/camera_rig.h"
#include "game/cameras/drive_camera_controller.h"
#include "game/profile/user_data.h"
#include "support/test_engine.h"

namespace camera_testing {

class CameraWorld : public testing_support::EngineTest {
protected:
    void SetUp() override {
        engine::PhysicsWorld::Ensure();
        game::UserData::Unload();
    }
    void TearDown() override {
        game::UserData::Unload();
        engine::Settings::Install(nullptr);
        engine::SetWallClock(nullptr);
    }

    // A fresh profile in a memory store, in `mode`.
    game::UserData& MakeProfile(game::GameMode mode) {
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2025, 3, 7, 18, 4, 59}));
        EXPECT_TRUE(game::UserData::Load(true));
        game::UserData::current->currentModeSelected = mode;
        return *game::UserData::current;
    }

    // A box "car" at `at`, facing yaw 90 (+X) as spawned cars do, with no gravity so its velocity stays as set.
    engine::Rigidbody* MakeCar(const engine::Vector3& at = {0, 0, 0}) {
        engine::GameObject* go = engine::GameObject::Create("Car");
        go->transform()->SetPositionAndRotation(at, engine::Quaternion::Euler(0, 90, 0));
        auto* box = go->AddComponent<engine::BoxCollider>();
        box->size = {1.8f, 1.2f, 4.3f};
        auto* body = go->AddComponent<engine::Rigidbody>();
        body->useGravity = false;
        body->mass = 1200;
        body->angularDrag = 0;
        return body;
    }

    // The rig, created with the target already set (as in the game scene, where the car is spawned first).
    game::DriveCameraController* MakeRig(engine::Rigidbody* car, game::DriveCameraRigOptions options = {}) {
        engine::ConstructionBatch batch;
        game::DriveCameraController* rig = game::CreateDriveCameraRig(options);
        rig->SetTarget(car);
        return rig;
    }

    void SetVelocity(engine::Rigidbody* body, const engine::Vector3& v) {
        body->set_velocity(v);
        body->set_angularVelocity({});
    }

    engine::Input& input() { return engine().input(); }

    static constexpr float kDt = 1.0f / 60.0f;
};

}  // namespace camera_testing
