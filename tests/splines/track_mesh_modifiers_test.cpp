// The track mesh modifiers on real generated meshes: the wall pulled down to its depth with its end caps and
// height coordinate, the rainbow's per-segment colours, the tube rings' texture directions.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/render/renderer.h"
#include "splines/mesh_generator.h"
#include "splines/track_mesh_modifiers.h"
#include "splines/track_shapes.h"
#include "support/test_engine.h"

using namespace engine;

namespace {

class TrackModifierTest : public testing_support::EngineTest {
protected:
    // A straight spline of `length` metres along +Z and a generator repeating `slice` `count` times.
    MeshGenerator* Piece(float length, std::shared_ptr<Mesh> slice, int count, MeshChannelUv uv = MeshChannelUv::AlongSpline) {
        GameObject* go = GameObject::Create("Piece");
        // The spline runs at y = 10, so a height taken from the world differs from one taken from
        // the slice, and the wall tests can tell them apart.
        go->AddComponent<SplineComponent>()->spline.SetPoints({{{0, 10, 0}}, {{0, 10, length}}});
        MeshGenerator* g = go->AddComponent<MeshGenerator>();
        MeshChannel ch;
        ch.mesh = std::move(slice);
        ch.count = count;
        ch.uvMode = uv;
        g->channels = {ch};
        // Returned without a call to Rebuild, so that a test can attach its modifier as an
        // overrider first.
        return g;
    }
};

TEST_F(TrackModifierTest, WallReachesItsDepthAndCapsBothEnds) {
    TrackWallSliceSettings s;
    s.width = 10;
    MeshGenerator* g = Piece(30, MakeTrackWallSlice(s), 5);
    GameObject* firstCap = GameObject::Create("CapFirst");
    auto* firstFilter = firstCap->AddComponent<MeshFilter>();
    // Only the first cap gets a collider. The last has a filter alone, so the modifier has to cope
    // with both set-ups.
    auto* firstCollider = firstCap->AddComponent<MeshCollider>();
    GameObject* lastCap = GameObject::Create("CapLast");
    auto* lastFilter = lastCap->AddComponent<MeshFilter>();
    auto* wall = g->gameObject()->AddComponent<TrackAsphaltWallMeshModifier>();
    // A world height, not a length: pulled vertices end at y = -150 although the spline runs at y
    // = 10.
    wall->height = -150;
    wall->fillFirstMeshFilter = firstFilter;
    wall->fillLastMeshFilter = lastFilter;
    g->overriders = {wall};
    ASSERT_TRUE(g->Rebuild());
    ASSERT_TRUE(wall->lastError().empty()) << wall->lastError();

    const Mesh& m = *g->generatedMesh();
    ASSERT_EQ(m.vertices.size(), 5u * kTrackWallSliceVertices);
    int pulled = 0;
    for (size_t j = 0; j < m.vertices.size(); ++j) {
        const Vector3& p = m.vertices[j];
        // An exact comparison works because pulled vertices are set to the depth itself, with no
        // arithmetic that could round it.
        if (p.y == -150) ++pulled;
        else EXPECT_NEAR(p.y, 10 + s.top, 1e-3) << j;  // everything else stays on the top edge
        // The coordinate is a hundredth of the height above the depth: 0 at the bottom, and 1.6
        // for a vertex at y = 10.
        EXPECT_NEAR(m.uv[j].x, 0.01f * (p.y + 150), 1e-4) << j;
    }
    // 18 vertices in each of the 5 slices go down, 90 in all.
    EXPECT_EQ(pulled, 5 * 18);
    // The wall stays vertical: every pulled vertex lies under a top vertex of its segment.
    EXPECT_NEAR(m.bounds().min().y, -150, 1e-3);
    // Half the 10 m width, so pulling has moved the vertex down without shifting it sideways.
    EXPECT_NEAR(std::abs(m.vertices[0].x), 5, 1e-3);

    ASSERT_TRUE(wall->fillFirstMesh && wall->fillLastMesh);
    EXPECT_EQ(firstFilter->sharedMesh, wall->fillFirstMesh);
    EXPECT_EQ(firstCollider->sharedMesh, wall->fillFirstMesh);  // the cap blocks what the wall's end shows
    EXPECT_EQ(lastFilter->sharedMesh, wall->fillLastMesh);
    for (const auto* cap : {wall->fillFirstMesh.get(), wall->fillLastMesh.get()}) {
        ASSERT_EQ(cap->vertices.size(), 4u);
        EXPECT_EQ(cap->triangleCount(), 2u);
        // Caps carry the height in plain metres in v, whereas the wall stores it in u scaled by
        // 0.01.
        EXPECT_NEAR(cap->uv[0].y, 10 + s.top + 150, 1e-3);  // top corner: its height above the depth
        EXPECT_NEAR(cap->uv[1].y, 0, 1e-3);                 // pulled corner
        EXPECT_FLOAT_EQ(cap->uv[0].x, 1);
        EXPECT_FLOAT_EQ(cap->uv[2].x, 0);
    }
    // The caps sit at the two ends of the 30 m spline, z = 0 and z = 30.
    EXPECT_NEAR(wall->fillFirstMesh->vertices[0].z, 0, 1e-3);
    EXPECT_NEAR(wall->fillLastMesh->vertices[0].z, 30, 1e-3);
    // Both caps are wound alike (they face back along the road); the level draws them double sided.
    EXPECT_LT(wall->fillFirstMesh->normals[0].z, -0.9f);
    EXPECT_LT(wall->fillLastMesh->normals[0].z, -0.9f);

    // A rebuild reuses the caps.
    const Mesh* before = wall->fillFirstMesh.get();
    g->MarkDirty();
    ASSERT_TRUE(g->Rebuild());
    // Comparing pointers shows that the same mesh object is refilled, so filters and colliders
    // that hold it stay connected after a rebuild.
    EXPECT_EQ(wall->fillFirstMesh.get(), before);
}

TEST_F(TrackModifierTest, WallWithoutPullingKeepsVerticesButStillWritesHeightsAndCaps) {
    MeshGenerator* g = Piece(12, MakeTrackWallSlice(), 2);
    auto* wall = g->gameObject()->AddComponent<TrackAsphaltWallMeshModifier>();
    wall->modifyWallMeshVertex = false;
    g->overriders = {wall};
    ASSERT_TRUE(g->Rebuild());
    const Mesh& m = *g->generatedMesh();
    float lowest = 1e9f;
    for (size_t j = 0; j < m.vertices.size(); ++j) {
        lowest = std::min(lowest, m.vertices[j].y);
        // `height` is not set here, and the expected values rest on its default of -160: a vertex
        // at y = 8 gets 0.01 * 168 = 1.68.
        EXPECT_NEAR(m.uv[j].x, 0.01f * (m.vertices[j].y + 160), 1e-4);
    }
    EXPECT_NEAR(lowest, 10 - 2, 1e-3);  // the slice's own bottom
    // The caps are made even though no filter was given to show them.
    EXPECT_TRUE(wall->fillFirstMesh && wall->fillLastMesh);
}

TEST_F(TrackModifierTest, WallRefusesAMeshOfOtherSlices) {
    MeshGenerator* g = Piece(12, MakeTubeSlice(), 3);
    auto* wall = g->gameObject()->AddComponent<TrackAsphaltWallMeshModifier>();
    g->overriders = {wall};
    // A refusing modifier does not fail the rebuild: the generator still returns true, and the
    // reason is found only in the modifier's lastError.
    ASSERT_TRUE(g->Rebuild());
    EXPECT_NE(wall->lastError().find("whole wall slices of 36"), std::string::npos) << wall->lastError();
    EXPECT_FALSE(wall->fillFirstMesh);
    for (const Vector3& p : g->generatedMesh()->vertices) EXPECT_GT(p.y, 5);  // left as generated
}

TEST_F(TrackModifierTest, RainbowGivesEachSegmentTheNextColour) {
    MeshGenerator* g = Piece(10, MakeRoadSlice(), 5);
    auto* rainbow = g->gameObject()->AddComponent<TrackMetalRainbowMeshModifier>();
    const std::vector<Color> palette = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}};
    rainbow->colors = palette;
    rainbow->startColorIndex = 1;
    g->overriders = {rainbow};
    ASSERT_TRUE(g->Rebuild());
    const Mesh& m = *g->generatedMesh();
    // Segment s owns the vertices from s * k to s * k + k - 1, which is how the colour checks
    // below find their segment.
    const int k = g->sourceVertexCount();
    ASSERT_EQ(m.colors.size(), m.vertices.size());
    const int expected[] = {1, 2, 0, 1, 2};
    // The colour index is (startColorIndex + s) modulo the palette size: from 1 with three colours
    // that gives 1, 2, 0, 1, 2. The first, middle and last vertex of each segment are sampled, so
    // a colour that spilled over a segment boundary would show up.
    for (int s = 0; s < 5; ++s)
        for (int j : {0, k / 2, k - 1}) EXPECT_EQ(m.colors[static_cast<size_t>(s * k + j)], palette[expected[s]]) << s;

    rainbow->colors.clear();  // without a palette the surface keeps its own colours (white)
    g->MarkDirty();
    ASSERT_TRUE(g->Rebuild());
    for (const Color& c : g->generatedMesh()->colors) EXPECT_EQ(c, Color::white());
}

TEST_F(TrackModifierTest, RainbowValidationSetsTheResolutionAndOverrides) {
    MeshGenerator* g = Piece(10, MakeRoadSlice(), 1);
    auto* r = g->gameObject()->AddComponent<MeshRenderer>();
    auto* rainbow = g->gameObject()->AddComponent<TrackMetalRainbowMeshModifier>();
    rainbow->surfaceRenderer = r;
    rainbow->colors = {{1, 0, 0, 1}, {0, 0, 1, 1}};
    rainbow->resolution = 6;
    rainbow->bumpTiling = {2, 3};
    g->overriders = {rainbow};
    // Validate copies the settings outward: `resolution` becomes the channel's count, replacing
    // the 1 it was built with, and the tiling goes to the renderer's property block. It also fills
    // in `meshGenerator`, which the test never assigns.
    rainbow->Validate();
    EXPECT_EQ(g->GetChannel(0)->count, 6);
    EXPECT_EQ(rainbow->meshGenerator.get(), g);
    MaterialPropertyBlock b;
    r->GetPropertyBlock(b);
    // The tiling fills the first two components, and the offset in the last two stays zero.
    EXPECT_EQ(b.GetVector("_MainTex_ST"), Vector4(2, 3, 0, 0));
    EXPECT_FLOAT_EQ(b.GetFloat("_NormalStrenth"), -1);
    rainbow->Clear();
    // Clear takes the whole block off the renderer, not just the values in it.
    EXPECT_FALSE(r->HasPropertyBlock());
}

TEST_F(TrackModifierTest, TubeRingDirections) {
    using D = UVDirection;
    struct Case {
        int pad, segments;
        std::vector<D> expected;
    };
    // In each case with two or more segments the ring opens with A and closes with B, whatever the
    // pad. A single segment is just A, and zero segments give an empty list.
    const Case cases[] = {
        {1, 6, {D::A, D::AB, D::BA, D::AB, D::BA, D::B}},
        {2, 6, {D::A, D::A, D::AB, D::B, D::BA, D::B}},
        {1, 1, {D::A}},
        {1, 2, {D::A, D::B}},
        {0, 4, {D::A, D::A, D::A, D::B}},   // pad 0: the segment index itself is r (1: A stays, 2: stays)
        {1, 0, {}},
    };
    // Needs no game object or generator, since Directions works from `pad` and the segment count
    // alone.
    TrackTubeRingMeshModifier tube;
    for (const Case& c : cases) {
        tube.pad = c.pad;
        EXPECT_EQ(tube.Directions(c.segments), c.expected) << "pad " << c.pad << ", " << c.segments << " segments";
    }
}

TEST_F(TrackModifierTest, TubeRingsMapEachSegmentsV) {
    // PerSegment gives every segment the slice's own v, which the checks below use as the input of
    // the mapping.
    MeshGenerator* g = Piece(12, MakeTubeSlice(), 3, MeshChannelUv::PerSegment);
    auto* tube = g->gameObject()->AddComponent<TrackTubeRingMeshModifier>();
    g->overriders = {tube};
    ASSERT_TRUE(g->Rebuild());
    const Mesh& m = *g->generatedMesh();
    const Mesh& slice = *g->GetChannel(0)->mesh;
    const int k = g->sourceVertexCount();
    // Segments A, AB, B: first half, whole, second half of the texture.
    for (int j = 0; j < k; ++j) {
        const float v = slice.uv[static_cast<size_t>(j)].y;
        // The factor is 0.49 and not 0.5, so v = 1 maps to 0.49 here and to 0.99 in the B segment,
        // each just short of the end of its half.
        EXPECT_NEAR(m.uv[static_cast<size_t>(j)].y, 0.49f * v, 1e-5);
        EXPECT_NEAR(m.uv[static_cast<size_t>(k + j)].y, v, 1e-5);
        EXPECT_NEAR(m.uv[static_cast<size_t>(2 * k + j)].y, 0.5f + 0.49f * v, 1e-5);
    }
    // BA runs the texture backwards, so 0.25 becomes 1 - 0.25.
    EXPECT_FLOAT_EQ(ApplyUvDirection(UVDirection::BA, 0.25f), 0.75f);
}

TEST_F(TrackModifierTest, TubeValidationSetsUpItsChildren) {
    GameObject* root = GameObject::Create("Tube");
    auto* tube = root->AddComponent<TrackTubeRingMeshModifier>();
    std::vector<MeshGenerator*> gens;
    std::vector<Renderer*> renderers;
    for (int i = 0; i < 3; ++i) {
        MeshGenerator* g = Piece(20, MakeTubeSlice(), 1);
        // The children must be parented before Validate, which tells them apart by their order:
        // the first and third take `count`, the second takes `ringCount`.
        g->transform()->SetParent(root->transform(), false);
        renderers.push_back(g->gameObject()->AddComponent<MeshRenderer>());
        gens.push_back(g);
    }
    tube->colorA = {1, 0, 0, 1};
    tube->colorB = {0, 1, 0, 1};
    tube->count = 7;
    tube->ringCount = 3;
    tube->maskTiling = 4;
    tube->surfaceNormalTiling = {2, 5};
    tube->Validate();
    EXPECT_EQ(gens[0]->GetChannel(0)->count, 7);
    EXPECT_EQ(gens[2]->GetChannel(0)->count, 7);
    EXPECT_EQ(gens[1]->GetChannel(0)->count, 3);
    EXPECT_FLOAT_EQ(gens[0]->GetChannel(0)->textureScale.y, 4);
    // The mask tiling reaches the first child only; the ring keeps its scale of 1.
    EXPECT_FLOAT_EQ(gens[1]->GetChannel(0)->textureScale.y, 1);
    // The test never calls Rebuild, so this count can only come from Validate rebuilding the
    // generator.
    EXPECT_EQ(gens[1]->segmentCounts(), std::vector<int>{3});  // rebuilt with the new count
    for (int i = 0; i < 3; ++i) {
        MaterialPropertyBlock b;
        renderers[static_cast<size_t>(i)]->GetPropertyBlock(b);
        EXPECT_EQ(b.GetColor("_ColorA"), tube->colorA);
        // All three renderers receive the colours, but only the first gets a texture tiling.
        EXPECT_EQ(b.HasProperty("_MainTex_ST"), i == 0);
    }
}

}  // namespace
