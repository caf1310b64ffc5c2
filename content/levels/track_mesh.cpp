#include "content/levels/track_mesh.h"

#include <algorithm>
#include <cmath>

#include "splines/spline.h"

namespace game {

using engine::Vector2;
using engine::Vector3;

namespace {

// A cross-section: points in (right, up) of the frame, and for each consecutive pair the side its face looks to
// (+1: the face's normal is the section's outward normal as listed, -1: the opposite) and its sub-mesh.
struct Section {
    std::vector<Vector2> points;
    std::vector<Vector2> faceNormals;  // one per segment, in (right, up)
    std::vector<int> submesh;          // one per segment
};

void AddSegment(Section& s, Vector2 a, Vector2 b, Vector2 normal, int sub) {
    s.points.push_back(a);
    s.points.push_back(b);
    s.faceNormals.push_back(normal);
    s.submesh.push_back(sub);
}

Section MakeSection(const PieceDef& p) {
    Section s;
    const float w = p.width * 0.5f;
    switch (p.kind) {
        case PieceKind::Road:
        case PieceKind::Ramp:
        case PieceKind::Loop:
            AddSegment(s, {-w, 0}, {w, 0}, {0, 1}, 0);              // deck top
            AddSegment(s, {-w, -0.4f}, {w, -0.4f}, {0, -1}, 0);     // underside
            if (p.wallHeight > 0) {
                AddSegment(s, {-w, 0}, {-w, p.wallHeight}, {1, 0}, 1);          // left wall, inner face
                AddSegment(s, {-w - 0.3f, -0.4f}, {-w - 0.3f, p.wallHeight}, {-1, 0}, 1);
                AddSegment(s, {w, 0}, {w, p.wallHeight}, {-1, 0}, 1);           // right wall, inner face
                AddSegment(s, {w + 0.3f, -0.4f}, {w + 0.3f, p.wallHeight}, {1, 0}, 1);
                AddSegment(s, {-w - 0.3f, p.wallHeight}, {-w, p.wallHeight}, {0, 1}, 1);  // wall tops
                AddSegment(s, {w, p.wallHeight}, {w + 0.3f, p.wallHeight}, {0, 1}, 1);
            }
            break;
        case PieceKind::Tube: {
            // A half pipe: flat bottom of `width`, curved sides of `radius` up to its centre height.
            const float r = p.radius;
            AddSegment(s, {-w, 0}, {w, 0}, {0, 1}, 0);
            const int n = 8;
            for (int side = -1; side <= 1; side += 2) {
                Vector2 prev{side * w, 0};
                for (int i = 1; i <= n; ++i) {
                    const float a = static_cast<float>(i) / n * 1.5707963f;
                    Vector2 q{side * (w + r * std::sin(a)), r * (1 - std::cos(a))};
                    Vector2 inward{-side * std::sin(a - 0.785398f / n), std::cos(a - 0.785398f / n)};
                    AddSegment(s, prev, q, inward, 1);
                    prev = q;
                }
            }
            AddSegment(s, {-w, -0.4f}, {w, -0.4f}, {0, -1}, 0);
            break;
        }
        case PieceKind::Platform: {
            const float t = p.thickness;
            AddSegment(s, {-w, 0}, {w, 0}, {0, 1}, 0);
            AddSegment(s, {-w, -t}, {w, -t}, {0, -1}, 0);
            AddSegment(s, {-w, -t}, {-w, 0}, {-1, 0}, 1);
            AddSegment(s, {w, -t}, {w, 0}, {1, 0}, 1);
            if (p.wallHeight > 0) {
                AddSegment(s, {-w, 0}, {-w, p.wallHeight}, {1, 0}, 1);
                AddSegment(s, {w, 0}, {w, p.wallHeight}, {-1, 0}, 1);
            }
            break;
        }
    }
    return s;
}

// A loop's road faces the inside of the loop all the way round: up is square to the direction of travel within
// the loop's plane (the XY plane), towards the inside; on the flat lead-in and lead-out at the
// bottom it is world up. (A frame carried along the spline would bank the road once the loop's sideways shift
// makes it a helix; a car at the top would then slide off.)
void LoopFrame(const PieceDef& piece, engine::SplineSample& f) {
    const Vector3 bottom = piece.points[1];  // the loop's first point (after the lead-in)
    const float r = piece.radius;
    // The road's inward normal in the loop's plane: square to the travel direction, towards the inside.
    const Vector3 flatTangent = Vector3{f.tangent.x, f.tangent.y, 0};
    Vector3 in = flatTangent.sqrMagnitude() > 1e-6f ? Vector3::Cross(Vector3::forward(), flatTangent.normalized())
                                                     : Vector3::up();
    if (Vector3::Dot(in, Vector3{bottom.x - f.position.x, bottom.y + r - f.position.y, 0}) < 0) in = in * -1.0f;
    const float lift = f.position.y - bottom.y;
    const float w = std::clamp(lift / (0.25f * r), 0.0f, 1.0f);  // blend from world up near the bottom
    Vector3 up = Vector3::up() * (1 - w) + in * w;
    up = up - f.tangent * Vector3::Dot(up, f.tangent);
    if (up.sqrMagnitude() < 1e-6f) return;
    f.up = up.normalized();
    f.right = Vector3::Cross(f.up, f.tangent).normalized();
}

}  // namespace

TrackSweep SweepPiece(const PieceDef& piece, float step) {
    std::vector<engine::SplinePoint> pts;
    for (size_t i = 0; i < piece.points.size(); ++i)
        pts.push_back({piece.points[i], i < piece.roll.size() ? piece.roll[i] : 0.0f});
    const engine::Spline spline(std::move(pts), false,
                                piece.kind == PieceKind::Loop ? engine::SplineUpMode::Minimising
                                                              : engine::SplineUpMode::Track);
    const float length = spline.length();
    const int samples = std::max(2, static_cast<int>(std::ceil(length / step)) + 1);

    TrackSweep out;
    out.mesh = std::make_shared<engine::Mesh>("TrackPiece");
    engine::Mesh& m = *out.mesh;
    m.submeshes.assign(2, {});
    const Section sec = MakeSection(piece);
    std::vector<engine::SplineSample> frames;
    frames.reserve(static_cast<size_t>(samples));
    for (int i = 0; i < samples; ++i) {
        const float d = length * static_cast<float>(i) / static_cast<float>(samples - 1);
        frames.push_back(spline.Evaluate(d));
        if (piece.kind == PieceKind::Loop) LoopFrame(piece, frames.back());
        out.line.push_back({frames.back().position, frames.back().up});
    }
    for (size_t seg = 0; seg < sec.faceNormals.size(); ++seg) {
        const Vector2 a = sec.points[seg * 2], b = sec.points[seg * 2 + 1];
        const Vector2 n2 = sec.faceNormals[seg];
        const uint32_t base = static_cast<uint32_t>(m.vertices.size());
        for (int i = 0; i < samples; ++i) {
            const auto& f = frames[static_cast<size_t>(i)];
            const float v = f.distance / 4.0f;
            m.vertices.push_back(f.position + f.right * a.x + f.up * a.y);
            m.vertices.push_back(f.position + f.right * b.x + f.up * b.y);
            const Vector3 n = (f.right * n2.x + f.up * n2.y).normalized();
            m.normals.push_back(n);
            m.normals.push_back(n);
            m.uv.push_back({0, v});
            m.uv.push_back({(b - a).magnitude() / 4.0f, v});
        }
        auto& tris = m.submeshes[static_cast<size_t>(sec.submesh[seg])];
        for (int i = 0; i + 1 < samples; ++i) {
            const uint32_t i0 = base + static_cast<uint32_t>(i) * 2, i1 = i0 + 1, i2 = i0 + 2, i3 = i0 + 3;
            // Wind each triangle so that it faces the section's normal (clockwise seen from the front).
            const auto& f = frames[static_cast<size_t>(i)];
            const Vector3 want = f.right * n2.x + f.up * n2.y;
            const Vector3 p0 = m.vertices[i0], p1 = m.vertices[i1], p2 = m.vertices[i2];
            // In a left-handed frame, clockwise (seen from the front) a->b->c has Cross(b - a, c - a) pointing
            // toward the viewer.
            const bool keep = Vector3::Dot(Vector3::Cross(p1 - p0, p2 - p0), want) > 0;
            if (keep) {
                tris.insert(tris.end(), {i0, i1, i2, i1, i3, i2});
            } else {
                tris.insert(tris.end(), {i0, i2, i1, i1, i2, i3});
            }
        }
    }
    m.RecalculateBounds();
    m.MarkChanged();
    return out;
}

}  // namespace game
