#include "game/session/hazards.h"

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/time/time.h"
#include "engine/tween/tween.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/session/game_manager.h"
#include "game/session/session_events.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace game {

bool IsCarPartTagged(const engine::Collider* collider, const std::string& tag) {
    if (!collider || !collider->gameObject()) return false;
    if (collider->gameObject()->CompareTag(tag)) return true;
    engine::Rigidbody* rb = collider->attachedRigidbody();
    if (!rb || !rb->GetComponent<engine::CarController>()) return false;
    for (engine::Collider* part : rb->gameObject()->GetComponentsInChildren<engine::Collider>(false))
        if (part->attachedRigidbody() == rb && part->gameObject()->CompareTag(tag)) return true;
    return false;
}

namespace {

// Where a collider is as the physics world has it: a collider of a body rides with the body's own pose, not with
// its Transform, which an interpolated body (the player's car) has between two steps at a place that depends on
// the frame rate. The offset inside the body comes from the local poses of the objects in between.
engine::Vector3 PhysicsPosition(const engine::Collider* c) {
    const engine::Transform* t = c->transform();
    const engine::Rigidbody* body = c->attachedRigidbody();
    if (!body) return t->position();
    const engine::Transform* root = body->transform();
    engine::Vector3 local = engine::Vector3::zero();
    for (; t && t != root; t = t->parent()) {
        const engine::Vector3& s = t->localScale();
        local = t->localPosition() + t->localRotation() * engine::Vector3{s.x * local.x, s.y * local.y, s.z * local.z};
    }
    if (t != root) return c->transform()->position();
    const engine::Vector3 s = root->lossyScale();
    return body->position() + body->rotation() * engine::Vector3{s.x * local.x, s.y * local.y, s.z * local.z};
}

}  // namespace

// ---- pedestrian ----

void PedestrianWalk::Start() { origin_ = transform()->localPosition(); }

void PedestrianWalk::FixedUpdate() {
    if (stride <= 0 || speed <= 0) return;
    phase_ += engine::Time::fixedDeltaTime() * speed / stride;
    const float x = std::sin(phase_ * 6.2831853f) * stride * 0.5f;
    // Along the figure's own sideways axis, whichever way the designer turned it.
    transform()->set_localPosition(origin_ + transform()->localRotation() * engine::Vector3{x, 0, 0});
}

void EnemyController::Start() {
    allRig.clear();
    for (auto* rb : gameObject()->GetComponentsInChildren<engine::Rigidbody>(true)) {
        rb->isKinematic = true;
        allRig.push_back(rb);
    }
}

void EnemyController::OnTriggerEnter(engine::Collider* other) {
    if (!IsCarPartTagged(other, "Player")) return;
    if (engine::Rigidbody* body = other->attachedRigidbody()) {
        auto it = std::find_if(inside_.begin(), inside_.end(), [&](const auto& e) { return e.first.get() == body; });
        if (it != inside_.end()) {
            ++it->second;  // another part of a car that is already in
            return;
        }
        inside_.emplace_back(body, 1);
    }
    if (anim) anim->set_enabled(false);
    float kmh = 0;
    if (engine::VehicleSystem* v = engine::VehicleSystem::Find())
        if (engine::CarController* car = v->activePlayerCar()) kmh = car->speedKmh();
    const float magnitude = static_cast<float>(static_cast<int>(0.7f * kmh));
    // Away from the car part as the physics step has it (the hit is a step's event).
    const engine::Vector3 dir = (transform()->position() - PhysicsPosition(other)).normalized();
    for (auto& r : allRig) {
        engine::Rigidbody* rb = r.get();
        if (!rb) continue;
        rb->isKinematic = false;
        rb->useGravity = true;
        rb->AddForce(dir * magnitude, engine::ForceMode::Impulse);
    }
    UIManager* ui = UIManager::Instance.get();
    if (ui && ui->textFatality && !ui->textFatality->gameObject()->activeSelf()) {
        engine::Text* t = ui->textFatality.get();
        t->gameObject()->SetActive(true);
        t->richText = true;
        engine::Tween::ToText([t] { return t->text; }, [t](const std::string& s) { t->text = s; }, "FATALITY", 0.5f)
            .SetTarget(t);
    }
    if (GameManager* gm = GameManager::Instance.get()) gm->countBonus += 1;
    SessionEvents::Emit("pedestrian", std::to_string(GameManager::Instance ? GameManager::Instance->countBonus : 0));
}

void EnemyController::OnTriggerExit(engine::Collider* other) {
    engine::Rigidbody* body = other ? other->attachedRigidbody() : nullptr;
    auto it = std::find_if(inside_.begin(), inside_.end(), [&](const auto& e) { return e.first.get() == body; });
    if (it != inside_.end() && --it->second <= 0) inside_.erase(it);
    // Cars that went away without leaving (destroyed) are dropped too.
    std::erase_if(inside_, [](const auto& e) { return !e.first; });
}

// ---- meteorite ----

void MeteoriteController::Start() {
    rb = GetComponent<engine::Rigidbody>();
    if (rb) rb->AddForce({0, -1000, 0}, engine::ForceMode::Acceleration);
}

void MeteoriteController::OnCollisionEnter(const engine::Collision& collision) {
    if (IsCarPartTagged(collision.collider, "Player"))
        engine::Debug::Log("Hit {}", collision.collider->name());
    if (rb) rb->useGravity = true;
    gameObject()->SetActive(false);
}

// ---- breakable obstacle ----

void BreakableObstacle::OnCollisionEnter(const engine::Collision& collision) {
    if (!IsCarPartTagged(collision.collider, "Vehicle")) return;
    if (collision.relativeVelocity.magnitude() <= relativeSpeedThreshold) return;
    gameObject()->SetActive(false);
    if (pieceContainer) {
        pieceContainer->SetActive(true);
        if (!pieceContainer->GetComponent<DebrisSettle>()) pieceContainer->AddComponent<DebrisSettle>();
    }
    if (sfx) sfx->Play();
    SessionEvents::Emit("break", gameObject()->name());
}

// ---- debris settling ----

void DebrisSettle::Start() {
    for (auto* rb : gameObject()->GetComponentsInChildren<engine::Rigidbody>(false)) pieces_.push_back({rb, 0});
}

void DebrisSettle::FixedUpdate() {
    const float dt = engine::Time::fixedDeltaTime();
    age_ += dt;
    // The player's view, from the player car's physics pose: the chase camera rides `kViewBehindCar` metres
    // behind the car looking its way. The camera itself moves once per drawn frame, so taking it would make which
    // pieces are switched off (and so how a smash level plays on) depend on the frame rate. Without a car (a
    // scene of its own), the main camera.
    bool viewer = false;
    engine::Vector3 eye, look;
    const bool checkBehind = age_ >= behindAfterSeconds, checkFar = age_ >= farAfterSeconds;
    if (checkBehind || checkFar) {
        engine::VehicleSystem* vehicles = engine::VehicleSystem::Find();
        if (engine::CarController* car = vehicles ? vehicles->activePlayerCar() : nullptr; car && car->body()) {
            engine::Vector3 heading = car->rotation() * engine::Vector3::forward();
            heading.y = 0;
            look = heading.sqrMagnitude() > 1e-4f ? heading.normalized() : engine::Vector3::forward();
            eye = car->position() - look * kViewBehindCar;
            viewer = true;
        } else {
            // Looked up once (finding it walks every camera), not at every step of every heap of debris.
            if (!camera_) camera_ = engine::Camera::main();
            if (engine::Camera* cam = camera_.get()) {
                eye = cam->transform()->position();
                look = cam->transform()->forward();
                viewer = true;
            }
        }
    }
    bool gone = false;
    for (Piece& p : pieces_) {
        engine::Rigidbody* rb = p.rb.get();
        if (!rb) {
            gone = true;
            continue;
        }
        if (rb->isKinematic || !rb->gameObject()->activeInHierarchy()) continue;
        const engine::Vector3 away = rb->position() - eye;
        if (viewer && ((checkFar && away.sqrMagnitude() > farMetres * farMetres) ||
                       (checkBehind && engine::Vector3::Dot(away, look) < -behindMetres))) {
            rb->gameObject()->SetActive(false);  // out of sight: far away, or behind the view
            p.rb = {};
            gone = true;
            continue;
        }
        if (rb->IsSleeping()) {
            p.slowFor = 0;
            continue;
        }
        const bool slow = rb->velocity().sqrMagnitude() < slowSpeed * slowSpeed &&
                          rb->angularVelocity().sqrMagnitude() < slowSpin * slowSpin;
        p.slowFor = slow ? p.slowFor + dt : 0.0f;
        if (p.slowFor >= slowSeconds) {
            rb->Sleep();
            p.slowFor = 0;
        }
    }
    // Pieces switched off (or destroyed) are done with; once all are, so is this heap of debris.
    if (gone) std::erase_if(pieces_, [](const Piece& p) { return !p.rb; });
    if (pieces_.empty()) set_enabled(false);
}

// ---- explosion pusher ----

void ExplosionController::OnCollisionEnter(const engine::Collision&) {
    const engine::Vector3 at = transform()->position();
    for (engine::Collider* c : engine::Physics::OverlapSphere(at, radius)) {
        if (engine::Rigidbody* rb = c->attachedRigidbody()) rb->AddExplosionForce(power, at, radius, 3.0f);
    }
}

// ---- fragment ----

void C_Fragments::Awake() {
    rigid = GetComponent<engine::Rigidbody>();
    if (rigid) rigid->Sleep();
}

void C_Fragments::OnCollisionEnter(const engine::Collision& collision) {
    if (collision.relativeVelocity.magnitude() < 0.05f || !collision.gameObject) return;
    if (collision.gameObject->layer() == engine::LayerMask::NameToLayer("Fragment")) return;
    if (rigid) rigid->isKinematic = false;
}

// ---- obstacle record ----

void C_Obstable::Awake() {
    if (!isSleeping) return;
    if (auto* rb = gameObject()->GetComponentInChildren<engine::Rigidbody>(true)) rb->Sleep();
}

// ---- helpers ----

void DestroyMultiObjectDelayed::Start() {
    for (auto& t : targets)
        if (t) engine::Destroy(t.get(), duration);
}

void ForceRigidbodySleep::Awake() {
    if (engine::Rigidbody* rb = GetComponent<engine::Rigidbody>()) rb->Sleep();
}

void ForceRigidbodySleep::Start() {
    targetRigidbody = GetComponent<engine::Rigidbody>();
    sleepFrameCounter = sleepFrame;
}

void ForceRigidbodySleep::FixedUpdate() {
    if (sleepFrameCounter < 0) return;
    if (targetRigidbody) targetRigidbody->Sleep();
    sleepFrameCounter -= 1;
}

void DeactivateOnAwake::Awake() { gameObject()->SetActive(false); }

}  // namespace game
