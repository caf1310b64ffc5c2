/*
 * Builds a see-through double of a car and poses it from a recorded track. Create copies the
 * meshes of the car's root itself and leaves everything below to CopyLook, which walks the tree
 * and notes the front wheels with their rest rotations on the way. ShowAt then works from that
 * track and those two wheel lists, and switches the whole object on or off.
 */
#include "game/records/ghost_car.h"

#include <algorithm>
#include <memory>
#include <string>

#include "engine/core/transform.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "vehicle/car_controller.h"

namespace game {

namespace {

// Copies the drawn part of `from`'s subtree under `to`: every object keeps its name and local pose; meshes
// are drawn with `look`.
void CopyLook(const engine::Transform* from, engine::Transform* to, const std::shared_ptr<engine::Material>& look,
              GhostCar& ghost) {
    for (int i = 0; i < from->childCount(); ++i) {
        const engine::Transform* child = from->GetChild(i);
        const engine::GameObject* src = child->gameObject();
        // An inactive object is left out together with everything below it.
        if (!src->activeSelf()) continue;
        engine::GameObject* go = engine::GameObject::Create("Ghost" + src->name());
        go->transform()->SetParent(to, false);
        go->transform()->set_localPosition(child->localPosition());
        go->transform()->set_localRotation(child->localRotation());
        go->transform()->set_localScale(child->localScale());
        const auto* mf = src->GetComponent<engine::MeshFilter>();
        const auto* mr = src->GetComponent<engine::MeshRenderer>();
        // An object without a mesh is still created, because the objects below it are placed
        // relative to it.
        if (mf && mr && mf->sharedMesh) {
            go->AddComponent<engine::MeshFilter>()->sharedMesh = mf->sharedMesh;
            auto* r = go->AddComponent<engine::MeshRenderer>();
            // One entry for each material of the source, at least one, all sharing the same
            // `look`: three materials give three entries.
            r->sharedMaterials.assign(std::max<size_t>(1, mr->sharedMaterials.size()), look);
        }
        // Wheels are found by the source's exact name, so renaming them in the car model would
        // stop the ghost's wheels from steering. Both lists grow together because ShowAt uses one
        // index for both.
        if (src->name() == "WheelFL" || src->name() == "WheelFR") {
            ghost.steeredWheels.emplace_back(go->transform());
            ghost.wheelRest.push_back(child->localRotation());
        }
        CopyLook(child, go->transform(), look, ghost);
    }
}

}  // namespace

GhostCar* GhostCar::Create(const engine::CarController& car, GhostTrack track) {
    auto look = std::make_shared<engine::Material>(engine::shaders::kTransparent);
    look->name = "Ghost";
    look->set_color(engine::Color(0.55f, 0.85f, 1.0f, 0.38f));
    look->set_blendMode(engine::BlendMode::AlphaBlend);
    engine::GameObject* root = engine::GameObject::Create("GhostCar");
    auto* ghost = root->AddComponent<GhostCar>();
    ghost->track = std::move(track);
    const engine::GameObject* src = car.gameObject();
    if (const auto* mf = src->GetComponent<engine::MeshFilter>(); mf && mf->sharedMesh) {
        root->AddComponent<engine::MeshFilter>()->sharedMesh = mf->sharedMesh;
        const auto* mr = src->GetComponent<engine::MeshRenderer>();
        root->AddComponent<engine::MeshRenderer>()->sharedMaterials.assign(
            mr ? std::max<size_t>(1, mr->sharedMaterials.size()) : 1, look);
    }
    CopyLook(src->transform(), root->transform(), look, *ghost);
    root->SetActive(false);
    return ghost;
}

void GhostCar::ShowAt(double seconds) {
    // For the second after the end the ghost stands at its last pose: 101 samples 0.1 s apart last
    // 10 s, and it disappears after 11 s.
    const bool on = visible && !track.samples.empty() && seconds <= track.durationSeconds() + 1.0;
    if (gameObject()->activeSelf() != on) gameObject()->SetActive(on);
    if (!on) return;
    const GhostPose p = track.PoseAt(seconds);
    transform()->SetPositionAndRotation(p.position, p.rotation);
    // The turn is applied to the rest rotation, not to the current one, so turns do not add up
    // from call to call. An empty reference is skipped.
    for (size_t i = 0; i < steeredWheels.size(); ++i)
        if (engine::Transform* w = steeredWheels[i].get())
            w->set_localRotation(engine::Quaternion::Euler(0, p.wheelTurn, 0) * wheelRest[i]);
}

}  // namespace game
