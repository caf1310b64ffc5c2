// Damage parts of a car: the meshes that dent, and the sparks thrown on contact.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/vector.h"
#include "engine/render/mesh.h"
#include "engine/render/particle_system.h"
#include "vehicle/car_mesh.h"

namespace engine {

// A mesh of the car that dents where the car is hit. Each live copy of a car owns its own copy of the mesh
// (taken in Awake from `sourceMesh`), so a dent on one car never shows on another made from the same template.
class DeformableMesh : public Component {
    STL_COMPONENT(DeformableMesh)
public:
    DeformableMesh() = default;
    DeformableMesh(const DeformableMesh& o) : Component(o), sourceMesh(o.sourceMesh) {}

    std::shared_ptr<Mesh> sourceMesh;  // designer data: the undamaged mesh (shared, never edited)

    void Awake() override;
    // The mesh this car draws and dents (null before Awake).
    const std::shared_ptr<Mesh>& mesh() const { return deformer_.mesh(); }
    MeshDeformer& deformer() { return deformer_; }
    const MeshDeformer& deformer() const { return deformer_; }

    // World-space hit: dents this mesh (the point and direction are brought into the mesh's space).
    int DentAt(const Vector3& worldPoint, const Vector3& worldDirection, float strength, const DamageParams& params);

private:
    MeshDeformer deformer_;
};

// Sparks on contact: each scraping or hitting contact of at least minSpeed throws a burst from the engine's
// particle system (a child object, simulated in world space) at the contact point, when enabled. Turned off,
// nothing is emitted (sparks already in the air finish their short life).
class CollisionSparks : public Component {
    STL_COMPONENT(CollisionSparks)
public:
    bool emit = true;
    float minSpeed = 3.0f;  // m/s of closing speed
    int perBurst = 14;
    Ref<ParticleSystem> system;

    // Throws a burst at a world point, the hemisphere of the emitter facing `normal`.
    void Burst(const Vector3& point, const Vector3& normal);
    int burstCount() const { return bursts_; }

private:
    int bursts_ = 0;
};

}  // namespace engine
