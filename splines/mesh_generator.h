// MeshGenerator: builds a track piece's mesh by repeating small source meshes along a spline.
//
// Source meshes ("slices"): a short piece of the cross-section, modelled with X across the road (right),
// Y up and Z along the road. Its Z extent is one segment's length: each repeat (segment) stretches the slice
// from its smallest to its largest Z over its share of the spline and bends it to the spline's frame there,
// so X follows the spline's right, Y its up (roll included) and Z the direction of travel.
//
// Channels: each channel repeats one slice over the covered part of the spline (`rangeStart`..`rangeEnd`,
// fractions of the spline's length), `count` times, or, with `fitByLength`, as many times as slices of their
// own length (Z extent x minScale.z) fit, at least once. `minScale` scales the slice (X across, Y up, Z used for
// fitting by length): a road slice 2 units wide with minScale.x = 10 gives a 20 m road. The generator's
// `offset` moves every slice in the spline's frame: x to the right, y up, z along the spline (metres).
//
// Output, one mesh (`generatedMesh()`, in this object's local space, shared with the object's MeshFilter,
// which is added when missing):
//   - vertices: channel by channel; in each channel segment by segment in order along the spline; in each
//     segment the slice's vertices in the slice's order. So for a single-channel generator with a slice of k
//     vertices the mesh is N / k segments of k vertices each, in order along the road.
//   - sub-meshes: one per sub-mesh of each channel's slice, channel 0's first (a slice with a road surface and
//     walls as two sub-meshes gives two material slots).
//   - normals: the slice's normals carried into each segment's frame (computed from the triangles when the
//     slice has none).
//   - uv: U = slice U x textureScale.x; V = distance along the spline from the start of the covered range x
//     textureScale.y (uvMode AlongSpline, so textures run continuously along the road), or the slice's own V
//     x textureScale.y (uvMode PerSegment: every segment repeats the slice's texture).
//   - colors: the slices' vertex colours (white for a slice without colours), only when some slice has them.
//   - extra texture channels, kept by the generator (the engine's Mesh carries one uv set; the shaders that
//     want these read them from here): uv2 = (slice U, progress 0..1 along the covered range); uv3 = (segment
//     index, position 0..1 inside the segment); uv4 = the vertex's place in the cross-section (x across, y up,
//     scaled and offset).
//
// Post-build, after the geometry is written: every entry of `overriders` is called in order with
// ModifyMesh(*this) (empty entries are skipped); then `clearUv2`, `clearUv3`, `clearUv4` drop those extra
// channels and `clearColor` the vertex colours; then the bounds are recalculated. Then, if
// `generateCollider` is set, the object's MeshCollider (added when missing) takes the generated mesh.
//
// When it builds: `Rebuild()` at once; on its own when the component wakes (designer fields set inside the
// scene's construction batch are in place by then), and after that in LateUpdate whenever something it
// builds from has changed: the spline's points, the channels' fields or slices (their mesh version), the
// offset, range, overriders or flags, or where the spline's object sits relative to this one. `MarkDirty()`
// forces the next LateUpdate to rebuild. Building is deterministic: the same inputs give the same mesh.
//
// Errors: a generator without a spline, a channel without a slice, a slice without length along Z, a repeat
// count below 1, a range that covers nothing or a result too large is refused: the error is logged naming the
// object and what is wrong, `Rebuild()` returns false and the mesh is left empty (no triangles), so nothing is
// drawn or collided with instead of a garbled piece. A failed build is not retried until an input changes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/math/matrix.h"
#include "engine/render/mesh.h"
#include "splines/mesh_generator_overrider.h"
#include "splines/spline_component.h"

namespace engine {

enum class MeshChannelUv {
    AlongSpline,  // V = distance along the covered range x textureScale.y
    PerSegment,   // V = the slice's V x textureScale.y in every segment
};

struct MeshChannel {
    std::shared_ptr<Mesh> mesh;  // the slice
    int count = 1;               // repeats over the covered range (at least 1) ...
    bool fitByLength = false;    // ... or as many as fit, from the slice's length x minScale.z
    Vector2 textureScale{1, 1};  // x: across (times the slice's U); y: along the spline (per metre)
    Vector3 minScale{1, 1, 1};   // scale of the slice: x across, y up, z along (for fitByLength)
    MeshChannelUv uvMode = MeshChannelUv::AlongSpline;
};

class MeshGenerator : public Component {
    STL_COMPONENT(MeshGenerator)
public:
    MeshGenerator();
    MeshGenerator(const MeshGenerator& o);  // the copy builds its own mesh

    // Designer fields.
    Ref<SplineComponent> spline;  // empty: the nearest SplineComponent on this object or its parents
    std::vector<MeshChannel> channels;
    Vector3 offset;           // in the spline's frame: x right, y up, z along the spline (metres)
    float rangeStart = 0.0f;  // covered part of the spline, fractions of its length
    float rangeEnd = 1.0f;
    bool generateCollider = false;
    std::vector<Ref<MeshGeneratorOverrider>> overriders;
    bool clearUv2 = false;
    bool clearUv3 = false;
    bool clearUv4 = false;
    bool clearColor = false;

    // Channel `index`, or null when there is none.
    MeshChannel* GetChannel(int index);
    const MeshChannel* GetChannel(int index) const;

    bool Rebuild();
    void MarkDirty() { dirty_ = true; }
    bool dirty() const { return dirty_; }
    // Whether the last build succeeded (false before the first one).
    bool built() const { return built_; }
    // What the last failed build reported ("" after a successful one).
    const std::string& lastError() const { return lastError_; }

    // The output (never null; the same Mesh object from build to build, edited in place).
    const std::shared_ptr<Mesh>& generatedMesh() const { return mesh_; }
    std::vector<Vector2>& uv2() { return uv2_; }
    std::vector<Vector2>& uv3() { return uv3_; }
    std::vector<Vector2>& uv4() { return uv4_; }
    const std::vector<Vector2>& uv2() const { return uv2_; }
    const std::vector<Vector2>& uv3() const { return uv3_; }
    const std::vector<Vector2>& uv4() const { return uv4_; }

    // k: vertices of channel 0's slice (0 without one).
    int sourceVertexCount() const;
    // Segments of the last build, per channel (empty before a successful build).
    const std::vector<int>& segmentCounts() const { return segmentCounts_; }
    // The spline this generator builds along (the field, or the one found on this object or above).
    SplineComponent* ResolveSpline() const;

    void Awake() override;
    void Start() override;
    void LateUpdate() override;

private:
    struct ChannelKey {
        const Mesh* mesh = nullptr;
        uint64_t meshVersion = 0;
        int count = 0;
        bool fitByLength = false;
        Vector2 textureScale;
        Vector3 minScale;
        MeshChannelUv uvMode = MeshChannelUv::AlongSpline;
        bool operator==(const ChannelKey&) const = default;
    };
    // Everything a build depends on; a change makes LateUpdate rebuild.
    struct BuildKey {
        const SplineComponent* spline = nullptr;
        uint64_t splineVersion = 0;
        Matrix4x4 splineToLocal;
        std::vector<ChannelKey> channels;
        Vector3 offset;
        float rangeStart = 0, rangeEnd = 0;
        bool generateCollider = false;
        std::vector<const MeshGeneratorOverrider*> overriders;
        bool clearUv2 = false, clearUv3 = false, clearUv4 = false, clearColor = false;
        bool operator==(const BuildKey&) const;
    };
    BuildKey CurrentKey() const;
    bool KeyUnchanged() const;  // CurrentKey() == lastKey_
    // The build, step by step (mesh_generator.cpp): check the inputs, plan every channel's repeats, write the
    // channels' segments, then fill in the normals of slices that have none.
    struct ChannelPlan;
    struct Build;
    bool BuildGeometry(const SplineComponent& splineComponent, const Matrix4x4& splineToLocal);
    bool CheckInputs(const SplineComponent& splineComponent);
    bool CheckSlice(size_t c, const Mesh& src, ChannelPlan& plan);
    bool PlanChannel(size_t c, float rangeLength, size_t verticesSoFar, ChannelPlan& plan);
    void WriteChannel(const MeshChannel& ch, const ChannelPlan& plan, Build& build);
    void FillMissingNormals(const std::vector<uint8_t>& needsNormal);
    void Fail(std::string message);
    void PublishToFilter();
    void PublishToCollider();

    std::shared_ptr<Mesh> mesh_;
    std::vector<Vector2> uv2_, uv3_, uv4_;
    std::vector<int> segmentCounts_;
    bool dirty_ = true;
    bool built_ = false;
    bool haveKey_ = false;
    BuildKey lastKey_;
    // The world versions of this object's and the spline's transforms when lastKey_.splineToLocal was last found
    // current: while neither moved, the matrix need not be made again to know it is unchanged.
    mutable bool poseSeen_ = false;
    mutable uint64_t poseVersion_ = 0, splinePoseVersion_ = 0;
    std::string lastError_;
};

}  // namespace engine
