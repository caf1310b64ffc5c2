/*
 * Repeats source meshes along a spline into one mesh that is edited in place, and rebuilds it when
 * an input differs from the last build's snapshot. Rebuild takes the snapshot, empties the output,
 * and has BuildGeometry check the inputs, plan every channel and only then write vertices and
 * triangles. The result goes to the MeshFilter, then through the overriders and clear flags, and
 * last to the collider. LateUpdate compares the live fields with the snapshot through
 * KeyUnchanged, so a new input has to be added to the key, to CurrentKey and to both comparisons.
 */
#include "splines/mesh_generator.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/render/renderer.h"

namespace engine {

namespace {

// A generator that would write more vertices than this is refused (a typo in a repeat count, not a track).
constexpr size_t kMaxVertices = 4'000'000;

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Vector2& v) { return Finite(v.x) && Finite(v.y); }
bool Finite(const Vector3& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z); }

// Determinant of the upper-left 3x3 part, without the translation. Its sign tells whether the
// transform mirrors, which reverses the winding of triangles.
float Determinant3(const Matrix4x4& m) {
    return m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) - m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
           m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
}

// The slice's distinct positions along Z as fractions 0..1 of its length (sorted), and for each vertex the index
// of its own, so each is evaluated once per segment.
void SliceFractions(const Mesh& src, float zMin, float zLength, std::vector<float>& fractions,
                    std::vector<uint32_t>& fractionOf) {
    // zLength must be above zero, which CheckSlice has made sure of. Z values 0, 0, 2, 1 with zMin
    // 0 and zLength 2 give f = 0, 0, 1, 0.5, so fractions becomes 0, 0.5, 1 and fractionOf becomes
    // 0, 0, 2, 1.
    const size_t k = src.vertices.size();
    std::vector<float> f(k);
    for (size_t j = 0; j < k; ++j) f[j] = (src.vertices[j].z - zMin) / zLength;
    fractions = f;
    std::sort(fractions.begin(), fractions.end());
    fractions.erase(std::unique(fractions.begin(), fractions.end()), fractions.end());
    fractionOf.assign(k, 0);
    // The search uses the same stored floats that were sorted, so it finds an exact match for
    // every vertex; computing the fraction afresh here could risk a mismatch.
    for (size_t j = 0; j < k; ++j)
        fractionOf[j] =
            static_cast<uint32_t>(std::lower_bound(fractions.begin(), fractions.end(), f[j]) - fractions.begin());
}

// A slice's whole triangles, moved to the segment's first vertex `base` (wound the other way when `flip`).
void AppendTriangles(const std::vector<uint32_t>& tris, uint32_t base, bool flip, std::vector<uint32_t>& dst) {
    // Leftover indices that make no whole triangle are dropped: 7 indices give 2 triangles. With
    // base 8, the triangle 0, 1, 2 becomes 8, 9, 10, or 8, 10, 9 when flipped.
    const size_t whole = tris.size() - tris.size() % 3;
    for (size_t t = 0; t < whole; t += 3) {
        dst.push_back(base + tris[t]);
        dst.push_back(base + tris[flip ? t + 2 : t + 1]);
        dst.push_back(base + tris[flip ? t + 1 : t + 2]);
    }
}

}  // namespace

bool MeshGenerator::BuildKey::operator==(const BuildKey& o) const {
    return spline == o.spline && splineVersion == o.splineVersion && splineToLocal.value == o.splineToLocal.value &&
           channels == o.channels && offset == o.offset && rangeStart == o.rangeStart && rangeEnd == o.rangeEnd &&
           generateCollider == o.generateCollider && overriders == o.overriders && clearUv2 == o.clearUv2 &&
           clearUv3 == o.clearUv3 && clearUv4 == o.clearUv4 && clearColor == o.clearColor;
}

MeshGenerator::MeshGenerator() : mesh_(std::make_shared<Mesh>("Generated")) {}

// Only the designer fields are copied. The build state keeps its defaults, so the copy starts
// dirty and without a key, and its new mesh is empty until its own first build. The slices
// themselves stay shared with the original through their shared pointers.
MeshGenerator::MeshGenerator(const MeshGenerator& o)
    : Component(o),
      spline(o.spline),
      channels(o.channels),
      offset(o.offset),
      rangeStart(o.rangeStart),
      rangeEnd(o.rangeEnd),
      generateCollider(o.generateCollider),
      overriders(o.overriders),
      clearUv2(o.clearUv2),
      clearUv3(o.clearUv3),
      clearUv4(o.clearUv4),
      clearColor(o.clearColor),
      mesh_(std::make_shared<Mesh>(o.mesh_->name)) {}

// The pointer goes into the channels vector, so adding or removing channels can invalidate it.
// Edits made through it need no MarkDirty, since KeyUnchanged compares the channel's fields.
MeshChannel* MeshGenerator::GetChannel(int index) {
    if (index < 0 || static_cast<size_t>(index) >= channels.size()) return nullptr;
    return &channels[static_cast<size_t>(index)];
}

const MeshChannel* MeshGenerator::GetChannel(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= channels.size()) return nullptr;
    return &channels[static_cast<size_t>(index)];
}

int MeshGenerator::sourceVertexCount() const {
    if (channels.empty() || !channels[0].mesh) return 0;
    return static_cast<int>(channels[0].mesh->vertices.size());
}

// The field wins over the search. Without it the answer depends on the hierarchy, so KeyUnchanged
// resolves it again each time instead of trusting the last result.
SplineComponent* MeshGenerator::ResolveSpline() const {
    if (SplineComponent* s = spline.get()) return s;
    return GetComponentInParent<SplineComponent>();
}

// Snapshot of all that KeyUnchanged compares. Without a spline, its version stays 0 and the matrix
// keeps its default value.
MeshGenerator::BuildKey MeshGenerator::CurrentKey() const {
    BuildKey k;
    k.spline = ResolveSpline();
    if (k.spline) {
        k.splineVersion = k.spline->spline.version();
        // A spline on this same object already shares its local space, so the matrix keeps its
        // default; multiplying the two matrices could leave rounding errors in it.
        if (k.spline->gameObject() != gameObject() && transform() && k.spline->transform())
            k.splineToLocal = transform()->worldToLocalMatrix() * k.spline->transform()->localToWorldMatrix();
    }
    for (const MeshChannel& c : channels) {
        ChannelKey ck;
        ck.mesh = c.mesh.get();
        // The pointer alone would miss a slice edited in place, so its version is kept as well.
        ck.meshVersion = c.mesh ? c.mesh->version() : 0;
        ck.count = c.count;
        ck.fitByLength = c.fitByLength;
        ck.textureScale = c.textureScale;
        ck.minScale = c.minScale;
        ck.uvMode = c.uvMode;
        k.channels.push_back(ck);
    }
    k.offset = offset;
    k.rangeStart = rangeStart;
    k.rangeEnd = rangeEnd;
    k.generateCollider = generateCollider;
    // Overriders are recorded by identity only. A change to an overrider's own fields does not
    // alter the key, so it takes MarkDirty or Rebuild to have it applied.
    for (const auto& r : overriders) k.overriders.push_back(r.get());
    k.clearUv2 = clearUv2;
    k.clearUv3 = clearUv3;
    k.clearUv4 = clearUv4;
    k.clearColor = clearColor;
    return k;
}

// Records and logs the reason but leaves the mesh alone; callers return false and Rebuild deals
// with the output. The text stays in lastError_ until a build succeeds or another failure replaces
// it.
void MeshGenerator::Fail(std::string message) {
    std::string who = gameObject() ? gameObject()->name() : std::string("(no object)");
    lastError_ = fmt::format("MeshGenerator on '{}': {}", who, message);
    Log::Error("{}", lastError_);
}

bool MeshGenerator::Rebuild() {
    BuildKey key = CurrentKey();
    // The key is stored before the outcome is known, so a failed build also counts as seen and
    // LateUpdate does not repeat it, and its log line, every frame.
    lastKey_ = key;
    haveKey_ = true;
    // The cached transform versions were checked against the previous key's matrix and say nothing
    // about the new one.
    poseSeen_ = false;
    // Cleared before the overriders run, so a MarkDirty made inside ModifyMesh survives and leads
    // to another build in the next LateUpdate.
    dirty_ = false;
    built_ = false;

    mesh_->Clear();
    uv2_.clear();
    uv3_.clear();
    uv4_.clear();
    segmentCounts_.clear();

    bool ok = false;
    if (!key.spline) {
        Fail("no spline to build along (give it one, or put a SplineComponent on this object or a parent)");
    } else {
        ok = BuildGeometry(*key.spline, key.splineToLocal);
        if (!ok) {
            mesh_->Clear();
            uv2_.clear();
            uv3_.clear();
            uv4_.clear();
            segmentCounts_.clear();
        }
    }
    // Done for failed builds too, so that the filter holds the emptied mesh. It also comes before
    // the overriders, which can then find the filter in place.
    PublishToFilter();
    if (ok) {
        // Overriders run before the clear flags, so they can still read the extra uv sets and
        // colours that are about to be dropped.
        for (const auto& r : overriders)
            if (MeshGeneratorOverrider* o = r.get()) o->ModifyMesh(*this);
        if (clearUv2) uv2_.clear();
        if (clearUv3) uv3_.clear();
        if (clearUv4) uv4_.clear();
        if (clearColor) mesh_->colors.clear();
        lastError_.clear();
        built_ = true;
    }
    // The bounds have to follow the overriders, which may have moved vertices.
    mesh_->RecalculateBounds();
    // The Mesh object is the same from build to build, so its pointer cannot show that the
    // contents are new. The mark is set once all edits are done and before the collider takes the
    // mesh.
    mesh_->MarkChanged();
    PublishToCollider();
    return ok;
}

// What PlanChannel settles for one channel before any output is written. Entry c of the plans
// belongs to channels[c].
struct MeshGenerator::ChannelPlan {
    const Mesh* src = nullptr;
    float zMin = 0, zLength = 0;  // the slice's extent along Z
    int count = 0;                // segments
};

// What one build writes the channels into, and where along the spline and in which frame.
struct MeshGenerator::Build {
    // Borrowed from the spline component for the length of one BuildGeometry call.
    const Spline* sp = nullptr;
    float d0 = 0;           // distance along the spline of the covered range's start (with offset.z)
    float rangeLength = 0;  // length of the covered range
    bool anyColors = false;
    bool identity = true;   // the spline's frame is this object's
    Matrix4x4 splineToLocal, normalMatrix;
    bool frameMirrored = false;
    std::vector<std::vector<uint32_t>> submeshes;
    std::vector<uint8_t> needsNormal;  // per output vertex: its slice had no normals
    bool anyMissingNormals = false;
};

// For a spline of length 200 with range 0.25 to 0.75 and offset.z = 3, rangeLength is 100 and d0
// is 53: offset.z slides the whole piece along without changing its length.
bool MeshGenerator::BuildGeometry(const SplineComponent& splineComponent, const Matrix4x4& splineToLocal) {
    if (!CheckInputs(splineComponent)) return false;
    const Spline& sp = splineComponent.spline;
    const float length = sp.length();
    const float rangeLength = length * (rangeEnd - rangeStart);
    const float d0 = length * rangeStart + offset.z;

    // Check every channel and settle its repeat count before writing anything.
    std::vector<ChannelPlan> plans;
    size_t totalVertices = 0;
    bool anyColors = false;
    for (size_t c = 0; c < channels.size(); ++c) {
        ChannelPlan plan;
        // The running total lets each channel be checked against the vertex limit for the whole
        // mesh. A bad last channel is refused here before the first one has written anything.
        if (!PlanChannel(c, rangeLength, totalVertices, plan)) return false;
        totalVertices += static_cast<size_t>(plan.count) * plan.src->vertices.size();
        // Colours count only when there is one per vertex, the same test WriteChannel uses.
        if (!plan.src->colors.empty() && plan.src->colors.size() == plan.src->vertices.size()) anyColors = true;
        plans.push_back(plan);
    }

    Mesh& out = *mesh_;
    out.vertices.reserve(totalVertices);
    out.normals.reserve(totalVertices);
    out.uv.reserve(totalVertices);
    if (anyColors) out.colors.reserve(totalVertices);
    uv2_.reserve(totalVertices);
    uv3_.reserve(totalVertices);
    uv4_.reserve(totalVertices);

    Build build;
    build.sp = &sp;
    build.d0 = d0;
    build.rangeLength = rangeLength;
    build.anyColors = anyColors;
    build.identity = splineToLocal.isIdentity();
    build.splineToLocal = splineToLocal;
    // Normals need the inverse transpose to stay perpendicular to their surface when the relative
    // transform scales unevenly.
    build.normalMatrix = build.identity ? Matrix4x4() : splineToLocal.inverse().transpose();
    build.frameMirrored = Determinant3(splineToLocal) < 0.0f;
    for (size_t c = 0; c < channels.size(); ++c) WriteChannel(channels[c], plans[c], build);
    // Slices without sub-meshes would leave the list empty; the mesh then still gets one sub-mesh,
    // with no triangles.
    if (build.submeshes.empty()) build.submeshes.emplace_back();
    out.submeshes = std::move(build.submeshes);

    // Comes last because it reads the final positions and the final winding of every channel.
    if (build.anyMissingNormals) FillMissingNormals(build.needsNormal);
    return true;
}

bool MeshGenerator::CheckInputs(const SplineComponent& splineComponent) {
    std::string why;
    if (!splineComponent.spline.IsValid(&why)) {
        Fail(fmt::format("its spline (on '{}') is not usable: {}",
                         splineComponent.gameObject() ? splineComponent.gameObject()->name() : std::string("?"), why));
        return false;
    }
    // The finite tests are needed besides the comparisons, since every ordered comparison with NaN
    // is false and would let it through. Equal ends are refused too, as 0.5 to 0.5 covers nothing.
    if (!Finite(rangeStart) || !Finite(rangeEnd) || rangeStart < 0.0f || rangeEnd > 1.0f || rangeStart >= rangeEnd) {
        Fail(fmt::format("range must satisfy 0 <= rangeStart < rangeEnd <= 1 (got {} .. {})", rangeStart, rangeEnd));
        return false;
    }
    if (!Finite(offset)) {
        Fail("offset is not a finite number");
        return false;
    }
    if (channels.empty()) {
        Fail("it has no channels (nothing to repeat along the spline)");
        return false;
    }
    return true;
}

// The slice's extent along Z (it must have some), its vertices finite and its triangles inside it.
bool MeshGenerator::CheckSlice(size_t c, const Mesh& src, ChannelPlan& plan) {
    if (src.vertices.empty()) {
        Fail(fmt::format("channel {}: source mesh '{}' has no vertices", c, src.name));
        return false;
    }
    // Starting both limits from the first vertex makes them right for slices that lie wholly at
    // negative or positive Z.
    float zMin = src.vertices[0].z, zMax = zMin;
    for (const Vector3& v : src.vertices) {
        if (!Finite(v)) {
            Fail(fmt::format("channel {}: source mesh '{}' has a vertex that is not a finite number", c, src.name));
            return false;
        }
        zMin = std::min(zMin, v.z);
        zMax = std::max(zMax, v.z);
    }
    // Indices are later shifted by each segment's first vertex, so a bad one would not stay local:
    // in a slice of 4 vertices, index 5 in segment 0 would point at vertex 1 of segment 1, or past
    // the end in the last segment.
    for (const auto& sub : src.submeshes)
        for (uint32_t i : sub)
            if (i >= src.vertices.size()) {
                Fail(fmt::format("channel {}: source mesh '{}' has a triangle index {} past its {} vertices", c,
                                 src.name, i, src.vertices.size()));
                return false;
            }
    const float zLength = zMax - zMin;
    // This length is a divisor in SliceFractions and in WriteChannel's stretch.
    if (zLength <= 1e-6f) {
        Fail(fmt::format("channel {}: source mesh '{}' has no length along Z (a slice must span some Z)", c, src.name));
        return false;
    }
    plan.zMin = zMin;
    plan.zLength = zLength;
    return true;
}

// Channel `c`'s slice and repeat count; `verticesSoFar` are those of the channels before it.
bool MeshGenerator::PlanChannel(size_t c, float rangeLength, size_t verticesSoFar, ChannelPlan& plan) {
    // Fills `plan` completely only on success; after a false return the caller must not use it.
    const MeshChannel& ch = channels[c];
    const Mesh* src = ch.mesh.get();
    if (!src) {
        Fail(fmt::format("channel {} has no source mesh", c));
        return false;
    }
    if (!CheckSlice(c, *src, plan)) return false;
    // WriteChannel divides normals by x and y, so zero is refused. Negative values are allowed and
    // mirror the slice. z matters only for fitting, where its absolute value is used.
    if (!Finite(ch.minScale) || ch.minScale.x == 0.0f || ch.minScale.y == 0.0f) {
        Fail(fmt::format("channel {}: minScale ({}, {}, {}) must be finite with non-zero x and y", c, ch.minScale.x,
                         ch.minScale.y, ch.minScale.z));
        return false;
    }
    if (!Finite(ch.textureScale)) {
        Fail(fmt::format("channel {}: textureScale is not a finite number", c));
        return false;
    }
    double countD;
    if (ch.fitByLength) {
        const float sliceLength = plan.zLength * std::abs(ch.minScale.z);
        if (sliceLength <= 1e-6f) {
            Fail(fmt::format("channel {}: fitByLength needs a non-zero minScale.z", c));
            return false;
        }
        // Rounds to the nearest count, so slices are squeezed or stretched a little to fill the
        // range exactly. A range of 100 with slices of 3 gives 33 segments of about 3.03; a range
        // of 7 with slices of 2 gives 4 of 1.75. A range much shorter than one slice still gets 1.
        countD = std::max(1.0, std::round(static_cast<double>(rangeLength) / sliceLength));
    } else {
        if (ch.count < 1) {
            Fail(fmt::format("channel {}: repeat count must be at least 1 (got {})", c, ch.count));
            return false;
        }
        countD = ch.count;
    }
    // Compared as doubles, so a huge fitted count is refused before it is converted to int.
    // Exactly 4,000,000 vertices still pass, for example 500,000 repeats of an 8-vertex slice in
    // the first channel. The limit also keeps vertex indices well within 32 bits.
    if (countD * static_cast<double>(src->vertices.size()) + static_cast<double>(verticesSoFar) >
        static_cast<double>(kMaxVertices)) {
        Fail(fmt::format("channel {}: {} repeats of {} vertices is more than the {} vertices a piece may have", c,
                         countD, src->vertices.size(), kMaxVertices));
        return false;
    }
    plan.src = src;
    plan.count = static_cast<int>(countD);
    return true;
}

// One channel's segments: the slice stretched over each segment's share of the covered range and bent to the
// spline's frame there.
void MeshGenerator::WriteChannel(const MeshChannel& ch, const ChannelPlan& plan, Build& build) {
    // Appends to the end of every output array. Each vertex adds one entry to the positions,
    // normals, uv sets and needsNormal, which keeps them parallel; colours join in when any slice
    // has them.
    Mesh& out = *mesh_;
    const Spline& sp = *build.sp;
    const float d0 = build.d0, rangeLength = build.rangeLength;
    const Mesh& src = *plan.src;
    const size_t k = src.vertices.size();
    const float segLength = rangeLength / static_cast<float>(plan.count);
    const float sx = ch.minScale.x, sy = ch.minScale.y;
    // Scale along Z from slice to segment: a slice 2 long over a segment of 3 gives 1.5. It is
    // needed only for the normals, since positions come from the fractions.
    const float stretch = segLength / plan.zLength;
    const bool hasNormals = src.normals.size() == k;
    const bool hasUv = src.uv.size() == k;
    const bool hasColors = src.colors.size() == k;
    if (!hasNormals) build.anyMissingNormals = true;
    // Each mirroring reverses the winding and two cancel out. A negative sx alone flips, sx and sy
    // both negative do not, and a negative sx in a mirrored frame does not either.
    const bool flip = ((sx * sy) < 0.0f) != build.frameMirrored;

    std::vector<float> fractions;
    std::vector<uint32_t> fractionOf;
    SliceFractions(src, plan.zMin, plan.zLength, fractions, fractionOf);
    std::vector<SplineSample> frames(fractions.size());

    // This channel's sub-meshes go after those of earlier channels, and all its segments add to
    // the same ones, so the number of sub-meshes does not grow with the repeat count.
    const size_t firstSubmesh = build.submeshes.size();
    build.submeshes.resize(firstSubmesh + src.submeshes.size());
    for (int s = 0; s < plan.count; ++s) {
        // The end of one segment and the start of the next get the same distance: s = 3 with
        // fraction 1 and s = 4 with fraction 0 both give 4 * segLength. Their frames therefore
        // agree and the segments meet without a gap, though each has its own vertices.
        for (size_t q = 0; q < fractions.size(); ++q)
            frames[q] = sp.Evaluate(d0 + (static_cast<float>(s) + fractions[q]) * segLength);
        const auto base = static_cast<uint32_t>(out.vertices.size());
        for (size_t j = 0; j < k; ++j) {
            const Vector3& v = src.vertices[j];
            const SplineSample& fr = frames[fractionOf[j]];
            // The offset is added after scaling and is not scaled itself: v.x = 1 with sx = 10 and
            // offset.x = 2 lands at 12.
            const float x = v.x * sx + offset.x;
            const float y = v.y * sy + offset.y;
            Vector3 p = fr.position + fr.right * x + fr.up * y;
            if (!build.identity) p = build.splineToLocal.MultiplyPoint3x4(p);
            out.vertices.push_back(p);

            Vector3 n;
            if (hasNormals) {
                const Vector3& sn = src.normals[j];
                // Dividing by the scale, rather than multiplying, keeps a normal perpendicular to
                // the stretched surface: (1, 1, 0) with sx = 10 and sy = 1 becomes (0.1, 1, 0),
                // nearly upright like the widened slope. The length is restored below.
                Vector3 scaled(sn.x / sx, sn.y / sy, sn.z / stretch);
                n = fr.right * scaled.x + fr.up * scaled.y + fr.tangent * scaled.z;
                if (!build.identity) n = build.normalMatrix.MultiplyVector(n);
                n = n.normalized();
            }
            // For a slice without normals this is a placeholder, which FillMissingNormals replaces
            // using the mark on the next line.
            out.normals.push_back(n);
            build.needsNormal.push_back(hasNormals ? 0 : 1);

            const Vector2 suv = hasUv ? src.uv[j] : Vector2();
            const float distance = d0 + (static_cast<float>(s) + fractions[fractionOf[j]]) * segLength;
            // Measured from d0, so offset.z moves the piece without sliding its texture. At 12.5
            // along with textureScale.y = 0.2, V is 2.5.
            const float along = distance - d0;
            const float v2 =
                ch.uvMode == MeshChannelUv::AlongSpline ? along * ch.textureScale.y : suv.y * ch.textureScale.y;
            out.uv.push_back(Vector2(suv.x * ch.textureScale.x, v2));
            if (build.anyColors) out.colors.push_back(hasColors ? src.colors[j] : Color(1, 1, 1, 1));
            uv2_.push_back(Vector2(suv.x, rangeLength > 0 ? along / rangeLength : 0.0f));
            uv3_.push_back(Vector2(static_cast<float>(s), fractions[fractionOf[j]]));
            uv4_.push_back(Vector2(x, y));
        }
        for (size_t sm = 0; sm < src.submeshes.size(); ++sm)
            AppendTriangles(src.submeshes[sm], base, flip, build.submeshes[firstSubmesh + sm]);
    }
    segmentCounts_.push_back(plan.count);
}

// Slices without normals get them from their triangles, as bent along the spline.
void MeshGenerator::FillMissingNormals(const std::vector<uint8_t>& needsNormal) {
    // The cross products are added unnormalised, so larger triangles weigh more in a vertex's
    // normal. Triangles do not join vertices of different segments, so normals are smoothed within
    // a segment but not across its ends.
    Mesh& out = *mesh_;
    std::vector<Vector3> acc(out.vertices.size());
    for (const auto& sub : out.submeshes)
        for (size_t t = 0; t + 2 < sub.size(); t += 3) {
            const uint32_t a = sub[t], b = sub[t + 1], cc = sub[t + 2];
            if (!needsNormal[a] && !needsNormal[b] && !needsNormal[cc]) continue;
            Vector3 fn = Vector3::Cross(out.vertices[b] - out.vertices[a], out.vertices[cc] - out.vertices[a]);
            acc[a] += fn;
            acc[b] += fn;
            acc[cc] += fn;
        }
    for (size_t i = 0; i < out.vertices.size(); ++i)
        if (needsNormal[i]) out.normals[i] = acc[i].normalized();
}

void MeshGenerator::PublishToFilter() {
    GameObject* go = gameObject();
    if (!go) return;
    MeshFilter* filter = go->GetComponent<MeshFilter>();
    if (!filter) filter = go->AddComponent<MeshFilter>();
    // The filter is written only when it holds another mesh; later builds change the contents
    // behind the same pointer.
    if (filter->sharedMesh != mesh_) filter->sharedMesh = mesh_;
}

// With generateCollider off this returns without touching a collider the object already has. After
// a failed build the collider gets the emptied mesh.
void MeshGenerator::PublishToCollider() {
    GameObject* go = gameObject();
    if (!go || !generateCollider) return;
    MeshCollider* collider = go->GetComponent<MeshCollider>();
    if (!collider) collider = go->AddComponent<MeshCollider>();
    if (collider->sharedMesh != mesh_) collider->sharedMesh = mesh_;
}

void MeshGenerator::Awake() {
    // A component that wakes before its channels are filled in is left dirty, without a build and
    // without an error in the log.
    if (!channels.empty()) Rebuild();
}

void MeshGenerator::Start() {
    // Picks up channels filled in between Awake and Start. If Awake already built, dirty_ is false
    // and nothing is repeated unless MarkDirty was called since.
    if (dirty_ && !channels.empty()) Rebuild();
}

bool MeshGenerator::KeyUnchanged() const {
    // CurrentKey() == lastKey_, field by field, without making a key (this runs every frame for every generator).
    const BuildKey& k = lastKey_;
    const SplineComponent* s = ResolveSpline();
    if (s != k.spline) return false;
    if (s) {
        if (s->spline.version() != k.splineVersion) return false;
        Matrix4x4 toLocal;
        if (s->gameObject() != gameObject() && transform() && s->transform()) {
            // Comparing the two world versions is enough while neither object has moved. After a
            // move the matrix is made again, and if it equals the stored one, as it can when both
            // objects moved together, the new versions are remembered and no rebuild follows.
            const uint64_t own = transform()->worldVersion(), other = s->transform()->worldVersion();
            if (!(poseSeen_ && own == poseVersion_ && other == splinePoseVersion_)) {
                toLocal = transform()->worldToLocalMatrix() * s->transform()->localToWorldMatrix();
                if (!(toLocal.value == k.splineToLocal.value)) return false;
                poseSeen_ = true;
                poseVersion_ = own;
                splinePoseVersion_ = other;
            }
        } else if (!(toLocal.value == k.splineToLocal.value)) {
            return false;
        }
    } else if (!(Matrix4x4().value == k.splineToLocal.value)) {
        return false;
    }
    // The sizes must match before the loop indexes the stored key by the live channel's position;
    // the same goes for the overriders below.
    if (channels.size() != k.channels.size()) return false;
    for (size_t i = 0; i < channels.size(); ++i) {
        const MeshChannel& c = channels[i];
        const ChannelKey& ck = k.channels[i];
        if (c.mesh.get() != ck.mesh || (c.mesh ? c.mesh->version() : 0) != ck.meshVersion || c.count != ck.count ||
            c.fitByLength != ck.fitByLength || !(c.textureScale == ck.textureScale) ||
            !(c.minScale == ck.minScale) || c.uvMode != ck.uvMode)
            return false;
    }
    if (overriders.size() != k.overriders.size()) return false;
    for (size_t i = 0; i < overriders.size(); ++i)
        if (overriders[i].get() != k.overriders[i]) return false;
    return offset == k.offset && rangeStart == k.rangeStart && rangeEnd == k.rangeEnd &&
           generateCollider == k.generateCollider && clearUv2 == k.clearUv2 && clearUv3 == k.clearUv3 &&
           clearUv4 == k.clearUv4 && clearColor == k.clearColor;
}

void MeshGenerator::LateUpdate() {
    // A generator that has never tried to build stays silent without channels. Once it has,
    // emptying its channels goes on to Rebuild, which reports the error and clears the old mesh.
    if (channels.empty() && !haveKey_) return;
    // KeyUnchanged comes last because lastKey_ means something only after a first Rebuild, and
    // because it costs the most of the three tests.
    if (dirty_ || !haveKey_ || !KeyUnchanged()) Rebuild();
}

}  // namespace engine
