/*
 * Holds the geometry work behind Mesh and Bounds: storing triangle lists, deriving normals and
 * boxes from them, and building simple shapes. The sub-meshes all index one shared vertex array,
 * so their lists can be joined without renumbering. The shape builders fill vertices, normals and
 * uv in step, then pass the indices to SetTriangles, which bumps the version, and finish with
 * RecalculateBounds. Bounds are stored rather than worked out on demand, so code that moves
 * vertices has to recalculate them itself.
 */
#include "engine/render/mesh.h"

#include <algorithm>
#include <cmath>

#include "engine/math/mathf.h"

namespace engine {

// Points exactly on a face count as inside, so a box with zero extents still contains its centre.
bool Bounds::Contains(const Vector3& p) const {
    Vector3 a = min(), b = max();
    return p.x >= a.x && p.y >= a.y && p.z >= a.z && p.x <= b.x && p.y <= b.y && p.z <= b.z;
}

// The box only grows. Min (0, 0, 0) and max (2, 2, 2) with p (4, 1, 1) give max (4, 2, 2), so the
// centre moves to (2, 1, 1).
void Bounds::Encapsulate(const Vector3& p) {
    Vector3 a = Vector3::Min(min(), p), b = Vector3::Max(max(), p);
    *this = FromMinMax(a, b);
}

// Expects mn to be no larger than mx on each axis; otherwise an extent turns negative and Contains
// is false for every point.
Bounds Bounds::FromMinMax(const Vector3& mn, const Vector3& mx) {
    Bounds b;
    b.center = (mn + mx) * 0.5f;
    b.extents = (mx - mn) * 0.5f;
    return b;
}

// Replaces one list and leaves the others alone. A gap is filled with empty lists: index 2 on a
// fresh mesh makes three sub-meshes, the middle one empty. A negative index changes nothing, not
// even the version.
void Mesh::SetTriangles(std::vector<uint32_t> tris, int submesh) {
    if (submesh < 0) return;
    if (static_cast<size_t>(submesh) >= submeshes.size()) submeshes.resize(static_cast<size_t>(submesh) + 1);
    submeshes[static_cast<size_t>(submesh)] = std::move(tris);
    MarkChanged();
}

const std::vector<uint32_t>& Mesh::GetTriangles(int submesh) const {
    // A static, because the function returns a reference and a local vector would be gone by the
    // time the caller reads it.
    static const std::vector<uint32_t> empty;
    if (submesh < 0 || static_cast<size_t>(submesh) >= submeshes.size()) return empty;
    return submeshes[static_cast<size_t>(submesh)];
}

std::vector<uint32_t> Mesh::AllTriangles() const {
    std::vector<uint32_t> out;
    for (auto& s : submeshes) out.insert(out.end(), s.begin(), s.end());
    return out;
}

size_t Mesh::triangleCount() const {
    size_t n = 0;
    // Whole triangles are counted per sub-mesh, so a list of 7 indices counts as 2.
    for (auto& s : submeshes) n += s.size() / 3;
    return n;
}

void Mesh::RecalculateNormals() {
    // Starts from zero sums and also brings the array to the length of vertices, whatever it held
    // before.
    normals.assign(vertices.size(), Vector3::zero());
    // Writing i + 2 on the left avoids size() - 2, which would wrap round to a huge unsigned
    // number for a list shorter than two.
    for (auto& s : submeshes)
        for (size_t i = 0; i + 2 < s.size(); i += 3) {
            uint32_t a = s[i], b = s[i + 1], c = s[i + 2];
            // A triangle with an index past the vertex array is skipped whole.
            if (a >= vertices.size() || b >= vertices.size() || c >= vertices.size()) continue;
            // Clockwise winding seen from the front in a left-handed frame.
            Vector3 n = Vector3::Cross(vertices[b] - vertices[a], vertices[c] - vertices[a]);
            // The cross product is added at its full length, twice the triangle's area, so large
            // triangles weigh more. Corners that share a vertex get a blended normal, while
            // duplicated vertices keep a hard edge.
            normals[a] = normals[a] + n;
            normals[b] = normals[b] + n;
            normals[c] = normals[c] + n;
        }
    for (auto& n : normals) n = n.normalized();
    MarkChanged();
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        bounds_ = Bounds{};
        return;
    }
    // Starts at a real vertex, not at zero, which would pull the origin into the box: x values
    // from 5 to 7 must give a minimum of 5.
    Vector3 mn = vertices[0], mx = vertices[0];
    for (auto& v : vertices) {
        mn = Vector3::Min(mn, v);
        mx = Vector3::Max(mx, v);
    }
    bounds_ = Bounds::FromMinMax(mn, mx);
}

void Mesh::Clear() {
    vertices.clear();
    normals.clear();
    uv.clear();
    colors.clear();
    // One empty list, as in a new mesh. The version moves on instead of starting over, so a cache
    // that remembers the old number notices.
    submeshes.assign(1, {});
    bounds_ = Bounds{};
    MarkChanged();
}

std::shared_ptr<Mesh> Mesh::Cube(float size) { return Box(Vector3(size, size, size)); }

std::shared_ptr<Mesh> Mesh::Box(const Vector3& size) {
    auto m = std::make_shared<Mesh>("Box");
    Vector3 h = size * 0.5f;
    // Six faces, four vertices each, so every face has its own normal.
    const Vector3 dirs[6] = {Vector3::right(), Vector3::left(), Vector3::up(),
                             Vector3::down(),  Vector3::forward(), Vector3::back()};
    std::vector<uint32_t> tris;
    for (const Vector3& n : dirs) {
        // u must not be parallel to n or the cross product below would vanish, so the top and
        // bottom faces take right instead of up.
        Vector3 u = std::fabs(n.y) > 0.5f ? Vector3::right() : Vector3::up();
        Vector3 v = Vector3::Cross(u, n);  // left-handed: u × n points along the face
        auto base = static_cast<uint32_t>(m->vertices.size());
        // For size (2, 4, 6) the right face has c (1, 0, 0), uu (0, 2, 0) and vv (0, 0, -3), so
        // its first corner is (1, -2, 3).
        Vector3 c = Vector3(n.x * h.x, n.y * h.y, n.z * h.z);
        Vector3 uu = Vector3(u.x * h.x, u.y * h.y, u.z * h.z);
        Vector3 vv = Vector3(v.x * h.x, v.y * h.y, v.z * h.z);
        m->vertices.push_back(c - uu - vv);
        m->vertices.push_back(c - uu + vv);
        m->vertices.push_back(c + uu + vv);
        m->vertices.push_back(c + uu - vv);
        for (int i = 0; i < 4; ++i) m->normals.push_back(n);
        m->uv.push_back({0, 0});
        m->uv.push_back({0, 1});
        m->uv.push_back({1, 1});
        m->uv.push_back({1, 0});
        // Pick the winding whose face normal matches n.
        Vector3 fn = Vector3::Cross(m->vertices[base + 1] - m->vertices[base], m->vertices[base + 2] - m->vertices[base]);
        if (Vector3::Dot(fn, n) >= 0) {
            tris.insert(tris.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        } else {
            tris.insert(tris.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    }
    m->SetTriangles(std::move(tris));
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Plane(float width, float depth, int segments) {
    auto m = std::make_shared<Mesh>("Plane");
    // At least one segment, since the count is a divisor below. Two segments give 9 vertices and 8
    // triangles.
    segments = std::max(1, segments);
    for (int z = 0; z <= segments; ++z)
        for (int x = 0; x <= segments; ++x) {
            float fx = static_cast<float>(x) / static_cast<float>(segments);
            float fz = static_cast<float>(z) / static_cast<float>(segments);
            m->vertices.push_back({(fx - 0.5f) * width, 0, (fz - 0.5f) * depth});
            m->normals.push_back(Vector3::up());
            m->uv.push_back({fx, fz});
        }
    std::vector<uint32_t> tris;
    // Must match the loop above, where x runs fastest: with two segments, idx(1, 2) is 2 * 3 + 1 =
    // 7.
    auto idx = [&](int x, int z) { return static_cast<uint32_t>(z * (segments + 1) + x); };
    for (int z = 0; z < segments; ++z)
        for (int x = 0; x < segments; ++x) {
            // Clockwise seen from above (+Y) in a left-handed frame.
            tris.insert(tris.end(), {idx(x, z), idx(x, z + 1), idx(x + 1, z + 1), idx(x, z), idx(x + 1, z + 1), idx(x + 1, z)});
        }
    m->SetTriangles(std::move(tris));
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Sphere(float radius, int rings, int sectors) {
    auto m = std::make_shared<Mesh>("Sphere");
    rings = std::max(2, rings);
    sectors = std::max(3, sectors);
    // Rings run from the top pole (phi 0) to the bottom one (phi PI). The column at s == sectors
    // repeats the positions of s == 0 with u = 1, so the texture doesn't run backwards across the
    // seam. The defaults make 13 * 25 = 325 vertices.
    for (int r = 0; r <= rings; ++r) {
        float phi = Mathf::PI * static_cast<float>(r) / static_cast<float>(rings);
        for (int s = 0; s <= sectors; ++s) {
            float theta = 2 * Mathf::PI * static_cast<float>(s) / static_cast<float>(sectors);
            Vector3 n(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
            m->vertices.push_back(n * radius);
            m->normals.push_back(n);
            m->uv.push_back({static_cast<float>(s) / static_cast<float>(sectors), 1 - static_cast<float>(r) / static_cast<float>(rings)});
        }
    }
    std::vector<uint32_t> tris;
    auto idx = [&](int r, int s) { return static_cast<uint32_t>(r * (sectors + 1) + s); };
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < sectors; ++s) {
            uint32_t a = idx(r, s), b = idx(r + 1, s), c = idx(r + 1, s + 1), d = idx(r, s + 1);
            // This order makes the faces point outwards. In the first and last rows one of the two
            // triangles collapses, because a whole ring meets at the pole.
            tris.insert(tris.end(), {a, d, c, a, c, b});
        }
    m->SetTriangles(std::move(tris));
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> Mesh::Cylinder(float radius, float height, int sectors) {
    auto m = std::make_shared<Mesh>("Cylinder");
    sectors = std::max(3, sectors);
    float h = height * 0.5f;
    std::vector<uint32_t> tris;
    for (int s = 0; s <= sectors; ++s) {
        float t = 2 * Mathf::PI * static_cast<float>(s) / static_cast<float>(sectors);
        Vector3 n(std::cos(t), 0, std::sin(t));
        m->vertices.push_back(n * radius + Vector3(0, -h, 0));
        m->vertices.push_back(n * radius + Vector3(0, h, 0));
        m->normals.push_back(n);
        m->normals.push_back(n);
        m->uv.push_back({static_cast<float>(s) / static_cast<float>(sectors), 0});
        m->uv.push_back({static_cast<float>(s) / static_cast<float>(sectors), 1});
    }
    for (int s = 0; s < sectors; ++s) {
        // Vertices come in bottom and top pairs: a and b are this sector's bottom and top, d and c
        // the next one's.
        auto a = static_cast<uint32_t>(2 * s), b = a + 1, c = a + 3, d = a + 2;
        tris.insert(tris.end(), {a, b, c, a, c, d});
    }
    // Caps.
    for (int cap = 0; cap < 2; ++cap) {
        // The caps get rim vertices of their own because their normals point along Y, not
        // outwards. Seen from outside, the two caps run round in opposite senses, hence the
        // swapped a and b below.
        float y = cap == 0 ? -h : h;
        Vector3 n = cap == 0 ? Vector3::down() : Vector3::up();
        auto centre = static_cast<uint32_t>(m->vertices.size());
        m->vertices.push_back({0, y, 0});
        m->normals.push_back(n);
        m->uv.push_back({0.5f, 0.5f});
        for (int s = 0; s <= sectors; ++s) {
            float t = 2 * Mathf::PI * static_cast<float>(s) / static_cast<float>(sectors);
            m->vertices.push_back({std::cos(t) * radius, y, std::sin(t) * radius});
            m->normals.push_back(n);
            m->uv.push_back({0.5f + 0.5f * std::cos(t), 0.5f + 0.5f * std::sin(t)});
        }
        for (int s = 0; s < sectors; ++s) {
            uint32_t a = centre + 1 + static_cast<uint32_t>(s), b = a + 1;
            if (cap == 0) tris.insert(tris.end(), {centre, a, b});
            else tris.insert(tris.end(), {centre, b, a});
        }
    }
    m->SetTriangles(std::move(tris));
    m->RecalculateBounds();
    return m;
}

}  // namespace engine
