// The track's mesh modifiers: components a MeshGenerator calls from its post-build step (its `overriders` list)
// to reshape the mesh it has just written.
//
//   TrackAsphaltWallMeshModifier   a wall under a road that reaches down to a fixed depth (local Y `height`),
//                                  with a cap on each end. It works on the wall slice of MakeTrackWallSlice
//                                  (kTrackWallSliceVertices vertices in a fixed order: the modifier knows which
//                                  vertex is pulled down onto which) and writes a height coordinate into the
//                                  first texture coordinate's U (`normalHeightMapScale` x metres above `height`).
//   TrackMetalRainbowMeshModifier  metal tracks: every repeated segment gets the next colour of a palette as its
//                                  vertex colour (drawn by the "Track/VertexColor" shader: two tones x vertex
//                                  colour).
//   TrackTubeRingMeshModifier      tubes: the V texture coordinate of each ring (segment) is mapped onto the
//                                  first half, the second half, the whole or the reversed texture (UVDirection),
//                                  so the rings of a tube alternate. Meant for a channel with
//                                  MeshChannelUv::PerSegment (V 0..1 in every segment).
//
// Segments: k = the vertex count of the generator's channel 0 slice; the generated mesh is N / k segments of k
// vertices each, in order along the spline (trailing vertices of another channel are left alone).
//
// Each modifier also has the editor's set-up steps (`Validate`): they configure the generator(s) they belong to
// and write the material overrides, exactly as a designer changing a field would see them. The level builder
// runs them when it builds a level, so a level file gets the same result as a scene made by hand.
//
// Failures: the wall modifier refuses (logs, naming the object, and leaves the mesh as the generator wrote it) a
// mesh that is not made of whole wall slices of `sampleMeshVertexCount` vertices, or a count below 36; the tube
// modifier does nothing without a channel 0 slice. Nothing is thrown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "splines/mesh_generator_overrider.h"

namespace engine {

class MeshFilter;
class Mesh;
class Renderer;
class Texture;

inline constexpr int kTrackWallSliceVertices = 36;

struct TrackWallSliceSettings {
    float width = 12.0f;   // outer faces at x = +-width / 2
    float top = -0.5f;     // local height of the wall's top edge (under the road's slab)
    float bottom = -2.0f;  // where the lower edge sits before the modifier pulls it down
    float length = 1.0f;   // along Z
};
// The wall slice: two outer faces (sub-mesh 0) facing away from the road, 36 vertices in the order the wall
// modifier expects. Throws std::invalid_argument for a width or length that is not positive, or a bottom not
// below the top.
std::shared_ptr<Mesh> MakeTrackWallSlice(const TrackWallSliceSettings& settings = {});

class TrackAsphaltWallMeshModifier : public MeshGeneratorOverrider {
    STL_COMPONENT(TrackAsphaltWallMeshModifier)
public:
    TrackAsphaltWallMeshModifier() = default;
    TrackAsphaltWallMeshModifier(const TrackAsphaltWallMeshModifier& o);  // the copy makes its own caps

    bool modifyWallMeshVertex = true;
    float height = -160.0f;
    float normalHeightMapScale = 0.01f;
    Ref<MeshFilter> fillFirstMeshFilter;
    Ref<MeshFilter> fillLastMeshFilter;
    std::shared_ptr<Mesh> fillFirstMesh;
    std::shared_ptr<Mesh> fillLastMesh;
    int sampleMeshVertexCount = kTrackWallSliceVertices;

    void ModifyMesh(MeshGenerator& meshGenerator) override;
    // Why the last ModifyMesh refused the mesh ("" when it ran).
    const std::string& lastError() const { return lastError_; }

private:
    void BuildCap(std::shared_ptr<Mesh>& cap, MeshFilter* filter, const Vector3 (&corners)[4], const char* name);
    std::string lastError_;
};

class TrackMetalRainbowMeshModifier : public MeshGeneratorOverrider {
    STL_COMPONENT(TrackMetalRainbowMeshModifier)
public:
    Ref<MeshGenerator> meshGenerator;  // empty: the one on the surface renderer's object
    Ref<Renderer> surfaceRenderer;
    int startColorIndex = 0;
    std::vector<Color> colors;
    std::shared_ptr<Texture> normalMap;
    Vector2 bumpTiling{1, 1};
    float normalStrength = -1.0f;
    float shininess = 0.12f;
    float albedoStrength = 0.125f;
    int resolution = 4;  // repeat count of the surface channel

    // Segment colours; with an empty palette every vertex is white (the surface keeps its own colours).
    void ModifyMesh(MeshGenerator& meshGenerator) override;
    void UpdateMaterialProperty();
    // Empties the surface renderer's override block.
    void Clear();
    // The editor's set-up: overrides, the surface channel's repeat count, and ModifyMesh at once.
    void Validate();
    void Start() override { UpdateMaterialProperty(); }
};

enum class UVDirection { AB = 0, A = 1, B = 2, BA = 3 };

class TrackTubeRingMeshModifier : public MeshGeneratorOverrider {
    STL_COMPONENT(TrackTubeRingMeshModifier)
public:
    UVDirection startUvDirection = UVDirection::A;
    UVDirection endUvDirection = UVDirection::B;
    int pad = 1;
    Color colorA{0, 0, 0, 0};
    Color colorB{0, 0, 0, 0};
    Vector2 surfaceNormalTiling{1, 1};
    float maskTiling = 10.0f;
    int count = 5;
    int ringCount = 5;

    // The direction of each of `segments` segments (what ModifyMesh applies).
    std::vector<UVDirection> Directions(int segments) const;
    void ModifyMesh(MeshGenerator& meshGenerator) override;
    // Overrides on the renderers of this object's children 0 (colours and tiling), 1 and 2 (colours).
    void UpdateMaterialProperty();
    // The editor's set-up: overrides; repeat counts and texture scales of the children's generators; rebuilds
    // children 0, 2 and 1.
    void Validate();
    void Start() override { UpdateMaterialProperty(); }
};

// V' = c + b x V of a direction.
float ApplyUvDirection(UVDirection d, float v);

}  // namespace engine
