/*
 * Builds the object trees that the chase camera and the level intro need, and does no per-frame
 * work itself. The pivot gets its collision and its camera before the controller is added, since
 * the controller's Awake looks both up once through the pivot. The intro helper only attaches
 * components to children by their place in the chain.
 */
#include "game/cameras/camera_rig.h"

#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/physics/physics.h"
#include "engine/render/camera.h"
#include "engine/render/particle_system.h"

namespace game {

DriveCameraController* CreateDriveCameraRig(const DriveCameraRigOptions& options) {
    // The controller's creation step reads the pivot: every field is in place before it runs.
    engine::ConstructionBatch batch;

    engine::GameObject* rig = engine::GameObject::Create(options.name);
    engine::GameObject* pivot = engine::GameObject::Create("Pivot");
    pivot->transform()->SetParent(rig->transform(), false);
    pivot->set_layer(engine::Physics::kIgnoreRaycastLayer);
    auto* collision = pivot->AddComponent<CameraCollision>();
    collision->offset = options.offset;
    collision->radius = options.volumeRadius;

    // This has to be the pivot's first child: the controller's Awake takes child 0 as the camera.
    engine::GameObject* camGo = engine::GameObject::Create("Main Camera");
    camGo->set_tag("MainCamera");
    camGo->transform()->SetParent(pivot->transform(), false);
    // A portrait window keeps the width of a square one: the road beside the car stays in view.
    camGo->AddComponent<engine::Camera>()->keepWidthBelowAspect = 1.0f;

    auto* controller = rig->AddComponent<DriveCameraController>();
    controller->cameraPivotTransform = pivot->transform();
    controller->onAirClampPitch = options.onAirClampPitch;

    if (options.wind) {
        engine::GameObject* windGo = engine::GameObject::Create(options.name + " Wind");
        auto* wind = windGo->AddComponent<engine::ParticleSystem>();
        engine::ParticlePresets::WindStreaks(*wind);
        controller->windParticleSystem = wind;
    }
    return controller;
}

LevelIntro* AddLevelIntro(engine::GameObject* introObject) {
    if (!introObject) return nullptr;
    engine::Transform* intro = introObject->transform();
    const int n = intro->childCount();
    // With five children, 1 to 3 become camera points and 4 the zoom point; with two, the loop
    // does nothing and child 1 is the zoom point.
    for (int i = 1; i <= n - 2; ++i) intro->GetChild(i)->gameObject()->GetOrAddComponent<LevelIntroCameraPoint>();
    if (n >= 2) intro->GetChild(n - 1)->gameObject()->GetOrAddComponent<LevelIntroCameraZoomPoint>();
    return introObject->GetOrAddComponent<LevelIntro>();
}

}  // namespace game
