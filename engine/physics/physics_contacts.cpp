// Contacts: which pairs the broadphase lets through, the combined material of each contact point (static or
// sliding friction, bounce), smoothing of contacts on internal mesh edges, and after a step the scan of the
// touching solid pairs and of the trigger overlaps (physics_events.cpp turns them into callbacks).
#include <algorithm>
#include <cmath>
#include <iterator>

#include "engine/log/log.h"
#include "engine/physics/bullet_internal.h"

namespace engine::physics_detail {

namespace {

// Velocity below which a contact counts as not sliding (static friction applies).
constexpr float kStaticSlipSpeed = 0.05f;

btVector3 PointVelocity(const btCollisionObject* o, const btVector3& p) {
    if (const btRigidBody* b = btRigidBody::upcast(o)) return b->getVelocityInLocalPoint(p - b->getCenterOfMassPosition());
    return {0, 0, 0};
}

void ApplyMaterial(btManifoldPoint& cp, const btCollisionObject* o0, const btCollisionObject* o1,
                   const ColliderState* c0, const ColliderState* c1) {
    const MaterialValues m = CombineMaterials(c0->material, c1->material);
    float friction = m.dynamicFriction;
    if (m.staticFriction != m.dynamicFriction) {
        btVector3 rel = PointVelocity(o0, cp.getPositionWorldOnA()) - PointVelocity(o1, cp.getPositionWorldOnB());
        rel -= cp.m_normalWorldOnB * rel.dot(cp.m_normalWorldOnB);
        if (rel.length() < kStaticSlipSpeed) friction = m.staticFriction;
    }
    cp.m_combinedFriction = std::max(0.0f, friction);
    cp.m_combinedRestitution = std::clamp(m.bounciness, 0.0f, 1.0f);
}

bool IsTriangleMesh(const btCollisionObjectWrapper* w) {
    if (w->getCollisionShape()->getShapeType() != TRIANGLE_SHAPE_PROXYTYPE) return false;
    const int root = w->getCollisionObject()->getCollisionShape()->getShapeType();
    return root == TRIANGLE_MESH_SHAPE_PROXYTYPE || root == SCALED_TRIANGLE_MESH_SHAPE_PROXYTYPE;
}

// A contact whose normal is (now) the triangle's own normal measures its depth to the triangle's plane. The
// narrow phase measured it along its first normal, which near a seam can be far deeper than the surface is.
// Mesh on side B.
void ResetFaceDepth(btManifoldPoint& cp, const btCollisionObjectWrapper* mesh) {
    const auto* tri = static_cast<const btTriangleShape*>(mesh->getCollisionShape());
    const btTransform& t = mesh->getWorldTransform();
    btVector3 n = t.getBasis() * (tri->m_vertices1[1] - tri->m_vertices1[0]).cross(tri->m_vertices1[2] - tri->m_vertices1[0]);
    if (n.length2() < 1e-12f) return;
    n.normalize();
    if (n.dot(cp.m_normalWorldOnB) < 0.9999f) return;
    const btVector3 pA = cp.m_positionWorldOnA;
    cp.m_distance1 = n.dot(pA - t * tri->m_vertices1[0]);
    cp.m_positionWorldOnB = pA - cp.m_normalWorldOnB * cp.m_distance1;
    cp.m_localPointB = t.invXform(cp.m_positionWorldOnB);
}

// Bullet's edge smoothing expects the mesh to be the point's side B. Which side a mesh lands on depends on the
// broadphase's pair order (the older proxy is side A), so a mesh on side A is smoothed on a mirrored copy of
// the point and the result mirrored back.
void SmoothMeshEdge(btManifoldPoint& cp, const btCollisionObjectWrapper* mesh, const btCollisionObjectWrapper* other,
                    int part, int index, bool meshIsA) {
    if (!meshIsA) {
        btAdjustInternalEdgeContacts(cp, mesh, other, part, index);
        ResetFaceDepth(cp, mesh);
        return;
    }
    btManifoldPoint m = cp;
    m.m_localPointB = cp.m_localPointA;
    m.m_localPointA = cp.m_localPointB;
    m.m_positionWorldOnB = cp.m_positionWorldOnA;
    m.m_positionWorldOnA = cp.m_positionWorldOnB;
    m.m_normalWorldOnB = -cp.m_normalWorldOnB;
    btAdjustInternalEdgeContacts(m, mesh, other, part, index);
    ResetFaceDepth(m, mesh);
    cp.m_normalWorldOnB = -m.m_normalWorldOnB;
    cp.m_distance1 = m.m_distance1;
    cp.m_positionWorldOnA = m.m_positionWorldOnB;
    cp.m_localPointA = m.m_localPointB;
}

}  // namespace

MaterialValues MaterialValues::Of(const PhysicMaterial* m) {
    MaterialValues v;
    if (!m) return v;
    v.dynamicFriction = m->dynamicFriction;
    v.staticFriction = m->staticFriction;
    v.bounciness = m->bounciness;
    v.frictionCombine = m->frictionCombine;
    v.bounceCombine = m->bounceCombine;
    return v;
}

bool FilterCallback::needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
        !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
        return false;
    const auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
    const auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
    const int c0 = o0->getUserIndex(), c1 = o1->getUserIndex();
    const bool t0 = IsTriggerClass(c0), t1 = IsTriggerClass(c1);
    if (t0 && t1) return false;
    if (t0 || t1) return c0 == kBody || c1 == kBody || c0 == kBodyTrigger || c1 == kBodyTrigger;
    // Two solids: at least one must be a dynamic body.
    return !o0->isStaticOrKinematicObject() || !o1->isStaticOrKinematicObject();
}

MaterialValues CombineMaterials(const MaterialValues& a, const MaterialValues& b) {
    MaterialValues r;
    r.dynamicFriction = PhysicMaterial::Combine(a.dynamicFriction, a.frictionCombine, b.dynamicFriction, b.frictionCombine);
    r.staticFriction = PhysicMaterial::Combine(a.staticFriction, a.frictionCombine, b.staticFriction, b.frictionCombine);
    r.bounciness = PhysicMaterial::Combine(a.bounciness, a.bounceCombine, b.bounciness, b.bounceCombine);
    return r;
}

bool ContactAddedCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                          const btCollisionObjectWrapper* w1, int part1, int index1) {
    // Smooth internal mesh edges: a contact on the seam between two triangles takes the surface's normal, so a
    // wheel or a box sliding over a track piece does not catch on the seams.
    if (IsTriangleMesh(w1))
        SmoothMeshEdge(cp, w1, w0, part1, index1, false);
    else if (IsTriangleMesh(w0))
        SmoothMeshEdge(cp, w0, w1, part0, index0, true);
    const btCollisionObject* o0 = w0->getCollisionObject();
    const btCollisionObject* o1 = w1->getCollisionObject();
    if (IsOurs(o0) && IsOurs(o1)) {
        const ColliderState* c0 = WorldImpl::ColliderFor(o0, index0);
        const ColliderState* c1 = WorldImpl::ColliderFor(o1, index1);
        if (c0 && c1) ApplyMaterial(cp, o0, o1, c0, c1);
    }
    return true;
}

void WorldImpl::WakeTouching(ColliderState& cs) {
    const btCollisionObject* own = cs.object ? cs.object.get() : nullptr;
    const btCollisionObject* body = cs.owner && cs.owner->body ? cs.owner->body.get() : nullptr;
    if (cs.owner && cs.owner->body && !cs.isTrigger) Wake(*cs.owner);
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        const btCollisionObject* other = (o0 == own || o0 == body) ? o1 : (o1 == own || o1 == body) ? o0 : nullptr;
        if (!other) continue;
        if (btRigidBody* rb = const_cast<btRigidBody*>(btRigidBody::upcast(other)); rb && !rb->isStaticOrKinematicObject()) {
            if (BodyState* bs = BodyOf(rb))
                Wake(*bs);
            else
                rb->activate(true);
        }
    }
}

void WorldImpl::RefreshFriction() {
    contactsCarry = false;
    const int n = dispatcher->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!IsOurs(o0) || !IsOurs(o1)) continue;
        for (int j = 0; j < m->getNumContacts(); ++j) {
            btManifoldPoint& pt = m->getContactPoint(j);
            const ColliderState* c0 = ColliderFor(o0, pt.m_index0);
            const ColliderState* c1 = ColliderFor(o1, pt.m_index1);
            if (c0 && c1) ApplyMaterial(pt, o0, o1, c0, c1);
        }
    }
}

// Sleeping bodies and static colliders: Bullet neither collides nor solves a pair of two of them, so their
// manifolds are as the last scan saw them.
bool WorldImpl::Quiet(const btCollisionObject* o) const {
    switch (o->getUserIndex()) {
        case kStaticCollider: return true;
        case kBody: {
            if (o->isActive()) return false;
            return static_cast<const BodyState*>(o->getUserPointer())->seenStep != steps;
        }
        default: return false;
    }
}

namespace {
const btCollisionObject* SolidObject(const ColliderState* cs) {
    if (cs->owner && !cs->isTrigger) return cs->owner->body.get();
    return cs->object.get();
}
// Whether every contact point of the object is of one collider (a static collider, a body of one shape).
bool OneCollider(const btCollisionObject* o) {
    const int c = o->getUserIndex();
    return c == kStaticCollider || (c == kBody && static_cast<const BodyState*>(o->getUserPointer())->direct);
}
bool ScanOrder(const PairEntry& x, const PairEntry& y) {
    if (x.a != y.a) return x.a->seq < y.a->seq;
    if (x.b != y.b) return x.b->seq < y.b->seq;
    return x.order < y.order;
}
}  // namespace

// Touching solid pairs, sorted (the entries of one pair in manifold order). With `carry`, pairs of two quiet
// objects are taken from the last step's list and their manifolds skipped.
void WorldImpl::ScanSolid(std::vector<PairEntry>& solid, bool carry) {
    const int n = dispatcher->getNumManifolds();
    uint32_t order = 0;
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        const int nc = m->getNumContacts();
        if (nc == 0) continue;
        const btCollisionObject* o0 = m->getBody0();
        const btCollisionObject* o1 = m->getBody1();
        if (!IsOurs(o0) || !IsOurs(o1)) continue;
        if (IsTriggerClass(o0->getUserIndex()) || IsTriggerClass(o1->getUserIndex())) continue;  // ScanTriggers
        if (carry && Quiet(o0) && Quiet(o1)) continue;
        if (OneCollider(o0) && OneCollider(o1)) {
            // Every point is of the same two colliders: the pair touches if any point does.
            ColliderState* c0 = ColliderFor(o0, -1);
            ColliderState* c1 = ColliderFor(o1, -1);
            if (!c0 || !c1 || !c0->collider || !c1->collider) continue;
            const bool refresh = c0->material.staticFriction != c0->material.dynamicFriction ||
                                 c1->material.staticFriction != c1->material.dynamicFriction;
            bool touches = false;
            for (int j = 0; j < nc && (refresh || !touches); ++j) {
                btManifoldPoint& pt = m->getContactPoint(j);
                if (refresh) ApplyMaterial(pt, o0, o1, c0, c1);
                touches = touches || pt.getDistance() <= 0.001f || pt.getAppliedImpulse() > 0.0f;
            }
            if (!touches) continue;
            PairEntry e;
            e.aIsBody0 = c0->seq < c1->seq;
            e.a = e.aIsBody0 ? c0 : c1;
            e.b = e.aIsBody0 ? c1 : c0;
            e.manifold = m;
            e.order = order++;
            solid.push_back(e);
            continue;
        }
        ColliderState* lastA = nullptr;
        ColliderState* lastB = nullptr;
        for (int j = 0; j < nc; ++j) {
            btManifoldPoint& pt = m->getContactPoint(j);
            ColliderState* c0 = ColliderFor(o0, pt.m_index0);
            ColliderState* c1 = ColliderFor(o1, pt.m_index1);
            if (!c0 || !c1 || !c0->collider || !c1->collider) continue;
            // Sliding or sticking: refresh the friction of contacts whose materials tell the two apart.
            if (c0->material.staticFriction != c0->material.dynamicFriction ||
                c1->material.staticFriction != c1->material.dynamicFriction) {
                ApplyMaterial(pt, o0, o1, c0, c1);
            }
            // A point counts as touching when the surfaces overlap, nearly meet, or it pushed this step.
            if (pt.getDistance() > 0.001f && pt.getAppliedImpulse() <= 0.0f) continue;
            PairEntry e;
            if (c0->seq < c1->seq) {
                e.a = c0;
                e.b = c1;
                e.aIsBody0 = true;
            } else {
                e.a = c1;
                e.b = c0;
                e.aIsBody0 = false;
            }
            if (e.a == lastA && e.b == lastB) continue;
            lastA = e.a;
            lastB = e.b;
            e.manifold = m;
            e.order = order++;
            solid.push_back(e);
        }
    }
    std::sort(solid.begin(), solid.end(), ScanOrder);
    if (!carry) return;
    scratchCarry.clear();
    for (const PairEntry& e : touching)
        if (Quiet(SolidObject(e.a)) && Quiet(SolidObject(e.b))) scratchCarry.push_back(e);
    if (scratchCarry.empty()) return;
    scratchMerge.clear();
    std::merge(solid.begin(), solid.end(), scratchCarry.begin(), scratchCarry.end(), std::back_inserter(scratchMerge));
    std::swap(solid, scratchMerge);
}

void WorldImpl::ScanContacts(std::vector<PairEntry>& solid, std::vector<PairEntry>& trig) {
    const bool carry = contactsCarry;
    ScanSolid(solid, carry);
    if (verify && carry) {
        // The full scan must find the same touching pairs.
        std::vector<PairEntry> full;
        ScanSolid(full, false);
        auto pairs = [](const std::vector<PairEntry>& v) {
            std::vector<std::pair<const ColliderState*, const ColliderState*>> out;
            for (const auto& e : v) {
                const std::pair<const ColliderState*, const ColliderState*> p(e.a, e.b);
                if (out.empty() || out.back() != p) out.push_back(p);
            }
            return out;
        };
        if (pairs(full) != pairs(solid)) {
            ++verifyFaults;
            Log::Error("physics: contacts carried over from the last step differ from a full scan");
        }
    }
    contactsCarry = true;
    ScanTriggers(trig);
    std::sort(trig.begin(), trig.end());
}

void WorldImpl::ScanTriggers(std::vector<PairEntry>& trig) {
    // Each trigger's ghost knows which objects its box overlaps; the world's narrow phase has already measured
    // those pairs. A pair overlaps when one of its contact points has the shapes interpenetrating.
    btOverlappingPairCache* worldPairs = broadphase->getOverlappingPairCache();
    btManifoldArray manifolds;
    for (ColliderState* cs : ghosts) {
        if (!cs->isTrigger || !cs->inWorld || !cs->collider || !cs->object) continue;
        auto* ghost = static_cast<btPairCachingGhostObject*>(cs->object.get());
        btBroadphasePairArray& pairs = ghost->getOverlappingPairCache()->getOverlappingPairArray();
        for (int i = 0; i < pairs.size(); ++i) {
            const btBroadphasePair* wp = worldPairs->findPair(pairs[i].m_pProxy0, pairs[i].m_pProxy1);
            if (!wp || !wp->m_algorithm) continue;
            manifolds.resize(0);
            wp->m_algorithm->getAllContactManifolds(manifolds);
            for (int k = 0; k < manifolds.size(); ++k) {
                const btPersistentManifold* m = manifolds[k];
                const bool ghostIs0 = m->getBody0() == ghost;
                const btCollisionObject* other = ghostIs0 ? m->getBody1() : m->getBody0();
                if (!IsOurs(other)) continue;
                ColliderState* last = nullptr;
                for (int j = 0; j < m->getNumContacts(); ++j) {
                    const btManifoldPoint& pt = m->getContactPoint(j);
                    if (pt.getDistance() >= 0.0f) continue;
                    ColliderState* oc = ColliderFor(other, ghostIs0 ? pt.m_index1 : pt.m_index0);
                    if (!oc || !oc->collider || oc == last) continue;
                    last = oc;
                    PairEntry e;
                    e.a = cs;
                    e.b = oc;
                    e.aIsBody0 = ghostIs0;
                    e.manifold = m;
                    trig.push_back(e);
                }
            }
        }
    }
}

}  // namespace engine::physics_detail
