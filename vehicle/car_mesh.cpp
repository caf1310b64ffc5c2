#include "vehicle/car_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>

#include "engine/math/mathf.h"

namespace engine {

namespace {

float SmoothStep(float a, float b, float x) {
    const float t = Mathf::Clamp01((x - a) / (b - a));
    return t * t * (3 - 2 * t);
}

// One face of a box: the axis of its normal, the two in-plane axes, and the sign of the normal. The order of u
// and v makes the grid's triangles face outwards.
struct Face {
    int n, u, v;
    float sign;
};
constexpr Face kFaces[6] = {{0, 2, 1, 1}, {0, 1, 2, -1}, {1, 0, 2, 1}, {1, 2, 0, -1}, {2, 1, 0, 1}, {2, 0, 1, -1}};
const Face& FaceFor(int axis, float sign) {
    for (const Face& f : kFaces)
        if (f.n == axis && f.sign == sign) return f;
    return kFaces[0];
}

using Shape = std::function<Vector3(Vector3)>;

// How far trim, glass and lights stand off the paint (keeps them from flickering into it).
constexpr float kLift = 0.004f;

// A box in its own normalised space (-1..1 on each axis), shaped by `shape`, then scaled and moved into the car.
struct ShapedBox {
    Vector3 center, half;
    Shape shape;
    Vector3 Place(const Vector3& p) const { return center + Vector3::Scale(shape(p), half); }
};

// Appends the part lo..hi (normalised, per axis; the normal's axis is ignored) of one face of `box` as a grid of
// cells (`seg` per axis), lifted `lift` metres off the surface along the face's axis (0 for the box itself; a
// little for trim laid over it).
void AppendFace(Mesh& m, std::vector<uint32_t>& tris, const ShapedBox& box, const Face& f, const Vector3& lo,
                const Vector3& hi, const std::array<int, 3>& seg, float lift) {
    const int su = seg[static_cast<size_t>(f.u)], sv = seg[static_cast<size_t>(f.v)];
    const auto base = static_cast<uint32_t>(m.vertices.size());
    for (int j = 0; j <= sv; ++j) {
        for (int i = 0; i <= su; ++i) {
            const float tu = static_cast<float>(i) / static_cast<float>(su);
            const float tv = static_cast<float>(j) / static_cast<float>(sv);
            Vector3 p;
            p[f.n] = f.sign;
            p[f.u] = lo[f.u] + (hi[f.u] - lo[f.u]) * tu;
            p[f.v] = lo[f.v] + (hi[f.v] - lo[f.v]) * tv;
            Vector3 at = box.Place(p);
            at[f.n] += f.sign * lift;
            m.vertices.push_back(at);
            m.uv.push_back({tu, tv});
        }
    }
    for (int j = 0; j < sv; ++j) {
        for (int i = 0; i < su; ++i) {
            const uint32_t a = base + static_cast<uint32_t>(j * (su + 1) + i);
            const uint32_t b = a + 1, c = a + static_cast<uint32_t>(su + 1), d = c + 1;
            tris.insert(tris.end(), {a, c, d, a, d, b});
        }
    }
}

void AppendBox(Mesh& m, std::vector<uint32_t>& tris, const ShapedBox& box, const std::array<int, 3>& seg) {
    for (const Face& f : kFaces) AppendFace(m, tris, box, f, Vector3(-1, -1, -1), Vector3(1, 1, 1), seg, 0);
}

// A patch laid over a face: x and y ranges on the nose or tail (axis 2), z and y ranges on a flank (axis 0).
void AppendPatch(Mesh& m, std::vector<uint32_t>& tris, const ShapedBox& box, int axis, float sign, Vector2 across,
                 Vector2 up, int segAcross = 1) {
    Vector3 lo(across.x, up.x, across.x), hi(across.y, up.y, across.y);
    std::array<int, 3> seg{segAcross, 1, segAcross};
    AppendFace(m, tris, box, FaceFor(axis, sign), lo, hi, seg, kLift);
}

// A half disc standing on the lower edge of a side face: the dark liner of a wheel arch. `z` and `radius` are
// normalised along the box's length, `radiusY` along its height.
void AppendArch(Mesh& m, std::vector<uint32_t>& tris, const ShapedBox& box, float side, float z, float radius,
                float radiusY, float lift) {
    constexpr int kSteps = 8;
    const auto base = static_cast<uint32_t>(m.vertices.size());
    auto place = [&](float pz, float py) {
        Vector3 at = box.Place(Vector3(side, py, pz));
        at.x += side * lift;
        m.vertices.push_back(at);
        m.uv.push_back({0.5f + 0.5f * (pz - z) / radius, 0.5f * (py + 1) / radiusY});
    };
    place(z, -1);
    for (int i = 0; i <= kSteps; ++i) {
        const float a = Mathf::PI * static_cast<float>(i) / kSteps;
        place(z + std::cos(a) * radius, -1 + std::sin(a) * radiusY);
    }
    for (int i = 0; i < kSteps; ++i) {
        uint32_t a = base, b = base + 1 + static_cast<uint32_t>(i), c = b + 1;
        // Facing out of the car's side.
        const Vector3 n = Vector3::Cross(m.vertices[b] - m.vertices[a], m.vertices[c] - m.vertices[a]);
        if (n.x * side < 0) std::swap(b, c);
        tris.insert(tris.end(), {a, b, c});
    }
}

}  // namespace

std::shared_ptr<Mesh> BuildCarBodyMesh(const CarTemplate& t) {
    auto m = std::make_shared<Mesh>(t.name + " Body");
    std::array<std::vector<uint32_t>, kBodySubmeshCount> tris;
    const auto& s = t.meshSegments;
    // Lower body: nose and tail pulled in at the corners, bonnet and boot falling towards the ends, the flanks
    // drawn in towards the sills so that the tyres stand out of the body.
    const ShapedBox lower{t.body.center, t.body.size * 0.5f, [](Vector3 p) {
                              const float end = SmoothStep(0.6f, 1.0f, std::abs(p.z));
                              const float sill = SmoothStep(0.0f, -1.0f, p.y);
                              // (0.995: the arch liners laid over the flanks stay within the body's width.)
                              p.x *= 0.995f * (1.0f - 0.1f * end) * (1.0f - 0.09f * sill);
                              if (p.y > 0) p.y -= 0.35f * end * (p.y + 1) * 0.5f;
                              return p;
                          }};
    // Cabin: narrower at the roof, windscreen and rear screen raked.
    const ShapedBox cabin{t.cabin.center, t.cabin.size * 0.5f, [](Vector3 p) {
                              const float up = (p.y + 1) * 0.5f;
                              p.x *= 1.0f - 0.15f * up;
                              p.z *= 1.0f - (p.z > 0 ? 0.35f : 0.2f) * up;
                              return p;
                          }};
    const std::array<int, 3> cabinSeg{std::max(2, s[0] - 1), std::max(2, s[1] - 1), std::max(3, s[2] / 2)};
    AppendBox(*m, tris[kBodyPaint], lower, s);
    AppendBox(*m, tris[kBodyPaint], cabin, cabinSeg);

    // Glass: windscreen, rear screen and the side windows, inset from the cabin's edges.
    AppendPatch(*m, tris[kBodyGlass], cabin, 2, 1, {-0.86f, 0.86f}, {-0.55f, 0.86f});
    AppendPatch(*m, tris[kBodyGlass], cabin, 2, -1, {-0.86f, 0.86f}, {-0.45f, 0.86f});
    for (float side : {1.0f, -1.0f}) AppendPatch(*m, tris[kBodyGlass], cabin, 0, side, {-0.82f, 0.78f}, {-0.4f, 0.82f}, 2);

    // Lights in the upper corners of nose and tail, a dark bumper strip under each.
    for (Vector2 across : {Vector2(0.5f, 0.86f), Vector2(-0.86f, -0.5f)}) {
        AppendPatch(*m, tris[kBodyHeadlight], lower, 2, 1, across, {0.02f, 0.42f});
        AppendPatch(*m, tris[kBodyTaillight], lower, 2, -1, across, {0.2f, 0.85f});
    }
    for (float end : {1.0f, -1.0f}) AppendPatch(*m, tris[kBodyTrim], lower, 2, end, {-0.97f, 0.97f}, {-1.0f, -0.62f}, 2);

    // Wheel arches over the four tyres, on both flanks.
    const Vector3 half = t.body.size * 0.5f;
    for (const WheelParams& w : t.wheels) {
        const float side = w.position.x >= t.body.center.x ? 1.0f : -1.0f;
        const float z = (w.position.z - t.body.center.z) / std::max(0.01f, half.z);
        const float top = w.position.y + w.radius + 0.06f;  // over the tyre at rest length
        const float bottom = t.body.center.y - half.y;
        if (top <= bottom) continue;  // the tyre sits wholly under the body
        const float radiusZ = (w.radius + 0.06f) / std::max(0.01f, half.z);
        const float radiusY = (top - bottom) / std::max(0.01f, half.y);
        AppendArch(*m, tris[kBodyTrim], lower, side, z, radiusZ, radiusY, kLift);
    }

    m->submeshes.assign(kBodySubmeshCount, {});
    for (int i = 0; i < kBodySubmeshCount; ++i) m->SetTriangles(std::move(tris[static_cast<size_t>(i)]), i);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> BuildWheelMesh(float radius, float width) {
    auto m = Mesh::Cylinder(radius, width, 20);
    m->name = "Wheel";
    // The cylinder stands along Y; lay it on its side so the axle is X.
    for (Vector3& v : m->vertices) v = Vector3(v.y, v.x, v.z);
    for (Vector3& n : m->normals) n = Vector3(n.y, n.x, n.z);
    // Swapping two axes mirrors the triangles: restore their winding.
    for (auto& sub : m->submeshes)
        for (size_t i = 0; i + 2 < sub.size(); i += 3) std::swap(sub[i + 1], sub[i + 2]);
    m->RecalculateBounds();
    m->MarkChanged();
    return m;
}

MeshDeformer::MeshDeformer(std::shared_ptr<Mesh> mesh) : mesh_(std::move(mesh)) {
    if (mesh_) original_ = mesh_->vertices;
}

void MeshDeformer::SetMode(DeformationMode mode, int resolution) {
    mode_ = mode;
    resolution_ = std::max(1, resolution);
    points_.clear();
    pointOffset_.clear();
    vertexPoint_.clear();
    pointMembers_.clear();
    if (mode_ != DeformationMode::Fast || original_.empty()) return;

    // Farthest-point sampling: start at vertex 0, then always take the vertex furthest from the chosen ones.
    const size_t n = original_.size();
    const size_t count = std::min(n, static_cast<size_t>(resolution_));
    std::vector<float> best(n, std::numeric_limits<float>::max());
    std::vector<uint32_t> nearest(n, 0);
    uint32_t next = 0;
    for (size_t k = 0; k < count; ++k) {
        points_.push_back(next);
        const Vector3 p = original_[next];
        float far = -1;
        for (size_t i = 0; i < n; ++i) {
            const float d = (original_[i] - p).sqrMagnitude();
            if (d < best[i]) {
                best[i] = d;
                nearest[i] = static_cast<uint32_t>(k);
            }
            if (best[i] > far) {
                far = best[i];
                next = static_cast<uint32_t>(i);
            }
        }
    }
    vertexPoint_ = nearest;
    pointMembers_.assign(points_.size(), {});
    for (size_t i = 0; i < n; ++i) pointMembers_[vertexPoint_[i]].push_back(static_cast<uint32_t>(i));
    // Carry over damage the mesh already has: each point takes the mean offset of its vertices.
    pointOffset_.assign(points_.size(), Vector3::zero());
    if (damaged_) {
        for (size_t k = 0; k < points_.size(); ++k) {
            Vector3 sum;
            for (uint32_t v : pointMembers_[k]) sum += mesh_->vertices[v] - original_[v];
            pointOffset_[k] = sum / static_cast<float>(std::max<size_t>(1, pointMembers_[k].size()));
        }
    }
}

int MeshDeformer::Dent(const Vector3& localPoint, const Vector3& localDirection, float strength,
                       const DamageParams& params) {
    if (!mesh_ || original_.empty() || strength <= 0) return 0;
    if (mesh_->vertices.size() != original_.size()) return 0;  // someone rebuilt the mesh under us
    const float radius = params.radius;
    const float depth = strength * params.strength;
    const float r2 = radius * radius;
    const Vector3 dir = localDirection.normalized();
    auto offsetFor = [&](const Vector3& at) {
        const float d2 = (at - localPoint).sqrMagnitude();
        if (d2 >= r2) return Vector3::zero();
        const float f = 1.0f - d2 / r2;
        return dir * (depth * f * f);
    };
    auto clampOffset = [&](const Vector3& o) { return Vector3::ClampMagnitude(o, params.maxDeformation); };

    repairing_ = false;
    int moved = 0;
    auto& verts = mesh_->vertices;
    if (mode_ == DeformationMode::Fast && !points_.empty()) {
        for (size_t k = 0; k < points_.size(); ++k) {
            const Vector3 add = offsetFor(original_[points_[k]] + pointOffset_[k]);
            if (add.sqrMagnitude() == 0) continue;
            pointOffset_[k] = clampOffset(pointOffset_[k] + add);
            for (uint32_t v : pointMembers_[k]) {
                verts[v] = original_[v] + pointOffset_[k];
                ++moved;
            }
        }
    } else {
        for (size_t i = 0; i < verts.size(); ++i) {
            const Vector3 add = offsetFor(verts[i]);
            if (add.sqrMagnitude() == 0) continue;
            verts[i] = original_[i] + clampOffset(verts[i] - original_[i] + add);
            ++moved;
        }
    }
    if (moved > 0) {
        damaged_ = true;
        ApplyVertexChange();
    }
    return moved;
}

float MeshDeformer::MaxOffset() const {
    float m = 0;
    if (!mesh_ || mesh_->vertices.size() != original_.size()) return 0;
    for (size_t i = 0; i < original_.size(); ++i) m = std::max(m, (mesh_->vertices[i] - original_[i]).magnitude());
    return m;
}

void MeshDeformer::BeginRepair(float seconds) {
    if (!mesh_ || !damaged_) return;
    repairFrom_ = mesh_->vertices;
    repairPointFrom_ = pointOffset_;
    repairDuration_ = std::max(0.0f, seconds);
    repairElapsed_ = 0;
    repairing_ = true;
    if (repairDuration_ <= 0) StepRepair(0);
}

bool MeshDeformer::StepRepair(float dt) {
    if (!repairing_) return !damaged_;
    repairElapsed_ += dt;
    const float t = repairDuration_ > 0 ? Mathf::Clamp01(repairElapsed_ / repairDuration_) : 1.0f;
    auto& verts = mesh_->vertices;
    if (verts.size() == original_.size() && repairFrom_.size() == original_.size()) {
        for (size_t i = 0; i < verts.size(); ++i)
            verts[i] = t >= 1 ? original_[i] : Vector3::LerpUnclamped(repairFrom_[i], original_[i], t);
    }
    for (size_t k = 0; k < pointOffset_.size() && k < repairPointFrom_.size(); ++k)
        pointOffset_[k] = repairPointFrom_[k] * (1 - t);
    if (t >= 1) {
        std::fill(pointOffset_.begin(), pointOffset_.end(), Vector3::zero());
        repairing_ = false;
        damaged_ = false;
        repairFrom_.clear();
    }
    ApplyVertexChange();
    return !repairing_;
}

void MeshDeformer::ApplyVertexChange() {
    mesh_->RecalculateNormals();
    mesh_->RecalculateBounds();
    mesh_->MarkChanged();
}

}  // namespace engine
