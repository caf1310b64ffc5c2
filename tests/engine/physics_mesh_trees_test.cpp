// Collision data of triangle meshes: the internal-edge map (which neighbour meets each triangle edge, at what
// angle) is Bullet's own, bit for bit, on meshes that make its search awkward; and a level's worth of mesh
// colliders arriving in one frame (their trees built together) all collide as they should.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/mesh_shape_check.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/mesh.h"
#include "support/test_engine.h"

using namespace engine;
using testing_support::EngineTest;

namespace {

// A mesh from a list of corners, three per triangle, each triangle with corners of its own (nothing shared by
// index: neighbours meet only by position, as the seams between the generator's segments do).
std::shared_ptr<Mesh> Soup(const std::string& name, const std::vector<Vector3>& corners) {
    auto m = std::make_shared<Mesh>();
    m->name = name;
    m->vertices = corners;
    std::vector<uint32_t> tris;
    for (uint32_t i = 0; i < corners.size(); ++i) tris.push_back(i);
    m->SetTriangles(tris);
    return m;
}

// A strip of `n` quads along +Z, width `w`, `len` each, every quad with its own corners; the seam corners of
// every other quad nudged by `nudge` (within the sharing distance), and the strip folded up and down by `fold`
// metres at alternate seams so that edges are convex and concave in turn.
std::vector<Vector3> Strip(int n, float w, float len, float nudge, float fold) {
    std::vector<Vector3> c;
    for (int i = 0; i < n; ++i) {
        const float z0 = static_cast<float>(i) * len, z1 = z0 + len;
        const float y0 = (i % 2) ? fold : 0.0f, y1 = (i % 2) ? 0.0f : fold;
        const float e = (i % 2) ? nudge : 0.0f;
        const Vector3 a{-w / 2 + e, y0, z0 + e}, b{w / 2, y0, z0}, cc{w / 2, y1, z1}, d{-w / 2, y1 + e, z1};
        c.insert(c.end(), {a, cc, b, a, d, cc});
    }
    return c;
}

TEST(PhysicsEdgeMaps, AreBulletsOwnOnAwkwardMeshes) {
    std::vector<std::shared_ptr<Mesh>> meshes;
    meshes.push_back(Mesh::Plane(20, 20, 8));                          // corners shared by index
    meshes.push_back(Soup("nudged strip", Strip(40, 8, 1, 3e-5f, 0)));  // seams met by position only
    meshes.push_back(Soup("folded strip", Strip(30, 6, 2, 0, 0.4f)));   // convex and concave seams
    {
        // A mesh a few centimetres across: the tree's quantized boxes are then finer than the sharing distance,
        // and of two triangles whose seam corners are 0.09 mm apart some lie in boxes that do not overlap (Bullet's
        // search does not pair those, though their corners count as shared) and some in boxes that do.
        std::vector<Vector3> c;
        for (int k = 0; k < 12; ++k) {
            const float x = 0.0003f * static_cast<float>(k), y = 0.013f * static_cast<float>(k);
            const Vector3 a{x, y, 0}, b{x + 0.012f, y, 0}, d{x + 0.012f, y + 0.012f, 0};
            const Vector3 e{9e-5f, 0, 0};
            c.insert(c.end(), {a, d, b, b + e, d + e, Vector3{x + 0.024f, y + 0.006f, 0}});
        }
        meshes.push_back(Soup("seams finer than the tree", c));
    }
    {
        // Eight faces round one edge: which of them the edge keeps depends on the order they are met in.
        std::vector<Vector3> c;
        for (int k = 0; k < 8; ++k) {
            const float a = 0.785f * static_cast<float>(k) + 0.3f;
            c.insert(c.end(), {Vector3{0, 0, 0}, Vector3{0, 0, 4}, Vector3{3 * std::cos(a), 3 * std::sin(a), 2}});
        }
        meshes.push_back(Soup("fan", c));
    }
    {
        // Fins: four faces on one edge (the order in which the neighbours are met decides what the edge keeps),
        // a duplicate triangle, one without area and one whose area is right at Bullet's threshold (it counts).
        const Vector3 p{0, 0, 0}, q{0, 0, 4};
        std::vector<Vector3> c = {p, q, {3, 0, 2}, p, {-3, 0, 2}, q, p, q, {0, 2, 2}, p, {0, -2, 2}, q,
                                  p, {-3, 0, 2}, q,                 // the second face again
                                  {5, 0, 0}, {6, 0, 0}, {7, 0, 0},  // no area
                                  q, {0, 0, 4.0001f}, {-3, 0, 2}};  // a thin one on the second face's far edge
        meshes.push_back(Soup("fins", c));
    }
    meshes.push_back(Mesh::Cylinder(2, 6, 16));
    meshes.push_back(Mesh::Sphere(3, 10, 14));
    for (const auto& m : meshes) {
        SCOPED_TRACE(m->name.empty() ? "(unnamed)" : m->name);
        EXPECT_EQ(physics_detail::CompareEdgeMapWithBullet(*m), "");
    }
}

class PhysicsMeshTrees : public EngineTest {};

// Many mesh colliders in one frame (as a level loads): distinct meshes, two colliders sharing one, a trigger, a
// mesh on a moving body (which collides by its hull) and a disabled one. After the frame each static one answers
// a ray with its own triangle, and a box dropped on one comes to rest on it.
TEST_F(PhysicsMeshTrees, MeshCollidersArrivingInOneFrameAllCollide) {
    std::vector<MeshCollider*> grounds;
    auto place = [&](const std::string& name, const std::shared_ptr<Mesh>& mesh, const Vector3& at) {
        GameObject* g = GameObject::Create(name);
        g->transform()->set_position(at);
        auto* c = g->AddComponent<MeshCollider>();
        c->sharedMesh = mesh;
        return c;
    };
    for (int i = 0; i < 8; ++i)
        grounds.push_back(place("Ground" + std::to_string(i), Mesh::Plane(10, 10, 30 + i), {12.0f * static_cast<float>(i), 0, 0}));
    const auto shared = Mesh::Plane(10, 10, 20);
    grounds.push_back(place("SharedA", shared, {0, 0, 20}));
    grounds.push_back(place("SharedB", shared, {12, 0, 20}));
    MeshCollider* trigger = place("Trigger", Mesh::Plane(10, 10, 20), {24, 0, 20});
    trigger->isTrigger = true;
    MeshCollider* off = place("Off", Mesh::Plane(10, 10, 20), {36, 0, 20});
    off->set_enabled(false);
    MeshCollider* falling = place("Falling", Mesh::Cube(1), {48, 5, 20});
    falling->gameObject()->AddComponent<Rigidbody>()->mass = 2;
    Frames(1);

    for (MeshCollider* g : grounds) {
        SCOPED_TRACE(g->gameObject()->name());
        const Vector3 at = g->transform()->position() + Vector3(1.3f, 3, 0.7f);
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(at, Vector3::down(), hit, 10));
        EXPECT_EQ(hit.collider, g);
        EXPECT_NEAR(hit.distance, 3, 1e-3f);
        const int triangles = static_cast<int>(g->sharedMesh->GetTriangles(0).size() / 3);
        EXPECT_GE(hit.triangleIndex, 0);
        EXPECT_LT(hit.triangleIndex, triangles);
    }
    RaycastHit hit;
    EXPECT_TRUE(Physics::Raycast(trigger->transform()->position() + Vector3(0, 3, 0), Vector3::down(), hit, 10,
                                 Physics::kAllLayers, true));
    EXPECT_EQ(hit.collider, trigger);
    EXPECT_FALSE(Physics::Raycast(off->transform()->position() + Vector3(0, 3, 0), Vector3::down(), 10));

    GameObject* box = GameObject::Create("Box");
    box->transform()->set_position(grounds[3]->transform()->position() + Vector3(0.4f, 1, -0.3f));
    box->AddComponent<BoxCollider>();
    box->AddComponent<Rigidbody>()->mass = 1;
    Step(3);
    EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.05f) << "rests on the mesh";
    EXPECT_LT(falling->transform()->position().y, 4.0f) << "the mesh on a moving body falls";
}

}  // namespace
