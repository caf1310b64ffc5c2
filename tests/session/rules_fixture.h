// A small game scene for the focused rule tests: the real interface (HUD and popups), the real session manager
// with the game's car rules, a flat ground instead of a level, and the player car spawned by the manager at the
// spawn point facing +X. Tests add the volumes, hazards and checkpoints they need beside it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "content/game_scene/ui_builder.h"
#include "engine/core/engine.h"
#include "engine/physics/collider.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh.h"
#include "engine/ui/event_system.h"
#include "game/session/game_vehicle_rules.h"
#include "game/session/hazards.h"
#include "session_fixture.h"

namespace session_test {

class RulesWorld : public SessionFixture {
protected:
    // Builds the scene: ground at y = 0 (a static triangle mesh, as tracks are), spawn at `spawn`.
    // `dressLevel` adds to the level template (of either mode) before the session manager copies it in.
    void BuildWorld(game::GameMode mode, engine::Vector3 spawn = {0, 0.4f, 0}, int scoreRequire = 10000,
                    const std::function<void(engine::GameObject*)>& dressLevel = nullptr) {
        profile().currentModeSelected = mode;
        profile().currentTrackSelected = 0;
        engine::ConstructionBatch batch;
        if (!engine().FindSubsystem<engine::EventSystem>()) engine().EmplaceSubsystem<engine::EventSystem>();
        engine::PhysicsWorld::Ensure();
        engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
        auto loaded = vehicles.LoadCatalogue(ContentDir() + "/cars");
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        vehicles.playerRules = std::make_shared<game::GameVehicleRules>();

        ui_ = game::BuildGameSceneUI();

        ground = engine::GameObject::Create("Ground");
        ground->AddComponent<engine::MeshCollider>()->sharedMesh = engine::Mesh::Plane(2000, 2000, 20);

        // The "level": an empty template of each mode (the VizuRivoz one carries its requirement).
        trackTemplate_ = engine::GameObject::CreateTemplate("Level");
        fallTemplate_ = engine::GameObject::CreateTemplate("FallLevel");
        fallTemplate_->AddComponent<game::VizuRivozLevelController>()->scoreRequire = scoreRequire;
        if (dressLevel) {
            dressLevel(trackTemplate_.get());
            dressLevel(fallTemplate_.get());
        }

        engine::GameObject* spawnPoint = engine::GameObject::Create("SpawnPoint");
        spawnPoint->transform()->set_position(spawn);
        auto effect = [](const char* name) {
            engine::GameObject* go = engine::GameObject::Create(name);
            go->SetActive(false);
            return go;
        };
        engine::GameObject* gmGo = engine::GameObject::Create("GameManager");
        auto* m = gmGo->AddComponent<game::GameManager>();
        m->posSpawn = spawnPoint->transform();
        m->arTracks = {trackTemplate_};
        m->arFallTracks = {fallTemplate_};
        m->tfTrack = engine::GameObject::Create("Track")->transform();
        m->fxExplosion = effect("FxExplosion");
        m->fxFire = effect("FxFire");
        m->fxSmoke1 = effect("FxSmoke1");
        m->fxSmoke2 = effect("FxSmoke2");
        m->uiWarningExplosion = ui_.gameWarningExplosion;
        m->matVizuRivoz = std::make_shared<engine::PhysicMaterial>(0.25f, 0.3f, 0.35f);
    }
    ~RulesWorld() override {
        if (trackTemplate_) engine::DestroyImmediate(trackTemplate_.get());
        if (fallTemplate_) engine::DestroyImmediate(fallTemplate_.get());
    }

    // Lets the car drop onto its wheels and the start steps run.
    void Settle(float seconds = 1.0f) { RunUntil([] { return false; }, seconds); }

    // Drives with these inputs for `seconds` of game time or until `until` holds; true when it held.
    bool Drive(const engine::CarInputs& in, double seconds, const std::function<bool()>& until = [] { return false; }) {
        return RunUntil(
            [&] {
                if (car()) car()->SetInputs(in);
                return until();
            },
            seconds);
    }

    engine::GameObject* ground = nullptr;
    game::GameSceneUI ui_;
    engine::Ref<engine::GameObject> trackTemplate_, fallTemplate_;
};

}  // namespace session_test
