/*
 * Builds the wheel mesh, and dents and repairs a mesh by moving its vertices in place. The
 * deformer keeps the vertices it was given as the reference that damage limits and repairs are
 * measured against. SetMode prepares the damage points that Dent uses in Fast mode. BeginRepair
 * records the dented state, and StepRepair must then be called with each time step until it
 * returns true.
 */
#include "vehicle/car_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/math/mathf.h"

namespace engine {

std::shared_ptr<Mesh> BuildWheelMesh(float radius, float width) {
    auto m = Mesh::Cylinder(radius, width, 20);
    m->name = "Wheel";
    // The cylinder stands along Y; lay it on its side so the axle is X.
    for (Vector3& v : m->vertices) v = Vector3(v.y, v.x, v.z);
    // Normals need the same axis swap as the vertices, or the lighting would still belong to an
    // upright cylinder.
    for (Vector3& n : m->normals) n = Vector3(n.y, n.x, n.z);
    // Swapping two axes mirrors the triangles: restore their winding.
    for (auto& sub : m->submeshes)
        for (size_t i = 0; i + 2 < sub.size(); i += 3) std::swap(sub[i + 1], sub[i + 2]);
    m->RecalculateBounds();
    m->MarkChanged();
    return m;
}

// The mesh is edited in place, so the caller must pass one that nobody else needs undamaged. Its
// vertices at this moment count as the undamaged shape.
MeshDeformer::MeshDeformer(std::shared_ptr<Mesh> mesh) : mesh_(std::move(mesh)) {
    if (mesh_) original_ = mesh_->vertices;
}

void MeshDeformer::SetMode(DeformationMode mode, int resolution) {
    mode_ = mode;
    resolution_ = std::max(1, resolution);
    // Cleared before the early return, so that after leaving Fast mode no stale points remain.
    points_.clear();
    pointOffset_.clear();
    vertexPoint_.clear();
    pointMembers_.clear();
    if (mode_ != DeformationMode::Fast || original_.empty()) return;

    // Farthest-point sampling: start at vertex 0, then always take the vertex furthest from the chosen ones.
    const size_t n = original_.size();
    const size_t count = std::min(n, static_cast<size_t>(resolution_));
    // best holds each vertex's squared distance to its closest chosen point and nearest that
    // point's index, so one pass per point both assigns vertices and finds the next point. For
    // vertices at x = 0, 1, 10 and 4 and two points, 0 and 10 are chosen, and 4 stays with 0 (16
    // against 36).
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
    // The vertices are not moved here; they take their point's mean offset when a later hit moves
    // that point.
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
    // Halfway to the edge d2 / r2 is 0.25, so the push is 0.75 squared, about 56% of the depth.
    // The range test also returns before the division when the radius is 0.
    auto offsetFor = [&](const Vector3& at) {
        const float d2 = (at - localPoint).sqrMagnitude();
        if (d2 >= r2) return Vector3::zero();
        const float f = 1.0f - d2 / r2;
        return dir * (depth * f * f);
    };
    // Limits the total offset from the original place, not the single push: with a maximum of 0.3,
    // an offset of 0.25 pushed 0.1 further the same way ends at 0.3.
    auto clampOffset = [&](const Vector3& o) { return Vector3::ClampMagnitude(o, params.maxDeformation); };

    // A new hit stops a running repair where it stands; BeginRepair must be called again to finish
    // it.
    repairing_ = false;
    int moved = 0;
    auto& verts = mesh_->vertices;
    if (mode_ == DeformationMode::Fast && !points_.empty()) {
        for (size_t k = 0; k < points_.size(); ++k) {
            // Distance is measured from where the point is now, dents included.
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
    // With no duration StepRepair takes t as 1, so the repair finishes within this call.
    if (repairDuration_ <= 0) StepRepair(0);
}

bool MeshDeformer::StepRepair(float dt) {
    if (!repairing_) return !damaged_;
    repairElapsed_ += dt;
    const float t = repairDuration_ > 0 ? Mathf::Clamp01(repairElapsed_ / repairDuration_) : 1.0f;
    auto& verts = mesh_->vertices;
    if (verts.size() == original_.size() && repairFrom_.size() == original_.size()) {
        // Interpolating from the recorded start keeps the path straight whatever the step sizes.
        // The last step assigns the original itself, so no rounding error remains.
        for (size_t i = 0; i < verts.size(); ++i)
            verts[i] = t >= 1 ? original_[i] : Vector3::LerpUnclamped(repairFrom_[i], original_[i], t);
    }
    // SetMode may have rebuilt the points since the repair began, so the loop stops at the shorter
    // list.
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

// Dents and repair steps both end here, so normals and bounds match the moved vertices before the
// mesh is marked as changed.
void MeshDeformer::ApplyVertexChange() {
    mesh_->RecalculateNormals();
    mesh_->RecalculateBounds();
    mesh_->MarkChanged();
}

}  // namespace engine
