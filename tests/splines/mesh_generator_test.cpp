// The spline mesh generator: segment layout, texture coordinates, scaling and offsets, the post-build hook
// (overriders, clear flags, bounds), rebuilding, refusal of bad set-ups, and the collider made from the result.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/render/renderer.h"
#include "splines/mesh_generator.h"
#include "splines/track_shapes.h"
#include "support/test_engine.h"

using namespace engine;

namespace {

// A flat quad slice one unit long: 4 vertices, 2 triangles, each vertex with its own colour.
std::shared_ptr<Mesh> QuadSlice() {
    auto m = std::make_shared<Mesh>("Quad");
    // The near edge is vertices 0 and 1, the far edge 2 and 3. The tests rely on this order, for
    // instance when they take vertex 0 as the first corner of a road and vertex 3 of the last
    // segment as its opposite end.
    m->vertices = {{-1, 0, 0}, {1, 0, 0}, {-1, 0, 1}, {1, 0, 1}};
    m->normals = {{0, 1, 0}, {0, 1, 0}, {0, 1, 0}, {0, 1, 0}};
    m->uv = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
    m->colors = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    // (v2 - v0) x (v1 - v0) is (0,0,1) x (2,0,0) = (0,2,0), so the triangles are wound to match
    // the upward normals.
    m->SetTriangles({0, 2, 1, 1, 2, 3});
    return m;
}

// Records its calls and what the mesh looked like at that moment.
class RecordingOverrider : public MeshGeneratorOverrider {
    STL_COMPONENT(RecordingOverrider)
public:
    // Not owned, and used without a null test, so it must be set before a rebuild reaches this
    // component.
    std::vector<std::string>* log = nullptr;
    std::string label;
    bool liftFirstVertex = false;
    // The sizes written here show which channels still exist while the overriders run, and the
    // order of the entries shows the order of the calls.
    void ModifyMesh(MeshGenerator& g) override {
        const Mesh& m = *g.generatedMesh();
        log->push_back(label + " n=" + std::to_string(m.vertices.size()) + " colors=" +
                       std::to_string(m.colors.size()) + " uv2=" + std::to_string(g.uv2().size()) +
                       " uv3=" + std::to_string(g.uv3().size()) + " uv4=" + std::to_string(g.uv4().size()));
        // Moves one vertex far outside the slice, so that the bounds reveal whether they were
        // computed before or after this call.
        if (liftFirstVertex) g.generatedMesh()->vertices[0].y = 100.0f;
    }
};

// Builds test pieces and keeps the latest one within reach: piece and splineComp are overwritten
// by the next MakePiece, so a test can change the inputs of the current piece and rebuild it.
class MeshGeneratorTest : public testing_support::EngineTest {
protected:
    // A straight spline along +Z of `length` metres on a piece object, with a generator on the same object.
    MeshGenerator* MakePiece(float length, std::shared_ptr<Mesh> slice, int count) {
        piece = GameObject::Create("Piece");
        splineComp = piece->AddComponent<SplineComponent>();
        splineComp->spline.SetPoints({{{0, 0, 0}}, {{0, 0, length}}});
        // No spline is assigned to the generator; it has to find the one on its own object.
        MeshGenerator* g = piece->AddComponent<MeshGenerator>();
        MeshChannel ch;
        ch.mesh = std::move(slice);
        // Stored unchecked, so a test can pass 0 where fitByLength decides the number of segments.
        ch.count = count;
        g->channels.push_back(ch);
        return g;
    }
    GameObject* piece = nullptr;
    SplineComponent* splineComp = nullptr;
};

void ExpectVecNear(const Vector3& a, const Vector3& b, float tol, const std::string& what) {
    EXPECT_NEAR(a.x, b.x, tol) << what;
    EXPECT_NEAR(a.y, b.y, tol) << what;
    EXPECT_NEAR(a.z, b.z, tol) << what;
}

}  // namespace

TEST_F(MeshGeneratorTest, RepeatCountGivesCountSegmentsOfTheSliceInOrder) {
    auto slice = QuadSlice();
    MeshGenerator* g = MakePiece(20.0f, slice, 5);
    ASSERT_TRUE(g->Rebuild());
    const Mesh& m = *g->generatedMesh();
    const int k = g->sourceVertexCount();
    ASSERT_EQ(k, 4);
    ASSERT_EQ(m.vertices.size(), 5u * 4u);
    EXPECT_EQ(g->segmentCounts(), std::vector<int>{5});
    for (int s = 0; s < 5; ++s)
        for (int j = 0; j < k; ++j) {
            // Each of the 5 segments covers 20 / 5 = 4 m. Vertex 2 of segment 3 has source z = 1
            // and lands at 4 x (3 + 1) = 16, the same place as vertex 0 of segment 4. Neighbouring
            // segments touch there but keep their own vertices, hence 5 x 4 in all.
            const Vector3& src = slice->vertices[static_cast<size_t>(j)];
            ExpectVecNear(m.vertices[static_cast<size_t>(s * k + j)], Vector3(src.x, src.y, 4.0f * (s + src.z)), 1e-3f,
                          "segment " + std::to_string(s) + " vertex " + std::to_string(j));
            ExpectVecNear(m.normals[static_cast<size_t>(s * k + j)], Vector3::up(), 1e-4f, "normal");
        }
    ASSERT_EQ(m.subMeshCount(), 1);
    const auto& tris = m.GetTriangles(0);
    ASSERT_EQ(tris.size(), 5u * 6u);
    // The slice's indices repeat with an offset of 4 per segment: segment 2 starts at index entry
    // 12 and holds 8, 10, 9, 9, 10, 11.
    for (int s = 0; s < 5; ++s)
        for (int t = 0; t < 6; ++t)
            EXPECT_EQ(tris[static_cast<size_t>(s * 6 + t)], static_cast<uint32_t>(s * 4) + slice->GetTriangles(0)[static_cast<size_t>(t)]);
    // The generated mesh is what the object's filter draws.
    MeshFilter* filter = piece->GetComponent<MeshFilter>();
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->sharedMesh, g->generatedMesh());
}

TEST_F(MeshGeneratorTest, FitByLengthRepeatsSlicesOfTheirOwnLength) {
    MeshGenerator* g = MakePiece(20.0f, QuadSlice(), 1);
    g->channels[0].fitByLength = true;
    // The slice is 1 long and scaled by 2 along Z, so 20 m take 10 segments. The count of 1 given
    // above has no effect in this mode.
    g->channels[0].minScale = Vector3(1, 1, 2.0f);
    ASSERT_TRUE(g->Rebuild());
    EXPECT_EQ(g->segmentCounts(), std::vector<int>{10});
    EXPECT_EQ(g->generatedMesh()->vertices.size(), 40u);
}

TEST_F(MeshGeneratorTest, TextureCoordinatesFollowTheTextureScale) {
    auto slice = QuadSlice();
    MeshGenerator* g = MakePiece(20.0f, slice, 4);
    g->channels[0].textureScale = Vector2(2.0f, 0.5f);
    ASSERT_TRUE(g->Rebuild());
    const Mesh& m = *g->generatedMesh();
    for (size_t i = 0; i < m.vertices.size(); ++i) {
        // With 4 segments of 5 m, a vertex at z = 5 gets V = 5 x 0.5 = 2.5, so V keeps growing
        // across the segments.
        EXPECT_NEAR(m.uv[i].y, m.vertices[i].z * 0.5f, 1e-3f) << i;  // V = distance x scale
        EXPECT_NEAR(m.uv[i].x, slice->uv[i % 4].x * 2.0f, 1e-6f) << i;
        // The second set holds the share of the range already covered: z = 5 of 20 m gives 0.25.
        EXPECT_NEAR(g->uv2()[i].y, m.vertices[i].z / 20.0f, 1e-4f) << i;  // progress along the range
        EXPECT_EQ(g->uv3()[i].x, static_cast<float>(i / 4)) << i;       // segment index
    }
    g->channels[0].uvMode = MeshChannelUv::PerSegment;
    // V now starts again in every segment and is either 0 or 0.5. The loop below still reads
    // through m, which relies on a rebuild refilling the same mesh object.
    ASSERT_TRUE(g->Rebuild());
    for (size_t i = 0; i < m.vertices.size(); ++i) EXPECT_NEAR(m.uv[i].y, slice->uv[i % 4].y * 0.5f, 1e-6f) << i;
}

TEST_F(MeshGeneratorTest, ScaleOffsetAndRangePlaceTheSlices) {
    MeshGenerator* g = MakePiece(20.0f, QuadSlice(), 2);
    // The range 0.25 to 0.75 of 20 m runs from z = 5 to 15. The slice's x of -1 and 1 becomes -10
    // and 10, and the offset is added after the scaling: -10 + 3 = -7 and 10 + 3 = 13.
    g->channels[0].minScale = Vector3(10, 1, 1);
    g->offset = Vector3(3, 1, 0);
    g->rangeStart = 0.25f;
    g->rangeEnd = 0.75f;
    ASSERT_TRUE(g->Rebuild());
    const Mesh& m = *g->generatedMesh();
    ASSERT_EQ(m.vertices.size(), 8u);
    ExpectVecNear(m.vertices[0], Vector3(-7, 1, 5), 1e-3f, "first vertex");
    ExpectVecNear(m.vertices[7], Vector3(13, 1, 15), 1e-3f, "last vertex");
    EXPECT_NEAR(m.uv[0].y, 0.0f, 1e-5f);  // V starts at the start of the range
    ExpectVecNear(m.bounds().min(), Vector3(-7, 1, 5), 1e-3f, "bounds min");
    ExpectVecNear(m.bounds().max(), Vector3(13, 1, 15), 1e-3f, "bounds max");
}

TEST_F(MeshGeneratorTest, SliceFollowsTheSplineFrameOnALoop) {
    // The count may be 0 because fitByLength is set before the first build. The straight spline
    // made here is likewise replaced by the loop before anything is generated.
    MeshGenerator* g = MakePiece(20.0f, MakeRoadSlice(), 0);
    LoopSettings loop;
    splineComp->spline.SetPoints(MakeLoopPoints(loop));
    g->channels[0].fitByLength = true;
    ASSERT_TRUE(g->Rebuild());
    const Mesh& m = *g->generatedMesh();
    // The driving surface (sub-mesh 0) faces the spline's up everywhere, so at the top it faces down.
    float lowestNormalY = 1.0f;
    const auto& surface = m.GetTriangles(0);
    ASSERT_FALSE(surface.empty());
    for (uint32_t i : surface) {
        const Vector3& n = m.normals[i];
        // The generated vertices carry no distance of their own, so the spline is searched for the
        // nearest one. A dot product above 0.95 allows the normal about 18 degrees of deviation
        // from the spline's up.
        float d = splineComp->spline.FindNearestDistance(m.vertices[i]);
        EXPECT_GT(Vector3::Dot(n, splineComp->spline.GetUp(d)), 0.95f) << "vertex " << i;
        lowestNormalY = std::min(lowestNormalY, n.y);
    }
    // Shows that the surface really turned over. Comparing with the spline's up alone would also
    // pass on a flat road.
    EXPECT_LT(lowestNormalY, -0.95f);
}

TEST_F(MeshGeneratorTest, OverridersRunInOrderBeforeTheClearFlagsAndTheBounds) {
    MeshGenerator* g = MakePiece(10.0f, QuadSlice(), 2);
    std::vector<std::string> log;
    auto* a = piece->AddComponent<RecordingOverrider>();
    a->log = &log;
    a->label = "A";
    auto* b = piece->AddComponent<RecordingOverrider>();
    b->log = &log;
    b->label = "B";
    b->liftFirstVertex = true;
    GameObject* gone = GameObject::Create("Gone");
    auto* c = gone->AddComponent<RecordingOverrider>();
    c->log = &log;
    c->label = "C";
    // The list runs B, empty, C, A while the components were added as A, B, so the log can tell
    // list order from the order of creation. The empty entry and the destroyed C have to be passed
    // over.
    g->overriders = {Ref<MeshGeneratorOverrider>(b), Ref<MeshGeneratorOverrider>(), Ref<MeshGeneratorOverrider>(c),
                     Ref<MeshGeneratorOverrider>(a)};
    Destroy(gone);
    Frames(1);  // the destroyed entry now reads as empty
    g->clearColor = true;
    g->clearUv2 = true;
    g->clearUv4 = true;
    // The frame above may already have rebuilt the piece by itself and logged calls; only those of
    // the explicit rebuild are to be compared.
    log.clear();
    ASSERT_TRUE(g->Rebuild());
    // Two segments of 4 vertices give 8. The colours and both flagged uv sets are still full here
    // although their clear flags are on, so clearing comes after the overriders.
    EXPECT_EQ(log, (std::vector<std::string>{"B n=8 colors=8 uv2=8 uv3=8 uv4=8", "A n=8 colors=8 uv2=8 uv3=8 uv4=8"}));
    const Mesh& m = *g->generatedMesh();
    EXPECT_TRUE(m.colors.empty());
    EXPECT_TRUE(g->uv2().empty());
    EXPECT_EQ(g->uv3().size(), 8u);
    EXPECT_TRUE(g->uv4().empty());
    EXPECT_NEAR(m.bounds().max().y, 100.0f, 1e-4f) << "bounds recalculated after the overriders";
}

TEST_F(MeshGeneratorTest, EachClearFlagRemovesItsChannelOnly) {
    struct Case {
        const char* name;
        bool uv2, uv3, uv4, color;
    } cases[] = {{"uv2", true, false, false, false},
                 {"uv3", false, true, false, false},
                 {"uv4", false, false, true, false},
                 {"color", false, false, false, true},
                 {"none", false, false, false, false}};
    MeshGenerator* g = MakePiece(10.0f, QuadSlice(), 3);
    // One generator serves all the rows, so every flag is written again on each pass. The last row
    // clears nothing and shows that channels removed by earlier builds come back.
    for (const Case& c : cases) {
        g->clearUv2 = c.uv2;
        g->clearUv3 = c.uv3;
        g->clearUv4 = c.uv4;
        g->clearColor = c.color;
        ASSERT_TRUE(g->Rebuild()) << c.name;
        EXPECT_EQ(g->uv2().empty(), c.uv2) << c.name;
        EXPECT_EQ(g->uv3().empty(), c.uv3) << c.name;
        EXPECT_EQ(g->uv4().empty(), c.uv4) << c.name;
        EXPECT_EQ(g->generatedMesh()->colors.empty(), c.color) << c.name;
        EXPECT_EQ(g->generatedMesh()->uv.size(), 12u) << c.name << ": the main uv stays";
    }
}

TEST_F(MeshGeneratorTest, RebuildIsDeterministicAndACopyBuildsItsOwnMesh) {
    MeshGenerator* g = MakePiece(10.0f, MakeRoadSlice(), 3);
    splineComp->spline.SetPoints(MakeTurnPoints(TurnSettings{}));
    g->generateCollider = false;
    ASSERT_TRUE(g->Rebuild());
    // A copy of the whole mesh, not a reference: the next rebuild writes to the generated mesh,
    // and a reference would only be compared with itself.
    const Mesh first = *g->generatedMesh();
    ASSERT_TRUE(g->Rebuild());
    const Mesh& again = *g->generatedMesh();
    EXPECT_EQ(again.vertices, first.vertices);
    EXPECT_EQ(again.normals, first.normals);
    EXPECT_EQ(again.uv, first.uv);
    EXPECT_EQ(again.submeshes, first.submeshes);

    // No frame passes before the copy is inspected, so it must have its mesh as soon as
    // Instantiate returns.
    GameObject* copy = Instantiate(piece);
    auto* g2 = copy->GetComponent<MeshGenerator>();
    ASSERT_NE(g2, nullptr);
    EXPECT_NE(g2->generatedMesh(), g->generatedMesh()) << "the copy must not edit the original's mesh";
    EXPECT_EQ(copy->GetComponent<MeshFilter>()->sharedMesh, g2->generatedMesh());
    // The copy must follow the spline on its own object; following the original's would give the
    // same vertices here and go unnoticed until one of the splines changed.
    EXPECT_EQ(g2->ResolveSpline(), copy->GetComponent<SplineComponent>());
    EXPECT_EQ(g2->generatedMesh()->vertices, first.vertices);
    EXPECT_EQ(g2->generatedMesh()->submeshes, first.submeshes);
}

TEST_F(MeshGeneratorTest, RebuildsAfterTheLateUpdateWhenAnInputChanged) {
    MeshGenerator* g = MakePiece(10.0f, QuadSlice(), 2);
    // Lets a pending first build happen before the version is read, so that a change of version
    // afterwards would mean a needless rebuild.
    Frames(1);
    const uint64_t built = g->generatedMesh()->version();
    Frames(2);
    EXPECT_EQ(g->generatedMesh()->version(), built) << "nothing changed, nothing rebuilt";

    splineComp->spline.SetPoints({{{0, 0, 0}}, {{0, 0, 30}}});
    Frames(1);
    EXPECT_NEAR(g->generatedMesh()->bounds().max().z, 30.0f, 1e-3f);

    g->channels[0].count = 6;  // a plain field, as the track colour components set it
    Frames(1);
    EXPECT_EQ(g->generatedMesh()->vertices.size(), 24u);
}

TEST_F(MeshGeneratorTest, BuildsInTheSpaceOfItsOwnObject) {
    // The spline sits on a parent moved away; the generator on a child that is raised and turned.
    piece = GameObject::Create("Piece");
    piece->transform()->set_position(Vector3(100, 0, 0));
    splineComp = piece->AddComponent<SplineComponent>();
    splineComp->spline.SetPoints({{{0, 0, 0}}, {{0, 0, 10}}});
    GameObject* child = GameObject::Create("surf");
    child->transform()->SetParent(piece->transform(), false);
    child->transform()->set_localPosition(Vector3(0, 5, 0));
    child->transform()->set_localRotation(Quaternion::Euler(0, 90, 0));
    auto* g = child->AddComponent<MeshGenerator>();
    // A single slice is stretched over the whole 10 m, so vertex 3, with source z = 1, belongs at
    // z = 10.
    g->channels.push_back(MeshChannel{QuadSlice(), 1});
    ASSERT_TRUE(g->Rebuild());
    const Mesh& m = *g->generatedMesh();
    // The spline runs at x = 100 and y = 0 in the world, and the slice reaches 1 to either side:
    // 99 and 101. The child's height of 5 and its quarter turn must cancel out, so they may not
    // show in these positions.
    ExpectVecNear(child->transform()->TransformPoint(m.vertices[0]), Vector3(99, 0, 0), 1e-3f, "vertex 0 in the world");
    ExpectVecNear(child->transform()->TransformPoint(m.vertices[3]), Vector3(101, 0, 10), 1e-3f, "vertex 3 in the world");
    ExpectVecNear(child->transform()->TransformDirection(m.normals[0]), Vector3::up(), 1e-4f, "normal in the world");

    // Moving the child alone changes where the spline is relative to it: the next LateUpdate follows.
    child->transform()->set_localPosition(Vector3(0, 2, 0));
    // In the child's own space the road goes from y = -5 to y = -2, which keeps it at y = 0 in the
    // world.
    Frames(1);
    ExpectVecNear(child->transform()->TransformPoint(g->generatedMesh()->vertices[0]), Vector3(99, 0, 0), 1e-3f,
                  "after the move");
}

TEST_F(MeshGeneratorTest, BadSetUpsAreRefusedNamingTheObjectAndTheProblem) {
    auto flat = std::make_shared<Mesh>("FlatRing");
    // All three vertices have z = 0, so the slice has no extent that could be laid along the
    // spline.
    flat->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    flat->SetTriangles({0, 1, 2});
    auto broken = QuadSlice();
    // The slice has 4 vertices, so index 9 points outside it.
    broken->SetTriangles({0, 1, 9});
    struct Case {
        const char* name;
        std::function<void(MeshGenerator&, SplineComponent&)> setUp;
        const char* fragment;
    } cases[] = {
        {"no spline", [](MeshGenerator& g, SplineComponent& s) { g.spline = nullptr; Destroy(&s); }, "no spline"},
        {"one point", [](MeshGenerator&, SplineComponent& s) { s.spline.SetPoints({{{1, 1, 1}}}); },
         "at least two distinct points"},
        {"no channels", [](MeshGenerator& g, SplineComponent&) { g.channels.clear(); }, "no channels"},
        {"no mesh", [](MeshGenerator& g, SplineComponent&) { g.channels[0].mesh = nullptr; }, "channel 0 has no source mesh"},
        {"flat slice", [&](MeshGenerator& g, SplineComponent&) { g.channels[0].mesh = flat; }, "no length along Z"},
        {"bad index", [&](MeshGenerator& g, SplineComponent&) { g.channels[0].mesh = broken; }, "triangle index 9"},
        {"count 0", [](MeshGenerator& g, SplineComponent&) { g.channels[0].count = 0; }, "at least 1 (got 0)"},
        {"huge count", [](MeshGenerator& g, SplineComponent&) { g.channels[0].count = 2'000'000'000; }, "more than"},
        {"zero scale", [](MeshGenerator& g, SplineComponent&) { g.channels[0].minScale = Vector3(0, 1, 1); }, "minScale"},
        {"reversed range", [](MeshGenerator& g, SplineComponent&) { g.rangeStart = 0.8f; g.rangeEnd = 0.2f; },
         "rangeStart < rangeEnd"},
    };
    for (const Case& c : cases) {
        MeshGenerator* g = MakePiece(10.0f, QuadSlice(), 2);
        // Pieces of earlier cases stay in the scene, so a name of its own ties the logged message
        // to this one.
        piece->set_name(std::string("Piece ") + c.name);
        // A good build comes first. The mesh must be empty after the failure below, so a refused
        // set-up may not leave the old road in place.
        ASSERT_TRUE(g->Rebuild()) << c.name;
        c.setUp(*g, *splineComp);
        Frames(1);  // lets a destroyed spline go; the automatic rebuild reports the problem
        // Begins after the automatic rebuild has reported, so the messages found below come from
        // the explicit call, which tries again even though nothing has changed since.
        LogCapture capture;
        EXPECT_FALSE(g->Rebuild()) << c.name;
        EXPECT_TRUE(capture.Contains(std::string("MeshGenerator on 'Piece ") + c.name + "'")) << c.name;
        EXPECT_TRUE(capture.Contains(c.fragment)) << c.name << ": " << g->lastError();
        EXPECT_FALSE(g->built()) << c.name;
        EXPECT_TRUE(g->generatedMesh()->vertices.empty()) << c.name;
        EXPECT_EQ(g->generatedMesh()->triangleCount(), 0u) << c.name;
        // A failed build is not retried every frame.
        capture.Clear();
        Frames(2);
        // The fragment names no piece, so the broken pieces left by earlier cases have to stay
        // silent as well.
        EXPECT_FALSE(capture.Contains("MeshGenerator on")) << c.name;
    }
}

TEST_F(MeshGeneratorTest, ColliderFromTheGeneratedMeshIsHitAndFollowsRebuilds) {
    // Created before the piece, so the collider made by the rebuild has a physics world to enter.
    PhysicsWorld::Ensure();
    RoadSliceSettings road;
    // The road reaches 4 m to either side of the spline: the ray at x = 1 meets it and the one at
    // x = 10 passes beside it.
    road.width = 8;
    MeshGenerator* g = MakePiece(40.0f, MakeRoadSlice(road), 10);
    g->generateCollider = true;
    ASSERT_TRUE(g->Rebuild());
    auto* collider = piece->GetComponent<MeshCollider>();
    ASSERT_NE(collider, nullptr);
    EXPECT_EQ(collider->sharedMesh, g->generatedMesh());

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3(1, 10, 20), Vector3::down(), hit, 50.0f));
    EXPECT_EQ(hit.collider, collider);
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3f);
    EXPECT_GT(hit.normal.y, 0.99f);
    EXPECT_FALSE(Physics::Raycast(Vector3(10, 10, 20), Vector3::down(), 50.0f)) << "beside the road (and its walls)";

    // Raise the road: the same collider follows the rebuilt mesh.
    splineComp->spline.SetPoints({{{0, 5, 0}}, {{0, 5, 40}}});
    // The rebuild comes with this frame; the ray that follows must already meet the road at its
    // new height, 5 m up.
    Frames(1);
    ASSERT_TRUE(Physics::Raycast(Vector3(1, 10, 20), Vector3::down(), hit, 50.0f));
    EXPECT_NEAR(hit.point.y, 5.0f, 1e-3f);
    // A rebuild updates the collider it finds and adds no second one, which would pile up with
    // every change of the road.
    EXPECT_EQ(piece->GetComponents<MeshCollider>().size(), 1u);
}
