// Collision shapes of colliders, and the shared collision data of meshes.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <BulletCollision/CollisionShapes/btShapeHull.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_internal.h"

namespace engine::physics_detail {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kMinSize = 1e-4f;
// Convex hulls above this many points are simplified (the hull of a damaged car body, a big prop).
constexpr int kMaxHullPoints = 128;

Vector3 Abs(const Vector3& v) { return {std::abs(v.x), std::abs(v.y), std::abs(v.z)}; }
Vector3 Mul(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

void BuildBvh(MeshShapeData& d) {
    if (d.bvh || d.indices.empty()) return;
    d.array = std::make_unique<btTriangleIndexVertexArray>(d.triangleCount(), d.indices.data(), 3 * static_cast<int>(sizeof(int)),
                                                           static_cast<int>(d.vertices.size() / 3), d.vertices.data(),
                                                           3 * static_cast<int>(sizeof(float)));
    d.bvh = std::make_unique<btBvhTriangleMeshShape>(d.array.get(), true, true);
    // Neighbour information for smoothing contacts on internal edges (seams between track triangles).
    d.edgeInfo = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(d.bvh.get(), d.edgeInfo.get());
}

void BuildHull(MeshShapeData& d) {
    if (!d.hullPoints.empty() || d.vertices.empty()) return;
    const int n = static_cast<int>(d.vertices.size() / 3);
    btConvexHullShape raw;
    for (int i = 0; i < n; ++i) raw.addPoint(d.vertex(i), false);
    raw.recalcLocalAabb();
    if (n <= kMaxHullPoints) {
        for (int i = 0; i < n; ++i) d.hullPoints.push_back(d.vertex(i));
        return;
    }
    btShapeHull hull(&raw);
    hull.buildHull(0.0f);
    for (int i = 0; i < hull.numVertices(); ++i) d.hullPoints.push_back(hull.getVertexPointer()[i]);
    if (d.hullPoints.empty())
        for (int i = 0; i < n; ++i) d.hullPoints.push_back(d.vertex(i));
}
}  // namespace

float ShapeVolume(const ShapeDesc& d, const Vector3& scale) {
    const Vector3 s = Abs(scale);
    switch (d.kind) {
        case ShapeKind::Box: {
            const Vector3 e = Abs(Mul(d.size, s));
            return e.x * e.y * e.z;
        }
        case ShapeKind::Sphere: {
            const float r = std::abs(d.radius) * std::max({s.x, s.y, s.z});
            return 4.0f / 3.0f * kPi * r * r * r;
        }
        case ShapeKind::Capsule: {
            const int a = std::clamp(d.direction, 0, 2);
            const float r = std::abs(d.radius) * std::max(s[(a + 1) % 3], s[(a + 2) % 3]);
            const float h = std::max(0.0f, std::abs(d.height) * s[a] - 2 * r);
            return kPi * r * r * h + 4.0f / 3.0f * kPi * r * r * r;
        }
        case ShapeKind::ConvexMesh:
        case ShapeKind::TriangleMesh: {
            if (!d.mesh) return 0;
            const Vector3 e = Abs(Mul(d.mesh->bounds().size(), s));
            return std::max(e.x * e.y * e.z, 1e-6f);
        }
    }
    return 0;
}

std::shared_ptr<MeshShapeData> WorldImpl::MeshData(const std::shared_ptr<Mesh>& mesh) {
    auto it = meshCache.find(mesh.get());
    if (it != meshCache.end()) {
        if (auto sp = it->second.lock(); sp && sp->version == mesh->version() && sp->mesh.lock() == mesh) return sp;
    }
    auto d = std::make_shared<MeshShapeData>();
    d->mesh = mesh;
    d->version = mesh->version();
    d->vertices.reserve(mesh->vertices.size() * 3);
    for (const Vector3& v : mesh->vertices) {
        d->vertices.push_back(v.x);
        d->vertices.push_back(v.y);
        d->vertices.push_back(v.z);
    }
    const uint32_t nv = static_cast<uint32_t>(mesh->vertices.size());
    size_t bad = 0;
    for (const auto& sub : mesh->submeshes) {
        for (size_t i = 0; i + 2 < sub.size(); i += 3) {
            if (sub[i] >= nv || sub[i + 1] >= nv || sub[i + 2] >= nv) {
                // Keep the numbering of triangles: a broken one becomes a degenerate one.
                ++bad;
                d->indices.insert(d->indices.end(), {0, 0, 0});
                continue;
            }
            d->indices.insert(d->indices.end(), {static_cast<int>(sub[i]), static_cast<int>(sub[i + 1]), static_cast<int>(sub[i + 2])});
        }
        if (sub.size() % 3 != 0) ++bad;
    }
    if (bad)
        Log::Error("mesh '{}': {} triangle(s) with vertex indices out of range (or a partial triangle); they do not collide",
                   mesh->name, bad);
    meshCache[mesh.get()] = d;
    return d;
}

void WorldImpl::BuildShape(ColliderState& cs) {
    cs.ownedShape.reset();
    cs.shape = nullptr;
    cs.meshData.reset();
    cs.builtTriangleMesh = false;
    const ShapeDesc& d = cs.desc;
    const Vector3 s = cs.scale;
    const Vector3 as = Abs(s);
    cs.centerOffset = btTransform(btQuaternion::getIdentity(), ToBt(Mul(d.center, s)));
    cs.volume = ShapeVolume(d, s);
    const std::string& who = cs.collider->gameObject()->name();
    switch (d.kind) {
        case ShapeKind::Box: {
            Vector3 half = Abs(Mul(d.size, as)) * 0.5f;
            half = {std::max(half.x, kMinSize), std::max(half.y, kMinSize), std::max(half.z, kMinSize)};
            auto box = std::make_unique<btBoxShape>(ToBt(half));
            box->setMargin(std::min(0.04f, 0.2f * std::min({half.x, half.y, half.z})));
            cs.ownedShape = std::move(box);
            break;
        }
        case ShapeKind::Sphere: {
            const float r = std::max(kMinSize, std::abs(d.radius) * std::max({as.x, as.y, as.z}));
            cs.ownedShape = std::make_unique<btSphereShape>(r);
            break;
        }
        case ShapeKind::Capsule: {
            const int a = std::clamp(d.direction, 0, 2);
            if (a != d.direction) Log::Error("CapsuleCollider on '{}': direction must be 0, 1 or 2 (got {})", who, d.direction);
            const float r = std::max(kMinSize, std::abs(d.radius) * std::max(as[(a + 1) % 3], as[(a + 2) % 3]));
            const float h = std::max(0.0f, std::abs(d.height) * as[a] - 2 * r);
            if (a == 0)
                cs.ownedShape = std::make_unique<btCapsuleShapeX>(r, h);
            else if (a == 1)
                cs.ownedShape = std::make_unique<btCapsuleShape>(r, h);
            else
                cs.ownedShape = std::make_unique<btCapsuleShapeZ>(r, h);
            break;
        }
        case ShapeKind::ConvexMesh:
        case ShapeKind::TriangleMesh: {
            auto* mc = dynamic_cast<MeshCollider*>(cs.collider);
            const std::shared_ptr<Mesh> mesh = mc ? mc->sharedMesh : nullptr;
            if (!mesh || mesh->vertices.empty()) {
                Log::Error("MeshCollider on '{}' has no mesh (or an empty one); it does not collide", who);
                cs.ownedShape = std::make_unique<btEmptyShape>();
                break;
            }
            cs.meshData = MeshData(mesh);
            const bool dynamicBody = cs.owner && !cs.isTrigger && cs.owner->rb && !cs.owner->rb->isKinematic;
            bool exact = d.kind == ShapeKind::TriangleMesh && !dynamicBody;
            if (d.kind == ShapeKind::TriangleMesh && dynamicBody)
                Log::Warn("MeshCollider on '{}': a non-convex mesh cannot move with a dynamic Rigidbody; using its convex hull",
                          who);
            if (exact) {
                BuildBvh(*cs.meshData);
                if (!cs.meshData->bvh) {
                    Log::Error("MeshCollider on '{}': mesh '{}' has no triangles; it does not collide", who, mesh->name);
                    cs.ownedShape = std::make_unique<btEmptyShape>();
                    break;
                }
                if (s == Vector3::one())
                    cs.shape = cs.meshData->bvh.get();
                else
                    cs.ownedShape = std::make_unique<btScaledBvhTriangleMeshShape>(cs.meshData->bvh.get(), ToBt(s));
                cs.builtTriangleMesh = true;
            } else {
                BuildHull(*cs.meshData);
                auto hull = std::make_unique<btConvexHullShape>();
                for (const btVector3& p : cs.meshData->hullPoints) hull->addPoint(p, false);
                hull->setLocalScaling(ToBt(as));
                hull->recalcLocalAabb();
                hull->setMargin(0.01f);
                cs.ownedShape = std::move(hull);
            }
            break;
        }
    }
    if (!cs.shape) cs.shape = cs.ownedShape.get();
}

}  // namespace engine::physics_detail
