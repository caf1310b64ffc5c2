// Shared fixture of the driving tests: a real physics world, the shipped car catalogue, flat ground, and helpers
// that drive a car frame by frame.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "support/test_engine.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace vehicle_testing {

class CarWorld : public testing_support::EngineTest {
protected:
    void SetUp() override {
        engine::PhysicsWorld::Ensure();
        auto loaded = vehicles().LoadCatalogue((testing_support::SourceDir() / "content" / "cars").string());
        ASSERT_TRUE(loaded.ok()) << loaded.error;
    }

    engine::VehicleSystem& vehicles() { return engine::VehicleSystem::Get(); }

    // A big flat static road at height `top` (a triangle mesh, as the game's tracks are).
    engine::GameObject* AddGround(float top = 0, float size = 4000) {
        engine::GameObject* g = engine::GameObject::Create("Ground");
        g->transform()->set_position({0, top, 0});
        auto* mesh = g->AddComponent<engine::MeshCollider>();
        mesh->sharedMesh = engine::Mesh::Plane(size, size, 40);
        return g;
    }

    engine::CarController* SpawnSedan(const engine::Vector3& at = {0, 0.3f, 0},
                                      const engine::Quaternion& rot = engine::Quaternion::identity()) {
        return vehicles().Spawn(0, at, rot);
    }

    // Runs frames of 1/60 s with these inputs until `until` says stop or `seconds` pass. Returns the seconds run.
    float Drive(engine::CarController* car, const engine::CarInputs& in, float seconds,
                const std::function<bool()>& until = nullptr) {
        const int frames = static_cast<int>(seconds * 60.0f + 0.5f);
        for (int i = 0; i < frames; ++i) {
            car->SetInputs(in);
            Frames(1);
            if (until && until()) return static_cast<float>(i + 1) / 60.0f;
        }
        return seconds;
    }

    // Lets a freshly spawned car drop onto its wheels and settle.
    void Settle(engine::CarController* car, float seconds = 1.5f) { Drive(car, {}, seconds); }
};

}  // namespace vehicle_testing
