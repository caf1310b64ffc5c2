/*
 * Builds the wall slice mesh, and reshapes or recolours meshes that a generator made by repeating
 * a slice. The modifiers treat the vertex array as consecutive blocks of the generator's source
 * vertex count, so they depend on the vertex order within a block. The wall table, its face list
 * and the index tests in the wall modifier describe the same 36 vertices and must change together.
 * Material values take a separate path, through property blocks on renderers. The Validate methods
 * write material and channel settings first and do the mesh work last.
 */
#include "splines/track_mesh_modifiers.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/physics/collider.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"
#include "splines/mesh_generator.h"

namespace engine {

namespace {

// Where each of the wall slice's 36 vertices sits: across (x, in units of the half width, plus a pilaster's
// depth), along (0..1 of the slice's length) and whether it is on the top edge. The lower vertices lie under the
// top vertex the modifier pulls them from (see ModifyMesh), so that a pulled wall stays vertical. The wall's
// faces: the two outer faces (vertices 0-3 on the right, 16, 17, 19, 20 on the left) and on each side a
// pilaster standing out from the face in the middle of every segment (4-15 on the right, 22-33 on the left).
// 18/21 and 34/35 repeat the left face's far edge and the right face's near edge: the modifier reads the end
// caps' corners from them.
struct WallVertex {
    float side;    // -1 left face, +1 right face
    float out;     // metres beyond the face (pilasters)
    float along;   // 0..1
    bool top;
};
constexpr float kPilaster = 0.35f;      // how far a pilaster stands out
constexpr float kPilasterA = 0.4f;      // where it starts and ends along the segment
constexpr float kPilasterB = 0.6f;
constexpr WallVertex kWall[kTrackWallSliceVertices] = {
    {+1, 0, 0, false},                  // 0  right face, near, bottom (under 3)
    {+1, 0, 1, false},                  // 1  right face, far, bottom (under 2)
    {+1, 0, 1, true},                   // 2  right face, far, top
    {+1, 0, 0, true},                   // 3  right face, near, top
    {+1, 0, kPilasterA, true},          // 4  right pilaster, near side
    {+1, 0, kPilasterA, false},         // 5
    {+1, kPilaster, kPilasterA, true},  // 6
    {+1, kPilaster, kPilasterA, false}, // 7
    {+1, kPilaster, kPilasterA, true},  // 8  right pilaster, front
    {+1, kPilaster, kPilasterA, false}, // 9
    {+1, kPilaster, kPilasterB, true},  // 10
    {+1, kPilaster, kPilasterB, false}, // 11
    {+1, kPilaster, kPilasterB, true},  // 12 right pilaster, far side
    {+1, kPilaster, kPilasterB, false}, // 13
    {+1, 0, kPilasterB, true},          // 14
    {+1, 0, kPilasterB, false},         // 15
    {-1, 0, 0, false},                  // 16 left face, near, bottom (under 17)
    {-1, 0, 0, true},                   // 17 left face, near, top
    {-1, 0, 1, true},                   // 18 (left face, far, top: repeated)
    {-1, 0, 1, true},                   // 19 left face, far, top
    {-1, 0, 1, false},                  // 20 left face, far, bottom (under 19)
    {-1, 0, 1, false},                  // 21 (under 18)
    {-1, 0, kPilasterA, false},         // 22 left pilaster, near side (under 23)
    {-1, 0, kPilasterA, true},          // 23
    {-1, kPilaster, kPilasterA, false}, // 24
    {-1, kPilaster, kPilasterA, true},  // 25
    {-1, kPilaster, kPilasterA, false}, // 26 left pilaster, front
    {-1, kPilaster, kPilasterA, true},  // 27
    {-1, kPilaster, kPilasterB, false}, // 28
    {-1, kPilaster, kPilasterB, true},  // 29
    {-1, kPilaster, kPilasterB, false}, // 30 left pilaster, far side
    {-1, kPilaster, kPilasterB, true},  // 31
    {-1, 0, kPilasterB, false},         // 32
    {-1, 0, kPilasterB, true},          // 33
    {+1, 0, 0, true},                   // 34 (right face, near, top: repeated)
    {+1, 0, 0, false},                  // 35 (under 34)
};
// The faces as quads of four slice vertices, with the way each faces.
struct WallFace {
    // The four indices go round the quad's edge, because AddQuad splits it along the diagonal from
    // v[0] to v[2]. No slice vertex belongs to two faces, so MakeTrackWallSlice can store one flat
    // normal per face on its own vertices.
    int v[4];
    Vector3 normal;
};
// The eight faces use 32 vertices; 18, 21, 34 and 35 are in none of them. No face points up or
// down, so the slice is open at its top and bottom.
constexpr WallFace kWallFaces[] = {
    {{3, 2, 1, 0}, {1, 0, 0}},       {{17, 19, 20, 16}, {-1, 0, 0}},
    {{4, 6, 7, 5}, {0, 0, -1}},      {{8, 10, 11, 9}, {1, 0, 0}},     {{12, 14, 15, 13}, {0, 0, 1}},
    {{23, 25, 24, 22}, {0, 0, -1}},  {{27, 29, 28, 26}, {-1, 0, 0}},  {{31, 33, 32, 30}, {0, 0, 1}},
};

// Two triangles of a quad, wound so that their front faces `normal` (clockwise seen from the front).
void AddQuad(std::vector<uint32_t>& tris, const std::vector<Vector3>& v, const int (&q)[4], const Vector3& normal) {
    // The cross product shows which way the order a, b, c faces, so the positions must be in place
    // before the call. With the default settings, 3, 2, 1 on the right face gives (1.5, 0, 0),
    // which agrees with +X and is kept; 17, 19, 20 on the left face gives the same vector, against
    // -X, and is flipped.
    const Vector3 n = Vector3::Cross(v[static_cast<size_t>(q[1])] - v[static_cast<size_t>(q[0])],
                                     v[static_cast<size_t>(q[2])] - v[static_cast<size_t>(q[0])]);
    const bool flip = Vector3::Dot(n, normal) < 0;
    const uint32_t a = static_cast<uint32_t>(q[0]), b = static_cast<uint32_t>(q[1]), c = static_cast<uint32_t>(q[2]),
                   d = static_cast<uint32_t>(q[3]);
    if (flip)
        tris.insert(tris.end(), {a, c, b, a, d, c});
    else
        tris.insert(tris.end(), {a, b, c, a, c, d});
}

// Keeps x and z and replaces only the height, so the result lies straight below or above `from`.
Vector3 Pulled(const Vector3& from, float h) { return Vector3(from.x, h, from.z); }

// A null transform, a null child and a child without a Renderer all end as null, so callers need a
// single test.
Renderer* RendererOfChild(Transform* t, int index) {
    Transform* c = t ? t->GetChild(index) : nullptr;
    return c ? c->gameObject()->GetComponent<Renderer>() : nullptr;
}

MeshGenerator* GeneratorOfChild(Transform* t, int index) {
    Transform* c = t ? t->GetChild(index) : nullptr;
    return c ? c->gameObject()->GetComponent<MeshGenerator>() : nullptr;
}

}  // namespace

std::shared_ptr<Mesh> MakeTrackWallSlice(const TrackWallSliceSettings& s) {
    // The negated comparisons also refuse NaN, which a plain `<= 0` test would let through. A
    // length or height of zero would give faces without area, and AddQuad could not tell which way
    // they point.
    if (!(s.width > 0)) throw std::invalid_argument("wall width: expected above 0, found " + std::to_string(s.width));
    if (!(s.length > 0))
        throw std::invalid_argument("wall length: expected above 0, found " + std::to_string(s.length));
    if (!(s.bottom < s.top))
        throw std::invalid_argument("wall bottom: expected below its top (" + std::to_string(s.top) + "), found " +
                                    std::to_string(s.bottom));
    auto mesh = std::make_shared<Mesh>("TrackWallSlice");
    mesh->vertices.resize(kTrackWallSliceVertices);
    mesh->uv.resize(kTrackWallSliceVertices);
    mesh->normals.assign(kTrackWallSliceVertices, Vector3(0, 0, 0));
    for (int i = 0; i < kTrackWallSliceVertices; ++i) {
        const WallVertex& w = kWall[i];
        // Multiplying by `side` last makes `out` lead away from the middle on both sides: at width
        // 12 the pilaster fronts sit at x = 6.35 and -6.35.
        const float x = w.side * (s.width * 0.5f + w.out);
        mesh->vertices[static_cast<size_t>(i)] = Vector3(x, w.top ? s.top : s.bottom, w.along * s.length);
        // U is only a placeholder here; the wall modifier's ModifyMesh fills it from the height. V
        // runs along the slice, for example 0.4 at a pilaster's near side.
        mesh->uv[static_cast<size_t>(i)] = Vector2(0, w.along);
    }
    std::vector<uint32_t> tris;
    for (const WallFace& f : kWallFaces) {
        AddQuad(tris, mesh->vertices, f.v, f.normal);
        for (int i : f.v) mesh->normals[static_cast<size_t>(i)] = f.normal;
    }
    // The vertices no face uses (the end caps' corners) take their face's way.
    for (int i : {18, 21}) mesh->normals[static_cast<size_t>(i)] = Vector3(-1, 0, 0);
    for (int i : {34, 35}) mesh->normals[static_cast<size_t>(i)] = Vector3(1, 0, 0);
    mesh->SetTriangles(std::move(tris), 0);
    mesh->RecalculateBounds();
    return mesh;
}

// ---- wall -------------------------------------------------------------------------------------------------------

TrackAsphaltWallMeshModifier::TrackAsphaltWallMeshModifier(const TrackAsphaltWallMeshModifier& o)
    : MeshGeneratorOverrider(o),
      modifyWallMeshVertex(o.modifyWallMeshVertex),
      height(o.height),
      normalHeightMapScale(o.normalHeightMapScale),
      fillFirstMeshFilter(o.fillFirstMeshFilter),
      fillLastMeshFilter(o.fillLastMeshFilter),
      sampleMeshVertexCount(o.sampleMeshVertexCount) {}

// Checks the block layout, pulls the lower vertices to `height`, writes U, then builds the caps.
// The caps come last because they copy corner positions, and would otherwise keep the old lower
// edge. A refused mesh returns before any vertex or cap is touched, so caps from an earlier run
// stay as they were.
void TrackAsphaltWallMeshModifier::ModifyMesh(MeshGenerator& generator) {
    lastError_.clear();
    Mesh& mesh = *generator.generatedMesh();
    const int n = static_cast<int>(mesh.vertices.size());
    const int k = sampleMeshVertexCount;
    const int source = generator.sourceVertexCount();
    // The test of k comes first, so `n % k` is never reached with zero. With k = 36, a mesh of 72
    // vertices passes as two slices, while 80 fails because 80 % 36 is 8.
    if (k < kTrackWallSliceVertices || source != k || n < k || n % k != 0) {
        lastError_ = "expected whole wall slices of " + std::to_string(k) + " vertices (at least " +
                     std::to_string(kTrackWallSliceVertices) + "), found slices of " + std::to_string(source) +
                     " in a mesh of " + std::to_string(n);
        const GameObject* go = gameObject();
        Log::Error("Wall modifier on {}: {}", go ? go->name() : std::string("?"), lastError_);
        return;
    }
    std::vector<Vector3>& v = mesh.vertices;
    const float h = height;
    if (modifyWallMeshVertex) {
        // Each even index handles one top and bottom pair, 18 pairs in a 36-vertex slice; the
        // branches differ because the table does not list the two in a constant order. The source
        // is a top vertex, which the loop does not move, so the pairs do not affect each other. In
        // the second slice, i = 54 gives r = 18, and vertex 57 goes under vertex 54.
        for (int i = 0; i < n; i += 2) {
            const int r = i % k;
            const auto at = [&](int j) -> Vector3& { return v[static_cast<size_t>(j)]; };
            if (r == 0)
                at(i) = Pulled(at(i + 3), h);
            else if (r == 2)
                at(i - 1) = Pulled(at(i), h);
            else if (r == 16 || (r >= 22 && r <= 32))
                at(i) = Pulled(at(i + 1), h);
            else if (r == 18)
                at(i + 3) = Pulled(at(i), h);
            else if (r == 20)
                at(i) = Pulled(at(i - 1), h);
            else
                at(i + 1) = Pulled(at(i), h);
        }
    }
    mesh.uv.resize(v.size());
    // Runs even when no vertex was pulled. A vertex at `height` gets U = 0; a top edge at -0.5
    // over a height of -160 gets 0.01 x 159.5 = 1.595. V is left alone.
    for (size_t j = 0; j < v.size(); ++j) mesh.uv[j].x = normalHeightMapScale * (v[j].y - h);
    mesh.MarkChanged();

    const auto V = [&](int j) { return v[static_cast<size_t>(j)]; };
    // Both arrays go right top, right bottom, left bottom, left top, the order BuildCap's texture
    // coordinates count on. `first` reads the near end of the first slice. With 36-vertex slices,
    // n - 34, n - 35, n - 16 and n - 17 are vertices 2, 1, 20 and 19 of the last slice, its far
    // end.
    const Vector3 first[4] = {V(34), V(35), V(16), V(17)};
    const Vector3 last[4] = {V(n - 34), V(n - 35), V(n - 16), V(n - 17)};
    BuildCap(fillFirstMesh, fillFirstMeshFilter.get(), first, "WallCapFirst");
    BuildCap(fillLastMesh, fillLastMeshFilter.get(), last, "WallCapLast");
}

void TrackAsphaltWallMeshModifier::BuildCap(std::shared_ptr<Mesh>& cap, MeshFilter* filter,
                                            const Vector3 (&c)[4], const char* name) {
    // The mesh is made once and refilled on later builds, so whoever already holds the pointer
    // gets the new shape.
    if (!cap)
        cap = std::make_shared<Mesh>(name);
    else
        cap->Clear();
    const float h = height;
    cap->vertices = {c[0], c[1], c[2], c[3]};
    // U is 1 on the right and 0 on the left. V is in plain metres above `height`, without
    // normalHeightMapScale, so it is 159.5 where the wall's U is 1.595.
    cap->uv = {Vector2(1, c[0].y - h), Vector2(1, c[1].y - h), Vector2(0, c[2].y - h), Vector2(0, c[3].y - h)};
    cap->SetTriangles({0, 1, 2, 2, 3, 0}, 0);
    cap->RecalculateNormals();  // the engine's meshes carry no tangents
    cap->RecalculateBounds();
    cap->MarkChanged();
    // Without a filter the cap is still built and kept in its member, but attached to nothing
    // here.
    if (!filter) return;
    filter->sharedMesh = cap;
    if (auto* collider = filter->gameObject()->GetComponent<MeshCollider>()) collider->sharedMesh = cap;
}

// ---- rainbow ----------------------------------------------------------------------------------------------------

void TrackMetalRainbowMeshModifier::ModifyMesh(MeshGenerator& generator) {
    const std::shared_ptr<Mesh>& mesh = generator.generatedMesh();
    if (!mesh || mesh->vertices.empty()) return;
    const size_t n = mesh->vertices.size();
    const int k = generator.sourceVertexCount();
    // The fill value remains on vertices after the last whole segment: white without a palette,
    // transparent black with one.
    std::vector<Color> out(n, colors.empty() ? Color::white() : Color(0, 0, 0, 0));
    if (k > 0 && !colors.empty()) {
        const int segments = static_cast<int>(n) / k;
        const int count = static_cast<int>(colors.size());
        for (int s = 0; s < segments; ++s) {
            // The second modulo is for a negative startColorIndex, as C++ keeps the sign in `%`.
            // With -1 and three colours, segment 0 gets (-1 + 3) % 3 = 2 and segment 1 gets colour
            // 0.
            const int idx = ((startColorIndex + s) % count + count) % count;
            for (int j = 0; j < k; ++j) out[static_cast<size_t>(s * k + j)] = colors[static_cast<size_t>(idx)];
        }
    }
    // The colours are replaced as a whole, so running this again on the same mesh gives the same
    // result; Validate relies on that.
    mesh->colors = std::move(out);
    mesh->MarkChanged();
}

void TrackMetalRainbowMeshModifier::UpdateMaterialProperty() {
    Renderer* r = surfaceRenderer.get();
    if (!r) return;
    MaterialPropertyBlock block;
    // Starting from the renderer's current block keeps properties that were set elsewhere. Clear
    // does the opposite and drops those too.
    r->GetPropertyBlock(block);
    block.SetTexture("_NormalMap", normalMap);
    block.SetFloat("_NormalStrenth", normalStrength);
    block.SetFloat("_Shininess", shininess);
    block.SetFloat("_AlbedoStrength", albedoStrength);
    block.SetVector("_MainTex_ST", Vector4(bumpTiling.x, bumpTiling.y, 0, 0));
    r->SetPropertyBlock(block);
}

void TrackMetalRainbowMeshModifier::Clear() {
    if (Renderer* r = surfaceRenderer.get()) r->SetPropertyBlock(MaterialPropertyBlock());
}

void TrackMetalRainbowMeshModifier::Validate() {
    Renderer* r = surfaceRenderer.get();
    if (r) UpdateMaterialProperty();
    // An empty reference is filled from the renderer's object and then kept. The repeat count
    // below goes to the renderer's own generator, even if `meshGenerator` names another. Nothing
    // is rebuilt here: ModifyMesh recolours the mesh as it stands.
    if (!meshGenerator && r) meshGenerator = r->gameObject()->GetComponent<MeshGenerator>();
    if (r)
        if (auto* g = r->gameObject()->GetComponent<MeshGenerator>())
            if (MeshChannel* ch = g->GetChannel(0)) ch->count = resolution;
    if (MeshGenerator* g = meshGenerator.get()) ModifyMesh(*g);
}

// ---- tube rings -------------------------------------------------------------------------------------------------

float ApplyUvDirection(UVDirection d, float v) {
    // For V from 0 to 1, A covers 0 to 0.49 and B covers 0.5 to 0.99, so A stops short of where B
    // begins. BA runs from 1 down to 0.
    switch (d) {
        case UVDirection::AB: return v;
        case UVDirection::A: return 0.49f * v;
        case UVDirection::B: return 0.5f + 0.49f * v;
        case UVDirection::BA: return 1.0f - v;
    }
    return v;
}

// Each middle segment derives its direction from the one before, so the list has to be built in
// order. With the defaults (A, B, pad 1), five segments give A, AB, BA, AB, B. With pad 2, eight
// segments give A, A, AB, B, BA, A, AB, B. A single segment takes the start direction, since i ==
// 0 is tested first.
std::vector<UVDirection> TrackTubeRingMeshModifier::Directions(int segments) const {
    std::vector<UVDirection> out;
    if (segments <= 0) return out;
    out.reserve(static_cast<size_t>(segments));
    UVDirection d = startUvDirection;
    for (int i = 0; i < segments; ++i) {
        if (i == 0) {
            d = startUvDirection;
        } else if (i == segments - 1) {
            d = endUvDirection;
        } else {
            // A pad of 0 would divide by zero, so i itself is used: only segment 1 can change the
            // direction, and the rest hold it until the end segment. With pad 1 the remainder is 0
            // throughout, so every middle segment turns.
            const int r = pad == 0 ? i : i % pad;
            if (r == 1) {
                if (d == UVDirection::AB) d = UVDirection::B;
                else if (d == UVDirection::BA) d = UVDirection::A;
            } else if (r == 0) {
                d = (d == UVDirection::AB || d == UVDirection::B) ? UVDirection::BA : UVDirection::AB;
            }
        }
        out.push_back(d);
    }
    return out;
}

void TrackTubeRingMeshModifier::ModifyMesh(MeshGenerator& generator) {
    const std::shared_ptr<Mesh>& mesh = generator.generatedMesh();
    const int k = generator.sourceVertexCount();
    if (!mesh || k <= 0 || mesh->uv.size() != mesh->vertices.size()) return;
    const int segments = static_cast<int>(mesh->vertices.size()) / k;
    const std::vector<UVDirection> dirs = Directions(segments);
    for (int s = 0; s < segments; ++s)
        for (int j = 0; j < k; ++j) {
            Vector2& uv = mesh->uv[static_cast<size_t>(s * k + j)];
            // V is rewritten in place, so this needs the values a build has just written. A second
            // run on the same mesh would shrink an A segment again, from 0.49 to about 0.24.
            uv.y = ApplyUvDirection(dirs[static_cast<size_t>(s)], uv.y);
        }
    mesh->MarkChanged();
}

void TrackTubeRingMeshModifier::UpdateMaterialProperty() {
    Transform* t = transform();
    for (int child = 0; child < 3; ++child) {
        Renderer* r = RendererOfChild(t, child);
        if (!r) continue;
        MaterialPropertyBlock block;
        r->GetPropertyBlock(block);
        block.SetColor("_ColorA", colorA);
        block.SetColor("_ColorB", colorB);
        if (child == 0) block.SetVector("_MainTex_ST", Vector4(surfaceNormalTiling.x, surfaceNormalTiling.y, 0, 0));
        r->SetPropertyBlock(block);
    }
}

void TrackTubeRingMeshModifier::Validate() {
    UpdateMaterialProperty();
    Transform* t = transform();
    for (int child : {0, 2})
        if (MeshGenerator* g = GeneratorOfChild(t, child))
            if (MeshChannel* ch = g->GetChannel(0)) {
                ch->count = count;
                ch->textureScale.y = maskTiling;
            }
    if (MeshGenerator* g = GeneratorOfChild(t, 1))
        if (MeshChannel* ch = g->GetChannel(0)) ch->count = ringCount;
    // The rebuilds wait until the channels of all three children are set, so each mesh is built
    // with its new count. A missing child or generator is skipped.
    for (int child : {0, 2, 1})
        if (MeshGenerator* g = GeneratorOfChild(t, child)) g->Rebuild();
}

}  // namespace engine
