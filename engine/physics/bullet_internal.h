// Internals of the physics layer: the Bullet side of bodies, colliders and the world.
// Only engine/physics/*.cpp include this file (it is the one place Bullet headers come in).
#pragma once

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector.h"
#include "engine/physics/collider.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"

namespace engine::physics_detail {

inline btVector3 ToBt(const Vector3& v) { return {v.x, v.y, v.z}; }
inline Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// Same Hamilton algebra on both sides (x, y, z, w): the engine's left-handedness is only in how axes are read,
// so components copy straight across.
inline btQuaternion ToBt(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
inline Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
inline btTransform MakeBt(const Vector3& p, const Quaternion& q) { return btTransform(ToBt(q), ToBt(p)); }

// What a Bullet collision object of ours is (its user index). Objects of other code keep Bullet's default -1.
enum ObjectClass : int {
    kStaticCollider = 0x5710,
    kStaticTrigger,
    kBody,
    kBodyTrigger,
};
inline bool IsOurs(const btCollisionObject* o) {
    const int c = o->getUserIndex();
    return c >= kStaticCollider && c <= kBodyTrigger;
}
inline bool IsTriggerClass(int c) { return c == kStaticTrigger || c == kBodyTrigger; }

struct MaterialValues {
    float dynamicFriction = 0.6f;
    float staticFriction = 0.6f;
    float bounciness = 0.0f;
    PhysicMaterialCombine frictionCombine = PhysicMaterialCombine::Average;
    PhysicMaterialCombine bounceCombine = PhysicMaterialCombine::Average;
    bool operator==(const MaterialValues&) const = default;
    static MaterialValues Of(const PhysicMaterial* m);
};

// A mesh's collision data, shared by every collider that uses the same mesh at the same version.
struct MeshShapeData {
    std::weak_ptr<Mesh> mesh;
    uint64_t version = 0;
    std::vector<float> vertices;  // xyz
    std::vector<int> indices;     // three per triangle, all sub-meshes
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> bvh;
    std::unique_ptr<btTriangleInfoMap> edgeInfo;
    std::vector<btVector3> hullPoints;  // convex hull (simplified for big meshes)
    int triangleCount() const { return static_cast<int>(indices.size() / 3); }
    btVector3 vertex(int i) const { return {vertices[3 * i], vertices[3 * i + 1], vertices[3 * i + 2]}; }
};

struct WorldImpl;
struct BodyState;

struct ColliderState {
    Collider* collider = nullptr;  // null once the collider left (kept until the next sync)
    WorldImpl* world = nullptr;
    // Registration order in the world: pairs of colliders are put in this order (never in the order of their
    // addresses, which differ as soon as anything else is allocated differently).
    uint64_t seq = 0;
    // What every sync compares first (kept together).
    uint64_t version = ~0ull;  // Transform::worldVersion when last synced
    int layer = -1;
    bool needsResolve = true;
    bool checkMove = true;  // its transform changed (or it is new): compare the version, pose and layer
    bool isTrigger = false;
    bool builtTriangleMesh = false;  // the shape is the exact triangle mesh
    bool inWorld = false;
    BodyState* owner = nullptr;
    btCollisionShape* shape = nullptr;  // ownedShape or the shared triangle mesh
    MaterialValues material;
    ShapeDesc desc;
    Vector3 scale{1, 1, 1};

    Ref<Collider> ref;
    Transform* watched = nullptr;  // the collider's transform while it is registered
    std::unique_ptr<btCollisionShape> ownedShape;
    float volume = 0;
    std::shared_ptr<MeshShapeData> meshData;
    btTransform centerOffset = btTransform::getIdentity();  // shape pose in the collider object's frame

    int childIndex = -1;  // in the owner's compound (solid colliders)
    btTransform inBody = btTransform::getIdentity();  // shape pose relative to the owner body's origin pose

    // Own Bullet object: static colliders, and every trigger (a pair-caching ghost: the broadphase keeps the
    // list of what its box overlaps, so a step looks only at those candidates).
    std::unique_ptr<btCollisionObject> object;
    int group = 0, mask = 0;

    GameObject* gameObject() const;
    // World pose of the shape (including the centre offset), from Bullet's side.
    btTransform ShapeWorldTransform() const;
};

struct BodyState {
    Rigidbody* rb = nullptr;  // null once the body left
    WorldImpl* world = nullptr;
    std::unique_ptr<btRigidBody> body;
    // What every sync compares first (kept together). Designer values last applied:
    float mass = -1, drag = -1, angularDrag = -1, maxAngular = 50;
    bool kinematic = false, useGravity = true;
    bool direct = false;  // the single collider's shape is the body's shape
    bool inWorld = false;
    bool dirty = true;    // shape / centre of mass need rebuilding
    bool hasMovePos = false, hasMoveRot = false;
    // The per-step set of bodies (WorldImpl::awake): `listed` while in it, `seq` orders it as `bodies` is
    // ordered, `seenStep` is the last step it was in the set (its contacts were looked at then).
    bool listed = false;
    RigidbodyConstraints constraints = RigidbodyConstraints::None;
    int layer = -1;
    uint64_t version = ~0ull;
    uint64_t seq = 0;
    uint64_t seenStep = ~0ull;
    float dampingDt = 0;
    int group = 0, mask = 0;

    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btEmptyShape> empty;
    std::vector<ColliderState*> colliders;  // solid ones, in compound child order
    std::vector<ColliderState*> triggers;
    Vector3 com;           // local centre of mass in use
    Vector3 inertia{1, 1, 1};

    // Interpolation: the last two step poses of the object origin.
    Vector3 prevPos, curPos;
    Quaternion prevRot, curRot;
    bool hasPoses = false;

    // Velocities before the step (for relative velocities of new contacts).
    btVector3 preLin{0, 0, 0}, preAng{0, 0, 0};

    Vector3 movePos;
    Quaternion moveRot;

    // Forces of this fixed step, re-applied on each further sub-step.
    btVector3 stepForce{0, 0, 0}, stepTorque{0, 0, 0};
    bool hasStepForce = false;

    GameObject* gameObject() const;
    // Pose of the object origin (not the centre of mass).
    void OriginPose(Vector3& p, Quaternion& q) const;
    btTransform OriginTransform() const;
};

// One touching pair of colliders (a < b by address) seen in a manifold.
struct PairEntry {
    ColliderState* a = nullptr;
    ColliderState* b = nullptr;
    const btPersistentManifold* manifold = nullptr;
    bool aIsBody0 = true;
    uint32_t order = 0;  // position in the scan (orders the entries of one pair)
    bool operator<(const PairEntry& o) const { return a != o.a ? a->seq < o.a->seq : b->seq < o.b->seq; }
    bool samePair(const PairEntry& o) const { return a == o.a && b == o.b; }
};

struct FilterCallback : btOverlapFilterCallback {
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override;
};

// The Bullet world. After each of its steps it reports the bodies that were simulated (awake) to the physics
// layer, in the pass where Bullet would update motion states (which this layer does not use).
class DynamicsWorld : public btDiscreteDynamicsWorld {
public:
    DynamicsWorld(WorldImpl* impl, btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s,
                  btCollisionConfiguration* c)
        : btDiscreteDynamicsWorld(d, b, s, c), impl_(impl) {}
    void synchronizeMotionStates() override;

private:
    WorldImpl* impl_;
};

struct WorldImpl final : TransformWatcher {
    explicit WorldImpl(PhysicsWorld* owner);
    ~WorldImpl();

    // Transforms of colliders that moved (or whose object's layer changed) since the last sync.
    void TransformChanged(Transform* t) override;
    void TransformGone(Transform* t) override;
    std::vector<Transform*> changedTransforms;
    std::unordered_map<const Transform*, std::vector<ColliderState*>> collidersOn;  // registered colliders by transform
    uint64_t parentChangesSeen = ~0ull;  // Transform::parentChanges at the last sync
    bool reparented = true;              // the running sync comes after a re-parent
    void TakeChangedTransforms();
    // Whether a sync could change this body's pose, centre of mass or inertia (else its values are up to date).
    bool BodyPending(const BodyState& bs) const;

    PhysicsWorld* owner;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btGhostPairCallback> ghostPairs;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<DynamicsWorld> world;
    FilterCallback filter;

    Vector3 gravity{0, -9.81f, 0};
    std::array<uint32_t, 32> collideMask{};  // bit j of row i: layers i and j collide

    std::vector<std::unique_ptr<ColliderState>> colliders;
    std::vector<std::unique_ptr<BodyState>> bodies;
    std::vector<std::unique_ptr<ColliderState>> deadColliders;  // freed at the next sync
    std::vector<std::unique_ptr<BodyState>> deadBodies;
    std::vector<BodyState*> forcedBodies;

    // Bodies that get per-step work: every awake body, every kinematic body with a target or still moving,
    // every interpolated one, and any body whose settings changed since the last step. A body drops out once it
    // sleeps; then the step skips it until something wakes or changes it. Sorted by seq up to awakeSorted.
    std::vector<BodyState*> awake;
    size_t awakeSorted = 0;
    uint64_t nextSeq = 0;
    uint64_t nextColliderSeq = 0;
    // Trigger ghosts in the world.
    std::vector<ColliderState*> ghosts;
    // The last contact scan is complete for pairs of sleeping and static objects (nothing changed them since),
    // so the next scan takes those pairs from `touching` instead of reading their manifolds again.
    bool contactsCarry = false;
    bool verify = false;       // cross-check the awake set and the contact carry-over against full passes
    uint64_t verifyFaults = 0;
    bool structureDirty = true;
    bool shapesPending = false;  // colliders were added since the last sync (built at the frame's end)
    bool filtersDirty = false;
    bool inStep = false;
    float stepDt = 1.0f / 60.0f;
    uint64_t steps = 0;

    struct Hook {
        PhysicsWorld::HookId id;
        PhysicsWorld::StepHook fn;
        bool pre;
    };
    std::vector<Hook> hooks;
    PhysicsWorld::HookId nextHook = 1;

    std::vector<PairEntry> touching;   // solid pairs, sorted, after the last step
    std::vector<PairEntry> overlaps;   // trigger pairs (a = trigger), sorted
    std::vector<PairEntry> scratchSolid, scratchTrig, scratchTouch, scratchCarry, scratchMerge;
    std::unordered_map<const Mesh*, std::weak_ptr<MeshShapeData>> meshCache;

    // Registration (from the components).
    void AddCollider(Collider* c);
    void RemoveCollider(Collider* c);
    void AddBody(Rigidbody* rb);
    void RemoveBody(Rigidbody* rb);

    void Sync(bool forStep = false);  // forStep: the sync right before a step
    void SyncCollider(ColliderState& cs, bool resolveAll);
    void SyncBody(BodyState& bs);
    void Step(float dt);
    void PreUpdate();

    // Helpers.
    BodyState* FindOwner(Collider* c) const;
    void ResolveOwner(ColliderState& cs);
    void BuildShape(ColliderState& cs);
    void PlaceOwnObject(ColliderState& cs);
    void AddOwnObject(ColliderState& cs);
    void RemoveOwnObject(ColliderState& cs);
    void RebuildBody(BodyState& bs);
    void ApplyBodySettings(BodyState& bs, bool force);
    void AddBodyToWorld(BodyState& bs);
    void RemoveBodyFromWorld(BodyState& bs);
    void LayerFilter(int layer, int& group, int& mask) const;
    void RefilterAll();
    void WriteBack(BodyState& bs);
    void RecordVersions(BodyState& bs);
    void UpdateAttachedTriggers(BodyState& bs);
    void ScanContacts(std::vector<PairEntry>& solid, std::vector<PairEntry>& trig);
    void ScanTriggers(std::vector<PairEntry>& trig);
    void DeliverStepEvents(const std::vector<PairEntry>& solid, const std::vector<PairEntry>& trig);
    void DropPairsOf(ColliderState* cs, bool deliverExits);
    std::shared_ptr<MeshShapeData> MeshData(const std::shared_ptr<Mesh>& mesh);
    void RefreshFriction();
    void WakeTouching(ColliderState& cs);

    // The awake set.
    void List(BodyState& bs);
    void Wake(BodyState& bs);  // activates the Bullet body and lists it
    void SortAwake();
    void PruneAwake();
    // `interpolating`: an interpolated dynamic body counts as changed (its pose is blended outside the step).
    bool BodyChanged(const BodyState& bs, bool interpolating) const;
    bool Quiet(const btCollisionObject* o) const;
    void ScanSolid(std::vector<PairEntry>& solid, bool carry);
    void VerifyStep();

    // Collider of a Bullet object for a shape index reported by Bullet (compound child / triangle).
    static ColliderState* ColliderFor(const btCollisionObject* o, int index);
    static BodyState* BodyOf(const btCollisionObject* o);
};

// Pose of a Transform without scale.
btTransform PoseOf(const Transform* t);

// Shape helpers (shapes.cpp).
float ShapeVolume(const ShapeDesc& d, const Vector3& scale);

// Mass properties (mass_properties.cpp).
// The body's mass; a mass of 0 or below (or NaN) is logged and replaced by 0.0001 on the component.
float UsableMass(Rigidbody& rb);
// Local centre of mass: the game's, or the volume-weighted centre of the solid colliders (their inBody poses).
Vector3 CentreOfMass(const Rigidbody& rb, const std::vector<ColliderState*>& colliders);
// Diagonal of the inertia tensor about the centre of mass (`invCom` moves the colliders' inBody poses there); the
// mass is shared out by volume. Without colliders that of a 0.5 m ball.
btVector3 BodyInertia(const std::vector<ColliderState*>& colliders, const btTransform& invCom, float mass);

void DeliverTrigger(bool enter, Collider* trigger, Collider* other);
void DeliverCollision(Collider* self, const Collision& c);
MaterialValues CombineMaterials(const MaterialValues& a, const MaterialValues& b);
bool ContactAddedCallback(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int part0, int index0,
                          const btCollisionObjectWrapper* w1, int part1, int index1);

}  // namespace engine::physics_detail
