// A body's mass properties from its colliders: the centre of mass (the game's, or the volume-weighted centre of
// the colliders) and the inertia (each collider's share of the mass by volume, its tensor turned into the body's
// frame and moved to the centre of mass; the diagonal is used).
#include <algorithm>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_internal.h"

namespace engine::physics_detail {

float UsableMass(Rigidbody& rb) {
    float mass = rb.mass;
    if (!(mass > 0.0f)) {
        Log::Error("Rigidbody on '{}': mass must be above 0 (got {}); using 0.0001", rb.gameObject()->name(), mass);
        mass = 1e-4f;
        rb.mass = mass;
    }
    return mass;
}

Vector3 CentreOfMass(const Rigidbody& rb, const std::vector<ColliderState*>& colliders) {
    Vector3 com;
    if (rb.detached().comSet) {
        com = rb.detached().com;
    } else {
        float vol = 0;
        btVector3 sum(0, 0, 0);
        for (ColliderState* cs : colliders) {
            const float v = std::max(cs->volume, 1e-9f);
            sum += cs->inBody.getOrigin() * v;
            vol += v;
        }
        if (vol > 0) com = FromBt(sum / vol);
    }
    return com;
}

btVector3 BodyInertia(const std::vector<ColliderState*>& colliders, const btTransform& invCom, float mass) {
    btMatrix3x3 tensor;
    tensor.setValue(0, 0, 0, 0, 0, 0, 0, 0, 0);
    float totalVol = 0;
    for (ColliderState* cs : colliders) totalVol += std::max(cs->volume, 1e-9f);
    for (ColliderState* cs : colliders) {
        const float m = mass * std::max(cs->volume, 1e-9f) / totalVol;
        btVector3 local(0, 0, 0);
        const int type = cs->shape->getShapeType();
        if (type == TRIANGLE_MESH_SHAPE_PROXYTYPE || type == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE ||
            type == EMPTY_SHAPE_PROXYTYPE) {
            // No inertia of its own: that of its bounding box.
            btVector3 mn, mx;
            cs->shape->getAabb(btTransform::getIdentity(), mn, mx);
            const btVector3 e = mx - mn;
            local = btVector3(e.y() * e.y() + e.z() * e.z(), e.x() * e.x() + e.z() * e.z(), e.x() * e.x() + e.y() * e.y()) * (m / 12.0f);
        } else {
            cs->shape->calculateLocalInertia(m, local);
        }
        const btTransform child = invCom * cs->inBody;
        const btMatrix3x3 R = child.getBasis();
        btMatrix3x3 I;
        I.setValue(local.x(), 0, 0, 0, local.y(), 0, 0, 0, local.z());
        btMatrix3x3 Ic = R * I * R.transpose();
        // Parallel axes: the child's offset from the centre of mass.
        const btVector3 d = child.getOrigin();
        const float d2 = d.length2();
        btMatrix3x3 pa;
        pa.setValue(d2 - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), d2 - d.y() * d.y(),
                    -d.y() * d.z(), -d.z() * d.x(), -d.z() * d.y(), d2 - d.z() * d.z());
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) tensor[r][col] += Ic[r][col] + pa[r][col] * m;
    }
    btVector3 inertia(tensor[0][0], tensor[1][1], tensor[2][2]);
    if (colliders.empty()) inertia = btVector3(1, 1, 1) * (0.1f * mass);  // a 0.5 m ball
    for (int i = 0; i < 3; ++i) inertia[i] = std::max(inertia[i], 1e-6f * mass);
    return inertia;
}

}  // namespace engine::physics_detail
