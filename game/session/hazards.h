// Hazards and destructibles that dress a level: pedestrians that fly off as rag dolls (and pay a bonus),
// meteorites, obstacles that break above a relative speed, explosion pushers, frozen fragments, and small
// helpers (delayed removal, forced sleep, deactivate at creation). VizuRivozLevelController carries the score a
// VizuRivoz level needs.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/vector.h"

namespace engine {
class Camera;
class Collider;
class Rigidbody;
struct Collision;
}  // namespace engine

namespace game {

// A collider of the player's car counts as the car for hazards and breakables, whichever part of the car's body
// it is: true when the collider carries `tag` itself, or when it belongs to a car (its body carries the car
// controller) that has a part tagged `tag` (the cabin is the car's "Vehicle" part, the body box its "Player"
// part; a crash with the bonnet is as much a crash as one with the windscreen). A wheel that came off has a body
// of its own and does not count.
bool IsCarPartTagged(const engine::Collider* collider, const std::string& tag);

// The walking figure's animation: walks back and forth sideways (along the figure's own X axis) over `stride`
// metres at `speed` (what the animator of a pedestrian does while it is enabled). It walks on the physics step:
// the figure's bodies are what a car hits, so where it stands must not depend on the frame rate.
class PedestrianWalk : public engine::Component {
    STL_COMPONENT(PedestrianWalk)
public:
    float stride = 3;
    float speed = 1.2f;
    void Start() override;
    void FixedUpdate() override;

private:
    engine::Vector3 origin_;
    float phase_ = 0;
};

class EnemyController : public engine::Component {
    STL_COMPONENT(EnemyController)
public:
    engine::Ref<engine::Component> anim;  // the figure's animation (a PedestrianWalk), disabled when hit
    std::vector<engine::Ref<engine::Rigidbody>> allRig;
    void Start() override;
    void OnTriggerEnter(engine::Collider* other) override;
    void OnTriggerExit(engine::Collider* other) override;

private:
    // Cars (by body) with parts inside the trigger and how many: a car counts once when its first part enters,
    // not once per part.
    std::vector<std::pair<engine::Ref<engine::Rigidbody>, int>> inside_;
};

class MeteoriteController : public engine::Component {
    STL_COMPONENT(MeteoriteController)
public:
    engine::Ref<engine::Rigidbody> rb;
    void Start() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
};

class BreakableObstacle : public engine::Component {
    STL_COMPONENT(BreakableObstacle)
public:
    float relativeSpeedThreshold = 25;
    engine::Ref<engine::GameObject> pieceContainer;
    engine::Ref<engine::AudioSource> sfx;
    void OnCollisionEnter(const engine::Collision& collision) override;
};

// The pieces of a broken obstacle settling (on the piece container, added when it breaks): a piece that stays
// slow (below `slowSpeed` m/s and `slowSpin` rad/s) for `slowSeconds` is put to sleep, so resting debris costs
// the physics nothing until something hits it again; a piece out of sight is switched off, so nobody sees it go:
// from `behindAfterSeconds` after the break on, one more than `behindMetres` behind the player's view (left behind
// by the car), and from `farAfterSeconds` on, one more than `farMetres` from it (fallen off the track). The view
// is where the chase camera rides, worked out from the player car's physics pose (see FixedUpdate). Loose pieces
// tumbling down a slope against the track mesh are most of a smash level's physics, and the car, faster than
// its debris, leaves most of it behind within a second.
class DebrisSettle : public engine::Component {
    STL_COMPONENT(DebrisSettle)
public:
    float slowSpeed = 0.3f;
    float slowSpin = 0.6f;
    float slowSeconds = 0.5f;
    float behindAfterSeconds = 0.5f;
    float farAfterSeconds = 2.0f;
    float farMetres = 60.0f;
    float behindMetres = 3.0f;
    static constexpr float kViewBehindCar = 6.0f;  // the chase camera's distance behind the car

    void Start() override;
    void FixedUpdate() override;

private:
    struct Piece {
        engine::Ref<engine::Rigidbody> rb;
        float slowFor = 0;
    };
    std::vector<Piece> pieces_;
    float age_ = 0;
    engine::Ref<engine::Camera> camera_;
};

class ExplosionController : public engine::Component {
    STL_COMPONENT(ExplosionController)
public:
    float radius = 5;
    float power = 10;
    void OnCollisionEnter(const engine::Collision& collision) override;
};

class C_Fragments : public engine::Component {
    STL_COMPONENT(C_Fragments)
public:
    engine::Ref<engine::Rigidbody> rigid;
    bool broken = false;
    void Awake() override;
    void FixedUpdate() override { Checking(); }
    void OnCollisionEnter(const engine::Collision& collision) override;
    void Checking() {}
};

class C_Obstable : public engine::Component {
    STL_COMPONENT(C_Obstable)
public:
    std::string obstacleName = "Obstacle";
    int points = 10;
    bool isCrashed = false;
    bool isSleeping = false;
    void Awake() override;
};

class VizuRivozLevelController : public engine::Component {
    STL_COMPONENT(VizuRivozLevelController)
public:
    int scoreRequire = 0;
};

class DestroyMultiObjectDelayed : public engine::Component {
    STL_COMPONENT(DestroyMultiObjectDelayed)
public:
    float duration = 1;
    std::vector<engine::Ref<engine::GameObject>> targets;
    void Start() override;
};

class ForceRigidbodySleep : public engine::Component {
    STL_COMPONENT(ForceRigidbodySleep)
public:
    engine::Ref<engine::Rigidbody> targetRigidbody;
    int sleepFrame = 20;
    int sleepFrameCounter = 0;
    // The body is put to sleep already when it is made, not only from Start: how many physics steps run before
    // Start depends on the frame rate (a first frame of 50 ms holds two or three), and a body that moved in them
    // would play the rest of the level differently.
    void Awake() override;
    void Start() override;
    void FixedUpdate() override;
};

class DeactivateOnAwake : public engine::Component {
    STL_COMPONENT(DeactivateOnAwake)
public:
    void Awake() override;
};

}  // namespace game
