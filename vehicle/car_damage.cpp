/*
 * Gives each car its own mesh to dent and throws spark bursts at contact points. Awake copies the
 * source mesh into the deformer and hands that copy to the MeshFilter. DentAt then brings
 * world-space hits into mesh space and passes them on; until the copy exists it returns 0.
 */
#include "vehicle/car_damage.h"

#include <cmath>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/render/renderer.h"

namespace engine {

void DeformableMesh::Awake() {
    if (!sourceMesh) return;
    deformer_ = MeshDeformer(std::make_shared<Mesh>(*sourceMesh));
    // Draw the mesh we dent, not the shared original.
    if (auto* filter = GetComponent<MeshFilter>()) filter->sharedMesh = deformer_.mesh();
}

int DeformableMesh::DentAt(const Vector3& worldPoint, const Vector3& worldDirection, float strength,
                           const DamageParams& params) {
    if (!deformer_.mesh()) return 0;
    const Vector3 localPoint = transform()->InverseTransformPoint(worldPoint);
    const Vector3 localDir = transform()->InverseTransformDirection(worldDirection);
    return deformer_.Dent(localPoint, localDir, strength, params);
}

void CollisionSparks::Burst(const Vector3& point, const Vector3& normal) {
    ParticleSystem* ps = system.get();
    if (!emit || !ps) return;
    ++bursts_;
    const Vector3 n = normal.sqrMagnitude() > 1e-6f ? normal.normalized() : Vector3::up();
    // LookRotation needs an up vector that is not parallel to n. On flat ground n is (0, 1, 0), so
    // |n.y| is 1 and forward takes over.
    ps->transform()->SetPositionAndRotation(point, Quaternion::LookRotation(n, std::abs(n.y) < 0.9f ? Vector3::up()
                                                                                                   : Vector3::forward()));
    ps->Emit(perBurst);
}

}  // namespace engine
