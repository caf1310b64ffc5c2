// Mesh: vertex data with one or more sub-meshes (one per material slot). Plain data shared by the renderer,
// the physics layer (mesh colliders) and the code that builds or deforms meshes (track splines, car damage).
// `version()` changes on every edit, so caches (GPU buffers, collision shapes) know when to rebuild.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/math/color.h"
#include "engine/math/vector.h"

namespace engine {

struct Bounds {
    Vector3 center;
    Vector3 extents;
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }
    bool Contains(const Vector3& p) const;
    void Encapsulate(const Vector3& p);
    static Bounds FromMinMax(const Vector3& mn, const Vector3& mx);
};

class Mesh {
public:
    Mesh() = default;
    explicit Mesh(std::string name) : name(std::move(name)) {}

    std::string name;
    std::vector<Vector3> vertices;
    std::vector<Vector3> normals;
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    // Triangles of each sub-mesh (indices into vertices, three per triangle, clockwise seen from the front).
    std::vector<std::vector<uint32_t>> submeshes{std::vector<uint32_t>{}};

    int subMeshCount() const { return static_cast<int>(submeshes.size()); }
    void SetTriangles(std::vector<uint32_t> tris, int submesh = 0);
    const std::vector<uint32_t>& GetTriangles(int submesh = 0) const;
    std::vector<uint32_t> AllTriangles() const;
    size_t triangleCount() const;

    void RecalculateNormals();
    void RecalculateBounds();
    const Bounds& bounds() const { return bounds_; }
    void Clear();

    // Call after editing vertex data in place.
    void MarkChanged() { ++version_; }
    uint64_t version() const { return version_; }

    // Simple shapes, centred on the origin.
    static std::shared_ptr<Mesh> Cube(float size = 1);
    static std::shared_ptr<Mesh> Box(const Vector3& size);
    static std::shared_ptr<Mesh> Plane(float width, float depth, int segments = 1);
    static std::shared_ptr<Mesh> Sphere(float radius, int rings = 12, int sectors = 24);
    static std::shared_ptr<Mesh> Cylinder(float radius, float height, int sectors = 24);

private:
    Bounds bounds_;
    uint64_t version_ = 1;
};

}  // namespace engine
