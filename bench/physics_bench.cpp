// One physics step (1/60 s) of a driving scene: a car on a 20,000-triangle track mesh among 100, then 800,
// dynamic props (most of them asleep once they have settled).
// The same scene is built twice in this program, once through the engine's physics layer (components, the
// world's sync, write-back and contact reports) and once with raw Bullet calls, and both are stepped the same
// way. The car is a box body held up by four suspension rays cast every step (what a raycast vehicle does);
// it drives at 15 m/s through the props (crates and posts standing on the track, as a level places them), so
// some are struck and woken while the others settle and sleep.
//
// Prints, for each prop count, the median and 90th percentile per step of both, and the ratio ours / raw.
// Targets on the build machine: median <= 0.3 ms per step at 100 props; ours / raw <= 1.1 at 100 and 800.
#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh.h"

using namespace engine;

namespace {

constexpr float kDt = 1.0f / 60.0f;
constexpr int kGrid = 100;          // 100 x 100 cells, two triangles each: 20,000 triangles
constexpr float kTrackSize = 200;   // metres
int gProps = 100;  // props of the scene being built (main runs each count in turn)
constexpr int kWarmupSteps = 30;
constexpr int kAllAwakeSteps = 60;  // the first measured second: every prop is still settling
constexpr int kMeasuredSteps = 600;
constexpr int kRounds = 3;

// Car: a 2 x 1 x 4 m box of 1200 kg on four suspension rays.
constexpr float kCarMass = 1200;
constexpr float kCarHalf[3] = {1.0f, 0.5f, 2.0f};
constexpr float kWheelX = 0.9f, kWheelY = -0.3f, kWheelZ = 1.4f;
constexpr float kRestLength = 0.6f, kRayLength = 1.0f;
constexpr float kSpring = kCarMass * 9.81f / 4.0f / 0.2f;  // sags 0.2 m under its own weight
constexpr float kDamper = 3000;
constexpr float kCruise = 15;  // m/s along +Z

float Height(float x, float z) { return 0.4f * std::sin(x * 0.11f) * std::cos(z * 0.07f); }

std::shared_ptr<Mesh> TrackMesh() {
    auto m = Mesh::Plane(kTrackSize, kTrackSize, kGrid);
    for (Vector3& v : m->vertices) v.y = Height(v.x, v.z);
    m->RecalculateBounds();
    m->MarkChanged();
    return m;
}

// Crates are 0.8 m cubes of 20 kg, posts 0.5 x 1.2 x 0.5 m of 10 kg.
struct PropPlacement {
    bool crate;
    Vector3 pos;
    Vector3 size() const { return crate ? Vector3(0.8f, 0.8f, 0.8f) : Vector3(0.5f, 1.2f, 0.5f); }
    float mass() const { return crate ? 20.0f : 10.0f; }
};

std::vector<PropPlacement> Props() {
    std::vector<PropPlacement> out;
    // Ten to a row across the car's way (twenty to a row, wider, for big counts), rows 4 m apart.
    const int perRow = gProps > 200 ? 20 : 10;
    for (int i = 0; i < gProps; ++i) {
        const int row = i / perRow, col = i % perRow;
        const bool crate = (i % 2) == 0;
        const float x = -1.5f * static_cast<float>(perRow - 1) + 3.0f * static_cast<float>(col);
        const float z = 5.0f + 4.0f * static_cast<float>(row);
        const float half = crate ? 0.4f : 0.6f;
        out.push_back({crate, {x, Height(x, z) + half + 0.05f, z}});
    }
    return out;
}

const Vector3 kCarStart{0.5f, 1.5f, -20.0f};

// Suspension force of one wheel: spring on the compression, damper on its rate, never pulling.
float Suspension(float hitDistance, float compressionSpeed) {
    const float compression = kRestLength - hitDistance;
    return std::max(0.0f, kSpring * compression + kDamper * compressionSpeed);
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

using Clock = std::chrono::steady_clock;

// ---- through the engine's physics layer --------------------------------------------------------------------

struct OurScene {
    std::unique_ptr<Engine> engine = std::make_unique<Engine>();
    PhysicsWorld* world = nullptr;
    Rigidbody* car = nullptr;
    float lastCompression[4] = {0, 0, 0, 0};

    OurScene() {
        world = &PhysicsWorld::Ensure();
        GameObject* track = GameObject::Create("Track");
        track->AddComponent<MeshCollider>()->sharedMesh = TrackMesh();

        for (const PropPlacement& p : Props()) {
            GameObject* g = GameObject::Create(p.crate ? "Crate" : "Post");
            g->transform()->set_position(p.pos);
            g->AddComponent<BoxCollider>()->size = p.size();
            g->AddComponent<Rigidbody>()->mass = p.mass();
        }

        GameObject* carGo = GameObject::Create("Car");
        carGo->set_layer(8);
        carGo->transform()->set_position(kCarStart);
        carGo->AddComponent<BoxCollider>()->size = {2 * kCarHalf[0], 2 * kCarHalf[1], 2 * kCarHalf[2]};
        car = carGo->AddComponent<Rigidbody>();
        car->mass = kCarMass;
        car->angularDrag = 0.05f;
        car->set_velocity({0, 0, kCruise});
        world->AddPreStep([this](float dt) { Wheels(dt); });
    }

    void Wheels(float dt) {
        const Quaternion q = car->rotation();
        const Vector3 p = car->position();
        const Vector3 down = q * Vector3::down();
        const int mask = ~(1 << 8);
        int i = 0;
        for (float x : {-kWheelX, kWheelX})
            for (float z : {-kWheelZ, kWheelZ}) {
                const Vector3 anchor = p + q * Vector3(x, kWheelY, z);
                RaycastHit hit;
                float compression = 0;
                if (Physics::Raycast(anchor, down, hit, kRayLength, mask)) {
                    compression = kRestLength - hit.distance;
                    const float rate = (compression - lastCompression[i]) / dt;
                    car->AddForceAtPosition(-down * Suspension(hit.distance, rate), anchor);
                }
                lastCompression[i++] = compression;
            }
        const Vector3 fwd = q * Vector3::forward();
        const float speed = Vector3::Dot(car->velocity(), fwd);
        car->AddForce(fwd * (kCarMass * std::clamp(kCruise - speed, -3.0f, 3.0f)));
    }

    double StepMs() {
        const auto t0 = Clock::now();
        world->FixedStep(kDt);
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    Vector3 carPosition() const { return car->position(); }
    int awake() const {
        const std::string d = world->DumpText();
        int n = 0;
        for (size_t k = d.find(" awake "); k != std::string::npos; k = d.find(" awake ", k + 1)) ++n;
        return n;
    }
};

// ---- with raw Bullet calls -----------------------------------------------------------------------------------

bool RawContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper* w1,
                     int part1, int index1) {
    if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE)
        btAdjustInternalEdgeContacts(cp, w1, w0, part1, index1);
    return true;
}

// Bullet set up as the engine sets it up: the same pool sizes, contact points, solver iterations and pair order.
btDefaultCollisionConstructionInfo RawConstructionInfo() {
    btDefaultCollisionConstructionInfo info;
    info.m_defaultMaxPersistentManifoldPoolSize = 512;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 512;
    return info;
}

struct RawScene {
    btDefaultCollisionConfiguration config{RawConstructionInfo()};
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

    std::shared_ptr<Mesh> mesh = TrackMesh();
    std::vector<float> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
    std::unique_ptr<btBvhTriangleMeshShape> trackShape;
    btTriangleInfoMap edgeInfo;
    std::unique_ptr<btCollisionObject> track;

    btBoxShape crateShape{btVector3(0.4f, 0.4f, 0.4f)};
    btBoxShape postShape{btVector3(0.25f, 0.6f, 0.25f)};
    btBoxShape carShape{btVector3(kCarHalf[0], kCarHalf[1], kCarHalf[2])};
    std::vector<std::unique_ptr<btDefaultMotionState>> states;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    btRigidBody* car = nullptr;
    float lastCompression[4] = {0, 0, 0, 0};

    RawScene() {
        config.setConvexConvexMultipointIterations(3, 3);
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 10;
        world.getDispatchInfo().m_deterministicOverlappingPairs = true;

        for (const Vector3& v : mesh->vertices) vertices.insert(vertices.end(), {v.x, v.y, v.z});
        for (uint32_t i : mesh->AllTriangles()) indices.push_back(static_cast<int>(i));
        array = std::make_unique<btTriangleIndexVertexArray>(static_cast<int>(indices.size() / 3), indices.data(),
                                                             3 * static_cast<int>(sizeof(int)),
                                                             static_cast<int>(vertices.size() / 3), vertices.data(),
                                                             3 * static_cast<int>(sizeof(float)));
        trackShape = std::make_unique<btBvhTriangleMeshShape>(array.get(), true, true);
        btGenerateInternalEdgeInfo(trackShape.get(), &edgeInfo);
        track = std::make_unique<btCollisionObject>();
        track->setCollisionShape(trackShape.get());
        track->setFriction(std::sqrt(0.6f));
        track->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
        world.addCollisionObject(track.get(), 1, -1);
        // Static geometry never moves: marked asleep, pairs of sleeping bodies with it are skipped (what
        // addRigidBody does for a static body).
        track->setActivationState(ISLAND_SLEEPING);

        crateShape.setMargin(0.04f);
        postShape.setMargin(0.04f);
        for (const PropPlacement& p : Props())
            AddBody(p.crate ? &crateShape : &postShape, p.mass(), btVector3(p.pos.x, p.pos.y, p.pos.z), 1, -1);
        car = AddBody(&carShape, kCarMass, btVector3(kCarStart.x, kCarStart.y, kCarStart.z), 2, -1);
        car->setLinearVelocity(btVector3(0, 0, kCruise));
    }

    btRigidBody* AddBody(btCollisionShape* shape, float mass, const btVector3& pos, int group, int mask) {
        btVector3 inertia;
        shape->calculateLocalInertia(mass, inertia);
        states.push_back(std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), pos)));
        btRigidBody::btRigidBodyConstructionInfo ci(mass, states.back().get(), shape, inertia);
        // Bullet multiplies the two frictions; the engine's default materials average 0.6 and 0.6.
        ci.m_friction = std::sqrt(0.6f);
        bodies.push_back(std::make_unique<btRigidBody>(ci));
        btRigidBody* b = bodies.back().get();
        b->setSleepingThresholds(0.1f, 0.1f);
        b->setDamping(0, 0.05f);  // the engine's default angular drag
        world.addRigidBody(b, group, mask);
        return b;
    }

    void Wheels(float dt) {
        const btTransform& t = car->getWorldTransform();
        const btVector3 down = t.getBasis() * btVector3(0, -1, 0);
        int i = 0;
        for (float x : {-kWheelX, kWheelX})
            for (float z : {-kWheelZ, kWheelZ}) {
                const btVector3 anchor = t * btVector3(x, kWheelY, z);
                btCollisionWorld::ClosestRayResultCallback cb(anchor, anchor + down * kRayLength);
                cb.m_collisionFilterGroup = 4;
                cb.m_collisionFilterMask = ~2;
                world.rayTest(cb.m_rayFromWorld, cb.m_rayToWorld, cb);
                float compression = 0;
                if (cb.hasHit()) {
                    const float dist = cb.m_closestHitFraction * kRayLength;
                    compression = kRestLength - dist;
                    const float rate = (compression - lastCompression[i]) / dt;
                    car->applyForce(-down * Suspension(dist, rate), anchor - t.getOrigin());
                }
                lastCompression[i++] = compression;
            }
        const btVector3 fwd = t.getBasis() * btVector3(0, 0, 1);
        const float speed = car->getLinearVelocity().dot(fwd);
        car->applyCentralForce(fwd * (kCarMass * std::clamp(kCruise - speed, -3.0f, 3.0f)));
        car->activate(true);
    }

    double StepMs() {
        const auto t0 = Clock::now();
        gContactAddedCallback = RawContactAdded;
        Wheels(kDt);
        world.stepSimulation(kDt, 0);
        return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    }
    btVector3 carPosition() const { return car->getWorldTransform().getOrigin(); }
    int awake() const {
        int n = 0;
        for (const auto& b : bodies) n += b->isActive() ? 1 : 0;
        return n;
    }
};

struct Figures {
    double median = 0, p90 = 0, rawMedian = 0, rawP90 = 0, allAwake = 0, rawAllAwake = 0;
    float carZ = 0, rawCarZ = 0;
};

Figures Measure(int props) {
    gProps = props;
    std::vector<double> ours, raw;
    Figures f;
    for (int round = 0; round < kRounds; ++round) {
        {
            OurScene s;
            for (int i = 0; i < kWarmupSteps; ++i) s.StepMs();
            for (int i = 0; i < kMeasuredSteps; ++i) {
                ours.push_back(s.StepMs());
                if (i % 100 == 0 && getenv("PHYS_BENCH_TRACE"))
                    std::printf("ours %d awake %d (bodies the step visits: %d)\n", i, s.awake(), s.world->awakeSetSize());
            }
            f.carZ = s.carPosition().z;
        }
        {
            RawScene s;
            for (int i = 0; i < kWarmupSteps; ++i) s.StepMs();
            for (int i = 0; i < kMeasuredSteps; ++i) {
                raw.push_back(s.StepMs());
                if (i % 100 == 0 && getenv("PHYS_BENCH_TRACE")) std::printf("raw %d awake %d\n", i, s.awake());
            }
            f.rawCarZ = s.carPosition().z();
        }
    }
    auto firstSecond = [](const std::vector<double>& v) {
        std::vector<double> out;
        for (size_t i = 0; i < v.size(); ++i)
            if (static_cast<int>(i % kMeasuredSteps) < kAllAwakeSteps) out.push_back(v[i]);
        return out;
    };
    f.median = Median(ours);
    f.p90 = Percentile(ours, 0.9);
    f.rawMedian = Median(raw);
    f.rawP90 = Percentile(raw, 0.9);
    f.allAwake = Median(firstSecond(ours));
    f.rawAllAwake = Median(firstSecond(raw));
    return f;
}

}  // namespace

int main() {
    bool ok = true;
    for (int props : {100, 800}) {
        const Figures f = Measure(props);
        std::printf("physics step, 1 car + %d props on a %d-triangle track, %d steps x %d rounds\n", props,
                    2 * kGrid * kGrid, kMeasuredSteps, kRounds);
        std::printf("  ours: median %.3f ms  p90 %.3f ms   (car ended at z = %.1f)\n", f.median, f.p90, f.carZ);
        std::printf("  raw:  median %.3f ms  p90 %.3f ms   (car ended at z = %.1f)\n", f.rawMedian, f.rawP90,
                    f.rawCarZ);
        std::printf("  ratio ours / raw (median): %.3f (target <= 1.1)\n", f.median / f.rawMedian);
        std::printf("  first second, props settling: ours median %.3f ms, raw %.3f ms, ratio %.3f\n", f.allAwake,
                    f.rawAllAwake, f.allAwake / f.rawAllAwake);
        ok = ok && f.median / f.rawMedian <= 1.1 && (props > 100 || f.median <= 0.3);
    }
    std::printf("targets (median <= 0.300 ms at 100 props, ratio <= 1.1 at both): %s\n", ok ? "met" : "NOT met");
    return 0;
}
