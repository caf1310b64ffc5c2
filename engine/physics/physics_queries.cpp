// Queries (ray casts, sphere casts, overlaps), per-collider queries, the Physics statics and named layers.
#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/physics.h"

namespace engine {

using namespace physics_detail;

namespace {

// Rays longer than this are cut (Bullet needs a finite end point).
constexpr float kMaxRay = 1.0e5f;

// World-wide queries fetch the world through here, so Sync has run before Bullet is asked
// anything. Callers validate their arguments first, so a rejected query returns without syncing.
WorldImpl& SyncedWorld() {
    WorldImpl& w = PhysicsWorld::Ensure().impl();
    w.Sync();
    return w;
}

// The clamp keeps the shift within 0..31, and the unsigned cast keeps bit 31 usable. With mask 48
// (bits 4 and 5), a collider on layer 4 gives 48 & 16 = 16 and passes; one on layer 0 gives 0 and
// is left out.
bool InMask(const ColliderState* cs, int mask) {
    const int layer = std::clamp(cs->collider->gameObject()->layer(), 0, 31);
    return (static_cast<uint32_t>(mask) & (1u << layer)) != 0;
}

// Resolves Bullet's hit information to a collider and (for meshes) a triangle.
ColliderState* HitCollider(const btCollisionObject* o, const btCollisionWorld::LocalShapeInfo* info, int& triangle) {
    triangle = -1;
    // Bullet passes no shape info for plain shapes; -1 then stands for "no child and no triangle".
    const int index = info ? info->m_triangleIndex : -1;
    ColliderState* cs = WorldImpl::ColliderFor(o, index);
    if (!cs && o->getUserIndex() == kBody) {
        // A mesh child of a compound reports its triangle instead of the child: take the body's mesh collider.
        auto* bs = static_cast<BodyState*>(o->getUserPointer());
        for (ColliderState* c : bs->colliders)
            if (c->builtTriangleMesh) {
                cs = c;
                break;
            }
    }
    // The same index field can carry a child number or a triangle number, so it is reported as a
    // triangle only when the collider was built as a triangle mesh. Others keep -1, which also
    // makes FillHit skip the barycentric step.
    if (cs && cs->builtTriangleMesh) triangle = index;
    return cs;
}

// Turns a raw result into the public hit record, shared by the ray and sphere queries. Expects a
// non-null state with a live collider, a world-space point and normal, and a distance in world
// units. The record is reset first, so nothing from a caller's reused RaycastHit survives.
void FillHit(RaycastHit& hit, ColliderState* cs, const btVector3& point, const btVector3& normal, float distance,
             int triangle) {
    hit = RaycastHit{};
    hit.point = FromBt(point);
    // A zero normal is passed on as it is, since normalizing it would divide by zero.
    hit.normal = FromBt(normal.length2() > 0 ? normal.normalized() : normal);
    hit.distance = distance;
    hit.collider = cs->collider;
    // A trigger reports no rigidbody even when a body owns it, and its transform is then the
    // collider's own. BuildCollision follows the same rule for contact events, so change both
    // together.
    hit.rigidbody = cs->owner && !cs->isTrigger ? cs->owner->rb : nullptr;
    hit.transform = hit.rigidbody ? hit.rigidbody->transform() : cs->collider->transform();
    hit.triangleIndex = triangle;
    // The range check matters because the index comes from Bullet while the vertices are read from
    // meshData.
    if (triangle >= 0 && cs->meshData && triangle < cs->meshData->triangleCount()) {
        // Barycentric coordinate of the hit point on the triangle, in world space.
        const btTransform t = cs->ShapeWorldTransform();
        // The pose holds rotation and position without scale, so the scale is applied to the
        // vertices here, and only for a collider with its own shape object. ClosestPoint makes the
        // same choice for its triangles.
        const btVector3 s = cs->ownedShape ? ToBt(cs->scale) : btVector3(1, 1, 1);
        const auto& d = *cs->meshData;
        const btVector3 a = t * (d.vertex(d.indices[3 * triangle]) * s);
        const btVector3 b = t * (d.vertex(d.indices[3 * triangle + 1]) * s);
        const btVector3 c = t * (d.vertex(d.indices[3 * triangle + 2]) * s);
        const btVector3 v0 = b - a, v1 = c - a, v2 = point - a;
        const float d00 = v0.dot(v0), d01 = v0.dot(v1), d11 = v1.dot(v1), d20 = v2.dot(v0), d21 = v2.dot(v1);
        const float den = d00 * d11 - d01 * d01;
        // Solves point = a + v*(b-a) + w*(c-a) by Cramer's rule. For a=(0,0,0), b=(1,0,0),
        // c=(0,1,0) and point (0.25,0.5,0), den is 1, v is 0.25 and w is 0.5, giving weights
        // (0.25, 0.25, 0.5) for a, b, c in index order. A triangle with almost no area has den
        // near 0 and leaves the default value in place.
        if (std::abs(den) > 1e-20f) {
            const float v = (d11 * d20 - d01 * d21) / den;
            const float w = (d00 * d21 - d01 * d20) / den;
            hit.barycentric = {1 - v - w, v, w};
        }
    }
}

// Collects ray results in one of two modes. By default hits holds at most the nearest one, so
// callers read front(); with all set it holds the nearest hit of each collider, in no useful
// order. Callers test hits for emptiness and not Bullet's own hasHit, because the all mode leaves
// m_collisionObject unset.
struct RayCallback : btCollisionWorld::RayResultCallback {
    int layerMask = Physics::kAllLayers;
    bool triggers = false;
    bool all = false;
    const ColliderState* only = nullptr;  // a single collider's test
    const Rigidbody* ignored = nullptr;   // a body whose colliders the ray passes through
    btVector3 from, to;
    // Real length of the ray; a hit's fraction times this is its distance.
    float length = 0;
    struct Hit {
        ColliderState* cs;
        float fraction;
        btVector3 normal;
        int triangle;
    };
    std::vector<Hit> hits;

    // Replaces Bullet's group and mask test with a coarse one per collision object. Layers are not
    // tested here, because one body can carry several colliders whose objects sit on different
    // layers; addSingleResult tests them once the collider is known.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!IsOurs(o)) return false;
        if (ignored && o->getUserIndex() == kBody && static_cast<const BodyState*>(o->getUserPointer())->rb == ignored)
            return false;
        return triggers || !IsTriggerClass(o->getUserIndex());
    }
    // The return value tells Bullet how far along the ray later hits still matter. Returning the
    // unchanged m_closestHitFraction rejects a hit without shortening the ray, so a filtered
    // collider does not hide what lies behind it.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
        int triangle = -1;
        // In a single-collider test the answer is known beforehand, so no lookup is made and the
        // layer mask is not applied. The triangle index must then be taken directly from the shape
        // info.
        ColliderState* cs = only ? const_cast<ColliderState*>(only) : HitCollider(r.m_collisionObject, r.m_localShapeInfo, triangle);
        if (only && only->builtTriangleMesh && r.m_localShapeInfo) triangle = r.m_localShapeInfo->m_triangleIndex;
        if (!cs || !cs->collider) return m_closestHitFraction;
        if (!only && !InMask(cs, layerMask)) return m_closestHitFraction;
        // needsCollision skips the body's own collision object; this catches colliders that belong
        // to the body but reach the ray through another object.
        if (ignored && cs->owner && cs->owner->rb == ignored) return m_closestHitFraction;
        // Bullet may give the normal in the object's space, while FillHit expects world space.
        // Only the rotation applies to a direction.
        const btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                               : r.m_collisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        // The ray is not shortened in this mode, so hits behind the nearest one still arrive. A
        // mesh can report several triangles: fractions 0.4 and then 0.2 for one collider leave a
        // single entry at 0.2.
        if (all) {
            for (auto& h : hits)
                if (h.cs == cs) {
                    if (r.m_hitFraction < h.fraction) h = {cs, r.m_hitFraction, n, triangle};
                    return m_closestHitFraction;
                }
            hits.push_back({cs, r.m_hitFraction, n, triangle});
            return m_closestHitFraction;
        }
        // Results don't have to arrive in order of distance, so farther ones are dropped here. On
        // an exact tie the later result replaces the earlier.
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        m_collisionObject = r.m_collisionObject;
        hits.assign(1, {cs, r.m_hitFraction, n, triangle});
        return r.m_hitFraction;
    }
};

// Fills in the end points and length, or returns false for input that has no usable ray: a
// near-zero or NaN direction, or a distance that is zero, negative or NaN. The direction need not
// be unit length: (0,0,2) with distance 10 is scaled by 10/2 = 5 and ends 10 units away. Infinity
// is accepted and cut to kMaxRay.
bool SetupRay(const Vector3& origin, const Vector3& direction, float maxDistance, RayCallback& cb) {
    const float len = direction.magnitude();
    if (!(len > 1e-12f) || !(maxDistance > 0) || std::isnan(maxDistance)) return false;
    const float dist = std::min(maxDistance, kMaxRay);
    cb.from = ToBt(origin);
    cb.to = ToBt(origin + direction * (dist / len));
    cb.length = dist;
    return true;
}

// Shape and world pose of a collider as the world has it now.
bool ShapeOf(const Collider* c, const btCollisionShape*& shape, btTransform& t, btCollisionObject*& object) {
    ColliderState* cs = c->physicsState();
    if (!cs) return false;
    // Sync runs before the shape and pose are read, and the state is fetched again afterwards
    // because the earlier pointer may no longer be the current one.
    cs->world->Sync();
    cs = c->physicsState();
    if (!cs || !cs->shape) return false;
    shape = cs->shape;
    t = cs->ShapeWorldTransform();
    // A collider without a collision object of its own is represented by its body's. The object
    // then may hold other colliders too, so callers should use the returned shape and pose, not
    // the object's.
    object = cs->object ? cs->object.get() : (cs->owner && cs->owner->body ? cs->owner->body.get() : nullptr);
    return object != nullptr;
}

// Finds which part of the triangle p is nearest to, testing corners and edges before the face;
// each test relies on the earlier ones having failed. All points must share one space. With
// a=(0,0,0), b=(1,0,0), c=(0,1,0), the point (0.5,-1,0) gives d1=0.5, d3=-0.5 and vc=-1, so the
// edge a-b answers with (0.5,0,0).
btVector3 ClosestOnTriangle(const btVector3& p, const btVector3& a, const btVector3& b, const btVector3& c) {
    const btVector3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = ab.dot(ap), d2 = ac.dot(ap);
    if (d1 <= 0 && d2 <= 0) return a;
    const btVector3 bp = p - b;
    const float d3 = ab.dot(bp), d4 = ac.dot(bp);
    if (d3 >= 0 && d4 <= d3) return b;
    const float vc = d1 * d4 - d3 * d2;
    if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
    const btVector3 cp = p - c;
    const float d5 = ab.dot(cp), d6 = ac.dot(cp);
    if (d6 >= 0 && d5 <= d6) return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    // p projects inside the face, where va, vb and vc are in proportion to the weights of a, b and
    // c. For the same triangle and p=(0.25,0.25,1) they are 0.5, 0.25 and 0.25, giving
    // (0.25,0.25,0).
    const float denom = 1.0f / (va + vb + vc);
    return a + ab * (vb * denom) + ac * (vc * denom);
}

}  // namespace

// ---- Collider queries ------------------------------------------------------------------------------------------

Bounds Collider::bounds() const {
    // The box is aligned to the world axes, so a rotated collider can report a larger one than its
    // own size. A collider with no shape in the world gives an empty box at its transform's
    // position.
    const btCollisionShape* shape;
    btTransform t;
    btCollisionObject* o;
    if (!ShapeOf(this, shape, t, o)) return Bounds{transform()->position(), Vector3::zero()};
    btVector3 mn, mx;
    shape->getAabb(t, mn, mx);
    return Bounds::FromMinMax(FromBt(mn), FromBt(mx));
}

// Works in the shape's local space where a formula exists and converts the result back. A point
// inside a solid shape is returned unchanged, as is the point when the collider has no shape in
// the world or a shape no case can handle.
Vector3 Collider::ClosestPoint(const Vector3& position) const {
    const btCollisionShape* shape;
    btTransform t;
    btCollisionObject* o;
    if (!ShapeOf(this, shape, t, o)) return position;
    const btVector3 p = ToBt(position);
    const btVector3 local = t.invXform(p);
    switch (shape->getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: {
            // Clamping each axis to the half extents gives the nearest point of the box, and
            // leaves a point already inside where it is.
            const btVector3 h = static_cast<const btBoxShape*>(shape)->getHalfExtentsWithMargin();
            const btVector3 c(std::clamp(local.x(), -h.x(), h.x()), std::clamp(local.y(), -h.y(), h.y()),
                              std::clamp(local.z(), -h.z(), h.z()));
            return FromBt(t * c);
        }
        case SPHERE_SHAPE_PROXYTYPE: {
            const float r = static_cast<const btSphereShape*>(shape)->getRadius();
            if (local.length() <= r) return position;
            return FromBt(t * (local.normalized() * r));
        }
        case CAPSULE_SHAPE_PROXYTYPE: {
            const auto* cap = static_cast<const btCapsuleShape*>(shape);
            const int axis = cap->getUpAxis();
            // The half height covers the straight part without the round caps, so clamping along
            // the axis finds the nearest point of the core segment. With axis y, half 1, radius
            // 0.5 and local (2,3,0), seg is (0,1,0), d is (2,2,0), and the result is about
            // (0.35,1.35,0).
            const float half = cap->getHalfHeight();
            btVector3 seg(0, 0, 0);
            seg[axis] = std::clamp(local[axis], -half, half);
            const btVector3 d = local - seg;
            if (d.length() <= cap->getRadius()) return position;
            return FromBt(t * (seg + d.normalized() * cap->getRadius()));
        }
        case EMPTY_SHAPE_PROXYTYPE: return FromBt(t.getOrigin());
        case TRIANGLE_MESH_SHAPE_PROXYTYPE:
        case SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE: {
            // A mesh is treated as a surface without an inside, so a point enclosed by it still
            // moves to the nearest triangle. Every triangle is visited, so the cost grows with the
            // mesh. Starting best at local makes a mesh with no triangles return the position.
            const ColliderState* cs = physicsState();
            if (!cs || !cs->meshData) return position;
            const auto& d = *cs->meshData;
            const btVector3 s = cs->ownedShape ? ToBt(cs->scale) : btVector3(1, 1, 1);
            btVector3 best = local;
            float bestD = BT_LARGE_FLOAT;
            for (int i = 0; i < d.triangleCount(); ++i) {
                const btVector3 q = ClosestOnTriangle(local, d.vertex(d.indices[3 * i]) * s, d.vertex(d.indices[3 * i + 1]) * s,
                                                      d.vertex(d.indices[3 * i + 2]) * s);
                const float dd = (q - local).length2();
                if (dd < bestD) {
                    bestD = dd;
                    best = q;
                }
            }
            return FromBt(t * best);
        }
        default: {
            // Other convex shapes are measured by GJK against a sphere of radius zero at the
            // position. The algorithm needs convex input, so anything else gives the position
            // back.
            if (!shape->isConvex()) return position;
            btSphereShape point(0.0f);
            btVoronoiSimplexSolver simplex;
            btGjkPairDetector gjk(static_cast<const btConvexShape*>(shape), &point, &simplex, nullptr);
            btGjkPairDetector::ClosestPointInput in;
            in.m_transformA = t;
            in.m_transformB = btTransform(btQuaternion::getIdentity(), p);
            btPointCollector out;
            gjk.getClosestPoints(in, out, nullptr);
            // No penetration solver is supplied, so a point touching or inside the shape is
            // answered with the position itself.
            if (!out.m_hasResult || out.m_distance <= 0) return position;
            // Bullet reports the point on B, here the query point, and a normal from B toward A.
            // Going along it by the distance lands on the collider's surface.
            return FromBt(out.m_pointInWorld + out.m_normalOnBInWorld * out.m_distance);
        }
    }
}

// Tests this collider alone, whatever its layer and whether or not it is a trigger: rayTestSingle
// does not consult needsCollision. Passing the collider's own shape and pose keeps its body's
// other colliders out. On false, hit is left untouched.
bool Collider::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance) const {
    const btCollisionShape* shape;
    btTransform t;
    btCollisionObject* o;
    if (!ShapeOf(this, shape, t, o)) return false;
    RayCallback cb;
    // Read after ShapeOf, whose Sync may have changed the state.
    cb.only = physicsState();
    if (!SetupRay(origin, direction, maxDistance, cb)) return false;
    btCollisionWorld::rayTestSingle(btTransform(btQuaternion::getIdentity(), cb.from),
                                    btTransform(btQuaternion::getIdentity(), cb.to), o, shape, t, cb);
    if (cb.hits.empty()) return false;
    const auto& h = cb.hits.front();
    FillHit(hit, h.cs, cb.from.lerp(cb.to, h.fraction), h.normal, h.fraction * cb.length, h.triangle);
    return true;
}

// ---- Physics --------------------------------------------------------------------------------------------------

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, RaycastHit& hit, float maxDistance, int layerMask,
                      bool queryTriggers) {
    RayCallback cb;
    cb.layerMask = layerMask;
    cb.triggers = queryTriggers;
    if (!SetupRay(origin, direction, maxDistance, cb)) return false;
    WorldImpl& w = SyncedWorld();
    w.world->rayTest(cb.from, cb.to, cb);
    if (cb.hits.empty()) return false;
    const auto& h = cb.hits.front();
    FillHit(hit, h.cs, cb.from.lerp(cb.to, h.fraction), h.normal, h.fraction * cb.length, h.triangle);
    return true;
}

// Like Raycast, but passes through the colliders of one body, as when an object probes outward
// from within itself. Triggers are left at their default and so are not hit. A null body ignores
// nothing.
bool Physics::RaycastIgnoring(const Rigidbody* ignored, const Vector3& origin, const Vector3& direction,
                              RaycastHit& hit, float maxDistance, int layerMask) {
    RayCallback cb;
    cb.layerMask = layerMask;
    cb.ignored = ignored;
    if (!SetupRay(origin, direction, maxDistance, cb)) return false;
    WorldImpl& w = SyncedWorld();
    w.world->rayTest(cb.from, cb.to, cb);
    if (cb.hits.empty()) return false;
    const auto& h = cb.hits.front();
    FillHit(hit, h.cs, cb.from.lerp(cb.to, h.fraction), h.normal, h.fraction * cb.length, h.triangle);
    return true;
}

bool Physics::Raycast(const Vector3& origin, const Vector3& direction, float maxDistance, int layerMask,
                      bool queryTriggers) {
    RaycastHit hit;
    return Raycast(origin, direction, hit, maxDistance, layerMask, queryTriggers);
}

// Returns one hit per collider, its nearest, ordered from near to far. Invalid input and a ray
// that hits nothing both give an empty list.
std::vector<RaycastHit> Physics::RaycastAll(const Vector3& origin, const Vector3& direction, float maxDistance,
                                            int layerMask, bool queryTriggers) {
    std::vector<RaycastHit> out;
    RayCallback cb;
    cb.layerMask = layerMask;
    cb.triggers = queryTriggers;
    cb.all = true;
    if (!SetupRay(origin, direction, maxDistance, cb)) return out;
    WorldImpl& w = SyncedWorld();
    w.world->rayTest(cb.from, cb.to, cb);
    // Bullet reports hits in the order it visits objects. All fractions refer to the same ray, so
    // they sort as distances do; the order of equal ones is unspecified.
    std::sort(cb.hits.begin(), cb.hits.end(), [](const auto& a, const auto& b) { return a.fraction < b.fraction; });
    for (const auto& h : cb.hits) {
        RaycastHit hit;
        FillHit(hit, h.cs, cb.from.lerp(cb.to, h.fraction), h.normal, h.fraction * cb.length, h.triangle);
        out.push_back(hit);
    }
    return out;
}

namespace {
// Keeps the nearest result of a sweep; best stays null when nothing was accepted. As with rays,
// triggers are filtered per object and layers per collider.
struct SweepCallback : btCollisionWorld::ConvexResultCallback {
    int layerMask = Physics::kAllLayers;
    bool triggers = false;
    ColliderState* best = nullptr;
    btVector3 point, normal;
    int triangle = -1;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!IsOurs(o)) return false;
        return triggers || !IsTriggerClass(o->getUserIndex());
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
        if (r.m_hitFraction <= 0.0f) return m_closestHitFraction;  // already overlapping at the start
        int tri = -1;
        ColliderState* cs = HitCollider(r.m_hitCollisionObject, r.m_localShapeInfo, tri);
        if (!cs || !cs->collider || !InMask(cs, layerMask)) return m_closestHitFraction;
        if (r.m_hitFraction > m_closestHitFraction) return m_closestHitFraction;
        m_closestHitFraction = r.m_hitFraction;
        best = cs;
        point = r.m_hitPointLocal;
        normal = normalInWorldSpace ? r.m_hitNormalLocal
                                    : r.m_hitCollisionObject->getWorldTransform().getBasis() * r.m_hitNormalLocal;
        triangle = tri;
        return r.m_hitFraction;
    }
};

// Gathers the colliders touching a query object. One collider can yield many contact points, so
// seen admits each once while found keeps the order of discovery.
struct OverlapCallback : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* self = nullptr;
    int layerMask = Physics::kAllLayers;
    bool triggers = false;
    std::vector<Collider*> found;
    std::unordered_set<const ColliderState*> seen;
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        if (!IsOurs(o)) return false;
        return triggers || !IsTriggerClass(o->getUserIndex());
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet also reports near pairs that are still apart, with a positive distance. Zero or
        // less means touching or overlapping.
        if (cp.getDistance() > 0) return 0;
        // Bullet may pass the pair in either order, so the query object is identified first and
        // the object and index are taken from the opposite side.
        const bool firstIsSelf = w0->getCollisionObject() == self;
        const btCollisionObject* o = firstIsSelf ? w1->getCollisionObject() : w0->getCollisionObject();
        const int index = firstIsSelf ? index1 : index0;
        ColliderState* cs = WorldImpl::ColliderFor(o, index);
        if (!cs && o->getUserIndex() == kBody) {
            int tri;
            // Puts the index in the triangle field so HitCollider can apply its mesh fallback; the
            // triangle it returns is not needed here.
            btCollisionWorld::LocalShapeInfo info{-1, index};
            cs = HitCollider(o, &info, tri);
        }
        if (!cs || !cs->collider || !InMask(cs, layerMask)) return 0;
        if (seen.insert(cs).second) found.push_back(cs->collider);
        return 0;
    }
};
}  // namespace

// Sweeps a sphere and reports the nearest collider it runs into. Colliders already overlapping at
// the start are passed over; OverlapSphere finds those. The radius must be above zero, and
// distances are limited as for rays.
bool Physics::SphereCast(const Vector3& origin, float radius, const Vector3& direction, RaycastHit& hit,
                         float maxDistance, int layerMask, bool queryTriggers) {
    const float len = direction.magnitude();
    if (!(len > 1e-12f) || !(maxDistance > 0) || !(radius > 0)) return false;
    const float dist = std::min(maxDistance, kMaxRay);
    const btVector3 from = ToBt(origin), to = ToBt(origin + direction * (dist / len));
    WorldImpl& w = SyncedWorld();
    btSphereShape sphere(radius);
    SweepCallback cb;
    cb.layerMask = layerMask;
    cb.triggers = queryTriggers;
    w.world->convexSweepTest(&sphere, btTransform(btQuaternion::getIdentity(), from),
                             btTransform(btQuaternion::getIdentity(), to), cb, 0.0f);
    if (!cb.best) return false;
    // The distance is how far the sphere's center travelled, not how far the contact point is from
    // the origin. A fraction of 0.25 over 20 units gives 5.
    FillHit(hit, cb.best, cb.point, cb.normal, cb.m_closestHitFraction * dist, cb.triangle);
    return true;
}

std::vector<Collider*> Physics::OverlapSphere(const Vector3& center, float radius, int layerMask, bool queryTriggers) {
    // Written as a negated comparison so that NaN is rejected along with negative radii.
    if (!(radius >= 0)) return {};
    WorldImpl& w = SyncedWorld();
    // A radius of zero is allowed and acts as a point test, using a tiny sphere in place of one
    // with no size.
    btSphereShape sphere(std::max(radius, 1e-4f));
    btCollisionObject query;
    query.setCollisionShape(&sphere);
    query.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    OverlapCallback cb;
    cb.self = &query;
    cb.layerMask = layerMask;
    cb.triggers = queryTriggers;
    w.world->contactTest(&query, cb);
    return cb.found;
}

Vector3 Physics::gravity() { return PhysicsWorld::Ensure().gravity(); }
void Physics::set_gravity(const Vector3& g) { PhysicsWorld::Ensure().set_gravity(g); }
void Physics::IgnoreLayerCollision(int a, int b, bool ignore) { PhysicsWorld::Ensure().IgnoreLayerCollision(a, b, ignore); }
bool Physics::GetIgnoreLayerCollision(int a, int b) { return PhysicsWorld::Ensure().GetIgnoreLayerCollision(a, b); }
void Physics::SyncTransforms() { PhysicsWorld::Ensure().SyncTransforms(); }

// ---- LayerMask ------------------------------------------------------------------------------------------------

namespace {
// One table shared by all LayerMask functions, built on first use so it is ready even for calls
// made during static initialization. An empty string marks an unnamed layer, such as 3. It is
// returned by reference because Define and ResetToBuiltIn write to it, and nothing here locks it.
std::array<std::string, 32>& LayerNames() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n;
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        return n;
    }();
    return names;
}
}  // namespace

int LayerMask::NameToLayer(const std::string& name) {
    // Without this check an empty name would match the first unnamed slot, layer 3 in the built-in
    // table.
    if (name.empty()) return -1;
    const auto& n = LayerNames();
    for (int i = 0; i < kLayerCount; ++i)
        if (n[static_cast<size_t>(i)] == name) return i;
    return -1;
}

// Gives an empty string both for an index out of range and for a layer without a name.
std::string LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= kLayerCount) return "";
    return LayerNames()[static_cast<size_t>(layer)];
}

// Combines the bits of the named layers: "Default" and "Water" are layers 0 and 4, so 1 | 16 = 17.
// An unknown name is logged and skipped, and if none is known the mask is 0, which matches no
// layer. Including layer 31 makes the returned int negative; InMask casts it back to unsigned.
int LayerMask::GetMask(const std::vector<std::string>& names) {
    uint32_t mask = 0;
    for (const auto& name : names) {
        const int l = NameToLayer(name);
        if (l < 0) {
            Log::Error("LayerMask::GetMask: no layer is named '{}'", name);
            continue;
        }
        mask |= 1u << l;
    }
    return static_cast<int>(mask);
}
int LayerMask::GetMask(std::initializer_list<std::string> names) { return GetMask(std::vector<std::string>(names)); }

// Names a layer, replacing any earlier name except that of layer 0. On failure it logs the reason
// and leaves the table as it was.
bool LayerMask::Define(int index, const std::string& name) {
    if (index < 0 || index >= kLayerCount) {
        Log::Error("LayerMask::Define: layer index must be 0..31 (got {} for '{}')", index, name);
        return false;
    }
    if (name.empty()) {
        Log::Error("LayerMask::Define: layer {} needs a name", index);
        return false;
    }
    if (index == 0 && name != "Default") {
        Log::Error("LayerMask::Define: layer 0 is 'Default' and cannot be renamed to '{}'", name);
        return false;
    }
    const int existing = NameToLayer(name);
    // A name may belong to one layer only, or NameToLayer would find just the lowest. Defining
    // "Water" for layer 8 fails because layer 4 has it, while repeating it for layer 4 succeeds
    // and changes nothing.
    if (existing >= 0 && existing != index) {
        Log::Error("LayerMask::Define: '{}' already names layer {} (asked for layer {})", name, existing, index);
        return false;
    }
    LayerNames()[static_cast<size_t>(index)] = name;
    return true;
}

// Clears all names before restoring the built-in ones, so names added by Define are lost. The list
// must match the one in LayerNames. Masks computed earlier are plain bits and do not change.
void LayerMask::ResetToBuiltIn() {
    auto& n = LayerNames();
    for (auto& s : n) s.clear();
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
}

}  // namespace engine
