// Contact and trigger events after a step: this step's trigger overlaps compared with the last step's (enter and
// exit once per overlap), solid pairs that started touching (collision enter, with its contact points, impulse
// and relative velocity, to both sides), delivered to the components of each collider's object and its body's.
#include <algorithm>
#include <utility>

#include "engine/core/game_object.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/collision.h"

namespace engine::physics_detail {

namespace {

void AppendReceivers(GameObject* go, std::vector<Ref<Component>>& out) {
    if (!go || !go->alive() || !go->activeInHierarchy() || go->destroyRequested) return;
    for (auto& c : go->components()) {
        const auto& st = c->engineState();
        // Disabled components hear contacts too, so a script can switch itself on in response to one.
        if (st.destroyed || !st.awoken) continue;
        out.emplace_back(c.get());
    }
}

// Components that hear about a collider's contacts: those of its object and of its body's object.
std::vector<Ref<Component>> Receivers(Collider* c) {
    std::vector<Ref<Component>> out;
    if (!c) return out;
    GameObject* go = c->gameObject();
    AppendReceivers(go, out);
    GameObject* bodyGo = nullptr;
    if (ColliderState* cs = c->physicsState()) {
        if (cs->owner && cs->owner->rb) bodyGo = cs->owner->rb->gameObject();
    } else if (go) {
        // The collider is leaving the world (disabled or destroyed): its exits still reach the body's object.
        if (Rigidbody* rb = go->GetComponentInParent<Rigidbody>()) bodyGo = rb->gameObject();
    }
    if (bodyGo && bodyGo != go) AppendReceivers(bodyGo, out);
    return out;
}

}  // namespace

namespace {
// Unique pairs of a sorted list.
std::vector<PairEntry> UniquePairs(const std::vector<PairEntry>& v) {
    std::vector<PairEntry> out;
    out.reserve(v.size());
    for (const auto& e : v)
        if (out.empty() || !out.back().samePair(e)) out.push_back(e);
    return out;
}

struct CollisionEvent {
    Ref<Collider> self;
    Collision collision;
    std::vector<Ref<Component>> receivers;
};

// Builds the collision as seen from side `aSide` (true: the pair's a) from every manifold entry of the pair.
Collision BuildCollision(const std::vector<PairEntry>& entries, size_t first, size_t last, bool aSide) {
    const PairEntry& head = entries[first];
    ColliderState* self = aSide ? head.a : head.b;
    ColliderState* other = aSide ? head.b : head.a;
    Collision c;
    c.collider = other->collider;
    c.rigidbody = other->owner && !other->isTrigger ? other->owner->rb : nullptr;
    c.gameObject = other->collider->gameObject();
    c.transform = c.rigidbody ? c.rigidbody->transform() : other->collider->transform();
    btVector3 impulse(0, 0, 0);
    btVector3 relVel(0, 0, 0);
    int count = 0;
    for (size_t k = first; k < last; ++k) {
        const PairEntry& e = entries[k];
        const btPersistentManifold* m = e.manifold;
        // Is `self` the manifold's body 0?
        const bool selfIsBody0 = aSide ? e.aIsBody0 : !e.aIsBody0;
        const btCollisionObject* selfObj = selfIsBody0 ? m->getBody0() : m->getBody1();
        const btCollisionObject* otherObj = selfIsBody0 ? m->getBody1() : m->getBody0();
        const BodyState* sb = WorldImpl::BodyOf(selfObj);
        const BodyState* ob = WorldImpl::BodyOf(otherObj);
        for (int j = 0; j < m->getNumContacts(); ++j) {
            const btManifoldPoint& pt = m->getContactPoint(j);
            const ColliderState* c0 = WorldImpl::ColliderFor(m->getBody0(), pt.m_index0);
            const ColliderState* c1 = WorldImpl::ColliderFor(m->getBody1(), pt.m_index1);
            const ColliderState* cs = selfIsBody0 ? c0 : c1;
            const ColliderState* co = selfIsBody0 ? c1 : c0;
            if (cs != self || co != other) continue;
            // Bullet's normal points from body 1 toward body 0.
            const btVector3 n = selfIsBody0 ? pt.m_normalWorldOnB : -pt.m_normalWorldOnB;
            const btVector3 p = (pt.getPositionWorldOnA() + pt.getPositionWorldOnB()) * 0.5f;
            ContactPoint cp;
            cp.point = FromBt(p);
            cp.normal = FromBt(n);
            cp.separation = pt.getDistance();
            cp.thisCollider = self->collider;
            cp.otherCollider = other->collider;
            c.contacts.push_back(cp);
            impulse += n * pt.getAppliedImpulse() + pt.m_lateralFrictionDir1 * pt.m_appliedImpulseLateral1 * (selfIsBody0 ? 1.f : -1.f) +
                       pt.m_lateralFrictionDir2 * pt.m_appliedImpulseLateral2 * (selfIsBody0 ? 1.f : -1.f);
            auto vel = [&](const BodyState* b) {
                if (!b || !b->body) return btVector3(0, 0, 0);
                return b->preLin + b->preAng.cross(p - b->body->getCenterOfMassPosition());
            };
            relVel += vel(ob) - vel(sb);
            ++count;
        }
    }
    c.impulse = FromBt(impulse);
    c.relativeVelocity = count ? FromBt(relVel / static_cast<float>(count)) : Vector3::zero();
    return c;
}
}  // namespace

void WorldImpl::DeliverStepEvents(const std::vector<PairEntry>& solid, const std::vector<PairEntry>& trig) {
    // Triggers: compare this step's overlaps with the last step's.
    std::vector<PairEntry> nowTrig = UniquePairs(trig);
    std::vector<std::pair<Ref<Collider>, Ref<Collider>>> enters, exits;
    {
        size_t i = 0, j = 0;
        while (i < overlaps.size() || j < nowTrig.size()) {
            if (j == nowTrig.size() || (i < overlaps.size() && overlaps[i] < nowTrig[j])) {
                exits.emplace_back(overlaps[i].a->collider, overlaps[i].b->collider);
                ++i;
            } else if (i == overlaps.size() || nowTrig[j] < overlaps[i]) {
                enters.emplace_back(nowTrig[j].a->collider, nowTrig[j].b->collider);
                ++j;
            } else {
                ++i;
                ++j;
            }
        }
    }
    overlaps = std::move(nowTrig);

    // Collisions: pairs that started touching.
    std::vector<CollisionEvent> events;
    std::vector<PairEntry>& nowTouch = scratchTouch;
    nowTouch.clear();
    size_t old = 0;
    for (size_t i = 0; i < solid.size();) {
        size_t k = i + 1;
        while (k < solid.size() && solid[k].samePair(solid[i])) ++k;
        const PairEntry& e = solid[i];
        while (old < touching.size() && touching[old] < e) ++old;
        const bool wasTouching = old < touching.size() && touching[old].samePair(e);
        if (!wasTouching) {
            for (bool aSide : {true, false}) {
                ColliderState* self = aSide ? e.a : e.b;
                CollisionEvent ev;
                ev.self = self->collider;
                ev.collision = BuildCollision(solid, i, k, aSide);
                ev.receivers = Receivers(self->collider);
                events.push_back(std::move(ev));
            }
        }
        nowTouch.push_back(e);
        i = k;
    }
    std::swap(touching, nowTouch);

    for (auto& [t, o] : exits)
        if (t && o) DeliverTrigger(false, t.get(), o.get());
    for (auto& [t, o] : enters)
        if (t && o) DeliverTrigger(true, t.get(), o.get());
    for (auto& ev : events) {
        // Skip events whose colliders went away during earlier callbacks.
        if (!ev.self || !ev.collision.collider || !ev.collision.collider->alive()) continue;
        for (auto& r : ev.receivers)
            if (Component* c = r.get(); c && !c->engineState().destroyed) c->OnCollisionEnter(ev.collision);
    }
}

void DeliverTrigger(bool enter, Collider* trigger, Collider* other) {
    Ref<Collider> tr(trigger), ot(other);
    auto tRecv = Receivers(trigger);
    auto oRecv = Receivers(other);
    for (auto& r : tRecv) {
        Component* c = r.get();
        if (!c || !ot || c->engineState().destroyed) continue;
        enter ? c->OnTriggerEnter(ot.get()) : c->OnTriggerExit(ot.get());
    }
    for (auto& r : oRecv) {
        Component* c = r.get();
        if (!c || !tr || c->engineState().destroyed) continue;
        enter ? c->OnTriggerEnter(tr.get()) : c->OnTriggerExit(tr.get());
    }
}

}  // namespace engine::physics_detail
