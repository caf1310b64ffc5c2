// The invisible trigger volumes of the track pieces: checkpoints, slow-down zones, the win volume on the landing
// platform, the finish volume that makes the car stick to the platform, and the out-of-range zones.
//
// Each acts when a collider enters its trigger and tests the collider's tag: "Player" for all of them but the
// slow-down zone, which tests "Vehicle".
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/color.h"
#include "engine/render/material.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"

namespace engine {
class Collider;
class CarController;
class PhysicMaterial;
class Rigidbody;
}  // namespace engine

namespace game {

class CarVolumeCheckPoint : public engine::Component {
    STL_COMPONENT(CarVolumeCheckPoint)
public:
    using Listener = std::function<void(CarVolumeCheckPoint*, engine::CarController*)>;

    engine::Ref<engine::Collider> raycastCollider;
    engine::Ref<engine::Renderer> ringRenderer;
    engine::Ref<engine::Renderer> signRenderer;
    int order = 0;
    std::vector<Listener> OnActivated;
    std::shared_ptr<engine::Material> ringMaterial;
    std::shared_ptr<engine::Material> signMaterial;
    engine::Color ringColor;
    engine::Color signColor;
    bool isTriggered = false;

    void Awake() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void ResetState();
};

class CarVolumeSlowdown : public engine::Component {
    STL_COMPONENT(CarVolumeSlowdown)
public:
    engine::Ref<engine::GameObject> go;
    void OnTriggerEnter(engine::Collider* other) override;
};

class LandingPlatform;

// Sits two levels below its LandingPlatform (its parent's parent carries the platform).
class CarVolumeWin : public engine::Component {
    STL_COMPONENT(CarVolumeWin)
public:
    void OnTriggerEnter(engine::Collider* other) override;
    void ShowPopupWin();

private:
    void LandingStep();
    void WinPopupStep();
};

class LandingPlatform : public engine::Component {
    STL_COMPONENT(LandingPlatform)
public:
    std::vector<engine::Ref<engine::ParticleSystem>> particleFXs;
    engine::Ref<CarVolumeWin> carVolumeWin;
    engine::Ref<engine::Rigidbody> contactRigidbody;
    void PlayVFX();
    void StopVFX();
};

class FinishVolume : public engine::Component {
    STL_COMPONENT(FinishVolume)
public:
    std::shared_ptr<engine::PhysicMaterial> matMaxFriction;
    void OnTriggerEnter(engine::Collider* other) override;
};

class OutZoneController : public engine::Component {
    STL_COMPONENT(OutZoneController)
public:
    void OnTriggerEnter(engine::Collider* other) override;
};

}  // namespace game
