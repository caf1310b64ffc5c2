// Collision shapes of colliders, and the shared collision data of meshes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include <BulletCollision/CollisionShapes/btShapeHull.h>
#include <fmt/format.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/bullet_internal.h"
#include "engine/physics/mesh_shape_check.h"

namespace engine::physics_detail {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kMinSize = 1e-4f;
// Convex hulls above this many points are simplified (the hull of a damaged car body, a big prop).
constexpr int kMaxHullPoints = 128;

Vector3 Abs(const Vector3& v) { return {std::abs(v.x), std::abs(v.y), std::abs(v.z)}; }
Vector3 Mul(const Vector3& a, const Vector3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }

// ---- internal-edge data ----
//
// For every triangle edge that another triangle shares (corners within the map's equalVertexThreshold), the angle
// between the two faces and whether the edge is convex: what the contact smoothing reads so that a box sliding
// over the seam between two road triangles is not caught on it. Bullet's own generator finds the neighbours of
// each triangle by asking the tree for every triangle whose box touches it and comparing all corners, which is
// most of the time a track piece's collision data takes to build. Here a grid of corners finds the triangles
// that meet each one instead, and every such pair that Bullet's search would also visit (their boxes overlap in
// the tree's own quantized terms) goes through the same comparison in the same order (the tree's leaf order),
// so the map is the one Bullet's generator makes, value for value.

float Cross2(const btVector3& a, const btVector3& b, const btVector3& c) { return ((b - a).cross(c - a)).length2(); }

btVector3 FaceNormal(const btVector3& a, const btVector3& b, const btVector3& c) {
    btVector3 n = (b - a).cross(c - a);
    n.normalize();
    return n;
}

// What triangle A (its normal `normalA`) learns from triangle B where they share an edge: B's face seen from A
// across that edge. Neither may be without area (the caller leaves those out).
void MeetTriangles(const btVector3* a, const btVector3& normalA, const btVector3* b, int hashA, btTriangleInfoMap& map) {
    int shared = 0;
    int onA[3] = {-1, -1, -1};
    int onB[3] = {-1, -1, -1};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if ((a[i] - b[j]).length2() < map.m_equalVertexThreshold) {
                onA[shared] = i;
                onB[shared] = j;
                if (++shared >= 3) return;  // the same triangle twice
            }
        }
    }
    if (shared != 2) return;  // apart, or touching at a corner only
    // The edge runs V2 -> V0, not V0 -> V2, so that the angle's sign comes out right.
    if (onA[0] == 0 && onA[1] == 2) {
        onA[0] = 2;
        onA[1] = 0;
        std::swap(onB[0], onB[1]);
    }
    btTriangleInfo* info = map.find(hashA);
    if (!info) {
        map.insert(hashA, btTriangleInfo());
        info = map.find(hashA);
    }
    // One corner met two of the other triangle's (a sliver with two corners closer than the sharing distance):
    // there is no edge to measure. Bullet reads past the triangle's corners here and stores what it finds (not a
    // number, as a rule, which its smoothing passes over); the edge is left unmeasured, which it passes over too.
    if (onA[0] == onA[1] || onB[0] == onB[1]) return;
    const int edgeSum = onA[0] + onA[1];
    const int farA = 3 - edgeSum;
    const int farB = 3 - (onB[0] + onB[1]);
    const btVector3 normalB = FaceNormal(b[onB[1]], b[onB[0]], b[farB]);
    btVector3 edge = a[onA[1]] - a[onA[0]];
    edge.normalize();
    // Across the edge, into each face.
    btVector3 inA = edge.cross(normalA).normalize();
    if (inA.dot(a[farA] - a[onA[0]]) < 0) inA *= -1;
    btVector3 inB = edge.cross(normalB).normalize();
    if (inB.dot(b[farB] - b[onB[0]]) < 0) inB *= -1;

    btVector3 axis = inA.cross(inB);
    btScalar corrected = 0;
    bool convex = false;
    if (axis.length2() >= map.m_planarEpsilon) {
        axis.normalize();
        btVector3 up = axis.cross(inA);
        up.normalize();
        const btScalar open = btAtan2(inB.dot(up), inB.dot(inA));
        const btScalar bend = SIMD_PI - open;
        convex = normalA.dot(inB) < 0.;
        corrected = convex ? bend : -bend;
    }
    // Which edge of A, and whether B's face normal turns the other way round it.
    btVector3 around;
    int swapFlag = 0, convexFlag = 0;
    btScalar* angle = nullptr;
    switch (edgeSum) {
        case 1:
            around = a[0] - a[1];
            swapFlag = TRI_INFO_V0V1_SWAP_NORMALB;
            convexFlag = TRI_INFO_V0V1_CONVEX;
            angle = &info->m_edgeV0V1Angle;
            break;
        case 2:
            around = a[2] - a[0];
            swapFlag = TRI_INFO_V2V0_SWAP_NORMALB;
            convexFlag = TRI_INFO_V2V0_CONVEX;
            angle = &info->m_edgeV2V0Angle;
            break;
        case 3:
            around = a[1] - a[2];
            swapFlag = TRI_INFO_V1V2_SWAP_NORMALB;
            convexFlag = TRI_INFO_V1V2_CONVEX;
            angle = &info->m_edgeV1V2Angle;
            break;
        default:
            return;
    }
    const btQuaternion turn(around, -corrected);
    if (quatRotate(turn, normalA).dot(normalB) < 0) info->m_flags |= swapFlag;
    *angle = -corrected;
    if (convex) info->m_flags |= convexFlag;
}

// False when the tree is not one this can follow (not quantized, or not one leaf per triangle): the caller then
// uses Bullet's generator.
bool BuildEdgeInfo(MeshShapeData& d) {
    btOptimizedBvh* tree = d.bvh->getOptimizedBvh();
    if (!tree || !tree->isQuantized()) return false;
    const int nt = d.triangleCount();
    const int nv = static_cast<int>(d.vertices.size() / 3);
    const QuantizedNodeArray& nodes = tree->getQuantizedNodeArray();
    if (nodes.size() == 0) return false;
    // The tree's nodes in walking order: the root's escape index is the whole tree's size.
    const int nodeCount = nodes[0].isLeafNode() ? 1 : nodes[0].getEscapeIndex();
    if (nodeCount > nodes.size()) return false;
    std::vector<int> leafAt(static_cast<size_t>(nt), -1);
    for (int i = 0; i < nodeCount; ++i) {
        if (!nodes[i].isLeafNode()) continue;
        const int t = nodes[i].getTriangleIndex();
        if (nodes[i].getPartId() != 0 || t < 0 || t >= nt || leafAt[t] >= 0) return false;
        leafAt[t] = i;
    }
    for (int t = 0; t < nt; ++t)
        if (leafAt[t] < 0) return false;

    btTriangleInfoMap& map = *d.edgeInfo;
    std::vector<btVector3> at(static_cast<size_t>(nv));
    for (int v = 0; v < nv; ++v) at[v] = d.vertex(v);
    // A triangle's corners as Bullet reads them for its search (corner 2 first).
    auto corners = [&](int t, btVector3* out) {
        for (int j = 2; j >= 0; --j) out[j] = at[d.indices[3 * t + j]];
    };

    // Corners closer than `reach` count as near (a generous bound on the sharing distance): lists of the near
    // corners of each vertex, found through a grid whose cells are much larger than that, so a vertex looks in
    // its own cell and only rarely in a neighbour. Cells share the buckets of a hash table; a bucket that holds
    // several cells only costs a few more distance checks.
    const float reach = 2.0f * std::sqrt(std::max(map.m_equalVertexThreshold, 0.0f)) + 1e-6f;
    const float reach2 = reach * reach;
    const float cell = std::max(0.05f, 4.0f * reach);
    auto cellOf = [cell](float x) {
        const float q = x / cell;
        const auto i = static_cast<int64_t>(q);
        return q < static_cast<float>(i) ? i - 1 : i;
    };
    size_t buckets = 16;
    while (buckets < 2 * static_cast<size_t>(nv)) buckets *= 2;
    auto bucketOf = [buckets](int64_t x, int64_t y, int64_t z) {
        const uint64_t h = (static_cast<uint64_t>(x) * 0x9E3779B97F4A7C15ull) ^
                           (static_cast<uint64_t>(y) * 0xC2B2AE3D27D4EB4Full) ^
                           (static_cast<uint64_t>(z) * 0x165667B19E3779F9ull);
        return static_cast<size_t>((h ^ (h >> 29)) & (buckets - 1));
    };
    std::vector<int> head(buckets, -1), next(static_cast<size_t>(nv), -1);
    for (int v = 0; v < nv; ++v) {
        const size_t b = bucketOf(cellOf(at[v].x()), cellOf(at[v].y()), cellOf(at[v].z()));
        next[v] = head[b];
        head[b] = v;
    }
    std::vector<int> nearStart(static_cast<size_t>(nv) + 1, 0);
    std::vector<int> nearList;
    nearList.reserve(static_cast<size_t>(nv) * 2);
    for (int v = 0; v < nv; ++v) {
        const btVector3& p = at[v];
        const int64_t x0 = cellOf(p.x() - reach), x1 = cellOf(p.x() + reach);
        const int64_t y0 = cellOf(p.y() - reach), y1 = cellOf(p.y() + reach);
        const int64_t z0 = cellOf(p.z() - reach), z1 = cellOf(p.z() + reach);
        const auto first = static_cast<std::ptrdiff_t>(nearList.size());
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
                for (int64_t z = z0; z <= z1; ++z)
                    for (int u = head[bucketOf(x, y, z)]; u >= 0; u = next[u])
                        if ((at[u] - p).length2() <= reach2) nearList.push_back(u);
        // A vertex of a bucket met twice (two of the cells looked in share it) is listed once.
        if (x0 != x1 || y0 != y1 || z0 != z1) {
            std::sort(nearList.begin() + first, nearList.end());
            nearList.erase(std::unique(nearList.begin() + first, nearList.end()), nearList.end());
        }
        nearStart[v + 1] = static_cast<int>(nearList.size());
    }

    // The triangles at each vertex.
    std::vector<int> cornerStart(static_cast<size_t>(nv) + 1, 0);
    for (int k : d.indices) ++cornerStart[static_cast<size_t>(k) + 1];
    for (int v = 0; v < nv; ++v) cornerStart[v + 1] += cornerStart[v];
    std::vector<int> cornerTris(d.indices.size());
    {
        std::vector<int> fill(cornerStart.begin(), cornerStart.end() - 1);
        for (int t = 0; t < nt; ++t)
            for (int c = 0; c < 3; ++c) cornerTris[fill[d.indices[3 * t + c]]++] = t;
    }
    // Triangles the comparison passes over (Bullet 3.24 counts a triangle as without area when its doubled area
    // squared is below the sharing threshold), and those with two corners near each other (which may share two of
    // their corners with one corner of another triangle).
    std::vector<uint8_t> flat(static_cast<size_t>(nt)), pinched(static_cast<size_t>(nt));
    for (int t = 0; t < nt; ++t) {
        btVector3 v[3];
        corners(t, v);
        flat[t] = Cross2(v[0], v[1], v[2]) < map.m_equalVertexThreshold;
        pinched[t] = (v[0] - v[1]).length2() <= 4 * reach2 || (v[1] - v[2]).length2() <= 4 * reach2 ||
                     (v[2] - v[0]).length2() <= 4 * reach2;
    }

    // Each triangle meets the triangles near two of its corners (or near one, where either is pinched): the only
    // ones that can share an edge with it.
    std::vector<int> seen(static_cast<size_t>(nt), -1);
    std::vector<uint8_t> from(static_cast<size_t>(nt), 0);
    std::vector<int> reached;
    std::vector<std::pair<int, int>> meet;  // (leaf position, triangle)
    for (int ta = 0; ta < nt; ++ta) {
        if (flat[ta]) continue;
        reached.clear();
        for (int c = 0; c < 3; ++c) {
            const int v = d.indices[3 * ta + c];
            for (int n = nearStart[v]; n < nearStart[v + 1]; ++n) {
                const int u = nearList[n];
                for (int k = cornerStart[u]; k < cornerStart[u + 1]; ++k) {
                    const int tb = cornerTris[k];
                    if (seen[tb] != ta) {
                        seen[tb] = ta;
                        from[tb] = 0;
                        reached.push_back(tb);
                    }
                    from[tb] |= static_cast<uint8_t>(1 << c);
                }
            }
        }
        meet.clear();
        for (int tb : reached) {
            if (tb == ta || flat[tb]) continue;
            const int f = from[tb];
            if (!pinched[ta] && !pinched[tb] && (f & (f - 1)) == 0) continue;  // near one corner only
            meet.emplace_back(leafAt[tb], tb);
        }
        if (meet.empty()) continue;
        // Bullet's search visits these where their boxes overlap in the tree's own terms, in leaf order.
        btVector3 va[3];
        corners(ta, va);
        btVector3 lo(BT_LARGE_FLOAT, BT_LARGE_FLOAT, BT_LARGE_FLOAT), hi(-BT_LARGE_FLOAT, -BT_LARGE_FLOAT, -BT_LARGE_FLOAT);
        for (const btVector3& p : va) {
            lo.setMin(p);
            hi.setMax(p);
        }
        unsigned short qlo[3], qhi[3];
        tree->quantizeWithClamp(qlo, lo, 0);
        tree->quantizeWithClamp(qhi, hi, 1);
        std::sort(meet.begin(), meet.end());
        const btVector3 normalA = FaceNormal(va[0], va[1], va[2]);
        for (const auto& m : meet) {
            const btQuantizedBvhNode& leaf = nodes[m.first];
            if (!testQuantizedAabbAgainstQuantizedAabb(qlo, qhi, leaf.m_quantizedAabbMin, leaf.m_quantizedAabbMax)) continue;
            btVector3 vb[3];
            corners(m.second, vb);
            MeetTriangles(va, normalA, vb, ta, map);
        }
    }
    d.bvh->setTriangleInfoMap(&map);
    return true;
}

// The tree and, where this file's builder can follow the tree, the internal-edge map (false: the map is still
// to be made by Bullet's generator, which must not run off the main thread: its tree walk counts into a global).
bool BuildTree(MeshShapeData& d) {
    if (d.bvh || d.indices.empty()) return true;
    d.array = std::make_unique<btTriangleIndexVertexArray>(d.triangleCount(), d.indices.data(), 3 * static_cast<int>(sizeof(int)),
                                                           static_cast<int>(d.vertices.size() / 3), d.vertices.data(),
                                                           3 * static_cast<int>(sizeof(float)));
    d.bvh = std::make_unique<btBvhTriangleMeshShape>(d.array.get(), true, true);
    // Neighbour information for smoothing contacts on internal edges (seams between track triangles).
    d.edgeInfo = std::make_unique<btTriangleInfoMap>();
    return BuildEdgeInfo(d);
}

void FinishEdgeInfo(MeshShapeData& d) {
    if (d.bvh && !d.bvh->getTriangleInfoMap()) btGenerateInternalEdgeInfo(d.bvh.get(), d.edgeInfo.get());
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

namespace {
// The mesh's triangles as the collision data keeps them (all sub-meshes, in order).
void CopyMesh(MeshShapeData& d, const Mesh& mesh) {
    d.vertices.reserve(mesh.vertices.size() * 3);
    for (const Vector3& v : mesh.vertices) {
        d.vertices.push_back(v.x);
        d.vertices.push_back(v.y);
        d.vertices.push_back(v.z);
    }
    const uint32_t nv = static_cast<uint32_t>(mesh.vertices.size());
    size_t bad = 0;
    for (const auto& sub : mesh.submeshes) {
        for (size_t i = 0; i + 2 < sub.size(); i += 3) {
            if (sub[i] >= nv || sub[i + 1] >= nv || sub[i + 2] >= nv) {
                // Keep the numbering of triangles: a broken one becomes a degenerate one.
                ++bad;
                d.indices.insert(d.indices.end(), {0, 0, 0});
                continue;
            }
            d.indices.insert(d.indices.end(), {static_cast<int>(sub[i]), static_cast<int>(sub[i + 1]), static_cast<int>(sub[i + 2])});
        }
        if (sub.size() % 3 != 0) ++bad;
    }
    if (bad)
        Log::Error("mesh '{}': {} triangle(s) with vertex indices out of range (or a partial triangle); they do not collide",
                   mesh.name, bad);
}
}  // namespace

std::shared_ptr<MeshShapeData> WorldImpl::MeshData(const std::shared_ptr<Mesh>& mesh) {
    auto it = meshCache.find(mesh.get());
    if (it != meshCache.end()) {
        if (auto sp = it->second.lock(); sp && sp->version == mesh->version() && sp->mesh.lock() == mesh) return sp;
    }
    auto d = std::make_shared<MeshShapeData>();
    d->mesh = mesh;
    d->version = mesh->version();
    CopyMesh(*d, *mesh);
    meshCache[mesh.get()] = d;
    return d;
}

std::string CompareEdgeMapWithBullet(const Mesh& mesh) {
    MeshShapeData ours, theirs;
    CopyMesh(ours, mesh);
    CopyMesh(theirs, mesh);
    if (ours.indices.empty()) return "the mesh has no triangles";
    if (!BuildTree(ours)) return "the tree was not one the builder can follow";
    theirs.array = std::make_unique<btTriangleIndexVertexArray>(theirs.triangleCount(), theirs.indices.data(),
                                                                3 * static_cast<int>(sizeof(int)),
                                                                static_cast<int>(theirs.vertices.size() / 3),
                                                                theirs.vertices.data(), 3 * static_cast<int>(sizeof(float)));
    theirs.bvh = std::make_unique<btBvhTriangleMeshShape>(theirs.array.get(), true, true);
    theirs.edgeInfo = std::make_unique<btTriangleInfoMap>();
    btGenerateInternalEdgeInfo(theirs.bvh.get(), theirs.edgeInfo.get());
    const btTriangleInfoMap& a = *ours.edgeInfo;
    const btTriangleInfoMap& b = *theirs.edgeInfo;
    std::string out;
    if (a.size() != b.size()) out += fmt::format("{} triangles with shared edges, Bullet finds {}; ", a.size(), b.size());
    int differ = 0;
    for (int i = 0; i < b.size(); ++i) {
        const btTriangleInfo* want = b.getAtIndex(i);
        const btTriangleInfo* got = a.find(b.getKeyAtIndex(i));
        const bool same = got && got->m_flags == want->m_flags &&
                          std::memcmp(&got->m_edgeV0V1Angle, &want->m_edgeV0V1Angle, sizeof(btScalar)) == 0 &&
                          std::memcmp(&got->m_edgeV1V2Angle, &want->m_edgeV1V2Angle, sizeof(btScalar)) == 0 &&
                          std::memcmp(&got->m_edgeV2V0Angle, &want->m_edgeV2V0Angle, sizeof(btScalar)) == 0;
        if (same) continue;
        if (++differ <= 3) {
            const int t = b.getKeyAtIndex(i).getUid1();
            out += got ? fmt::format("triangle {}: flags {} angles {} {} {}, Bullet: flags {} angles {} {} {}; ", t,
                                     got->m_flags, got->m_edgeV0V1Angle, got->m_edgeV1V2Angle, got->m_edgeV2V0Angle,
                                     want->m_flags, want->m_edgeV0V1Angle, want->m_edgeV1V2Angle, want->m_edgeV2V0Angle)
                       : fmt::format("triangle {}: missing; ", t);
        }
    }
    if (differ) out += fmt::format("{} triangle(s) differ", differ);
    return out;
}


void WorldImpl::BuildShape(ColliderState& cs) {
    cs.ownedShape.reset();
    cs.shape = nullptr;
    // The collider's data stays alive until the cache hands it over again below (a reshape keeps its tree).
    const std::shared_ptr<MeshShapeData> madeAhead = std::move(cs.meshData);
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
                if (!BuildTree(*cs.meshData)) FinishEdgeInfo(*cs.meshData);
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
