#include "splines/track_shapes.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/math/mathf.h"

namespace engine {

namespace {

void Require(bool ok, const char* what, const char* setting, float value, const char* rule) {
    if (!ok) throw std::invalid_argument(fmt::format("{}: {} must be {} (got {})", what, setting, rule, value));
}

bool Finite(float v) { return std::isfinite(v); }

// Automatic strips across a driving surface are at most this wide (metres).
constexpr float kAutoStripWidth = 2.0f;

// Signed area of a closed 2D polygon (x right, y up): positive when it runs counter-clockwise.
float SignedArea(const std::vector<Vector2>& p) {
    float a = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        const Vector2& u = p[i];
        const Vector2& v = p[(i + 1) % p.size()];
        a += u.x * v.y - v.x * u.y;
    }
    return a * 0.5f;
}

// Outward normal of edge a->b of a polygon with the given orientation.
Vector2 EdgeNormal(const Vector2& a, const Vector2& b, bool counterClockwise) {
    Vector2 d = b - a;
    Vector2 n = counterClockwise ? Vector2(d.y, -d.x) : Vector2(-d.y, d.x);
    return n.normalized();
}

// Appends a quad's two triangles, wound so that they face along `normal` (clockwise seen from the front).
void AddQuad(Mesh& m, std::vector<uint32_t>& tris, uint32_t a0, uint32_t b0, uint32_t b1, uint32_t a1,
             const Vector3& normal) {
    Vector3 fn = Vector3::Cross(m.vertices[b0] - m.vertices[a0], m.vertices[b1] - m.vertices[a0]);
    if (Vector3::Dot(fn, normal) >= 0)
        tris.insert(tris.end(), {a0, b0, b1, a0, b1, a1});
    else
        tris.insert(tris.end(), {a0, b1, b0, a0, a1, b1});
}

// A closed polygon extruded along Z, one flat face per edge. `submeshOf(edge)` picks each face's sub-mesh.
template <class SubmeshOf>
void ExtrudeFlat(Mesh& m, const std::vector<Vector2>& poly, float length, SubmeshOf submeshOf) {
    const bool ccw = SignedArea(poly) > 0;
    for (size_t e = 0; e < poly.size(); ++e) {
        Vector2 a = poly[e], b = poly[(e + 1) % poly.size()];
        if (Vector2::Distance(a, b) < 1e-6f) continue;
        Vector2 n2 = EdgeNormal(a, b, ccw);
        Vector3 n(n2.x, n2.y, 0);
        // U runs 0..1 across the face, toward +x (or +y for an upright face).
        bool forward = std::abs(b.x - a.x) > 1e-6f ? b.x > a.x : b.y > a.y;
        float ua = forward ? 0.0f : 1.0f, ub = 1.0f - ua;
        auto base = static_cast<uint32_t>(m.vertices.size());
        m.vertices.insert(m.vertices.end(), {Vector3(a.x, a.y, 0), Vector3(b.x, b.y, 0), Vector3(a.x, a.y, length),
                                             Vector3(b.x, b.y, length)});
        m.normals.insert(m.normals.end(), {n, n, n, n});
        m.uv.insert(m.uv.end(), {Vector2(ua, 0), Vector2(ub, 0), Vector2(ua, 1), Vector2(ub, 1)});
        int sm = submeshOf(e);
        if (static_cast<size_t>(sm) >= m.submeshes.size()) m.submeshes.resize(static_cast<size_t>(sm) + 1);
        AddQuad(m, m.submeshes[static_cast<size_t>(sm)], base, base + 1, base + 3, base + 2, n);
    }
}

// An arc of a circle (centre, radius) extruded along Z with smooth radial normals, centred on the bottom and
// running counter-clockwise (toward +x first at the bottom). A whole ring (360 degrees) starts at the bottom,
// with the seam point repeated. Two vertices per point (z = 0, z = length).
void ExtrudeRing(Mesh& m, std::vector<uint32_t>& tris, Vector2 centre, float radius, int sides, float arcDegrees,
                 float length, bool facesInward) {
    const bool whole = arcDegrees >= 360.0f;
    const float arc = arcDegrees * Mathf::Deg2Rad;
    const float first = whole ? -Mathf::PI * 0.5f : -Mathf::PI * 0.5f - arc * 0.5f;
    auto base = static_cast<uint32_t>(m.vertices.size());
    for (int i = 0; i <= sides; ++i) {
        float a = first + arc * static_cast<float>(i) / static_cast<float>(sides);
        Vector2 dir(std::cos(a), std::sin(a));
        if (whole && i == sides) dir = Vector2(0, -1);
        Vector2 p = centre + dir * radius;
        Vector3 n = facesInward ? Vector3(-dir.x, -dir.y, 0) : Vector3(dir.x, dir.y, 0);
        float u = static_cast<float>(i) / static_cast<float>(sides);
        m.vertices.insert(m.vertices.end(), {Vector3(p.x, p.y, 0), Vector3(p.x, p.y, length)});
        m.normals.insert(m.normals.end(), {n, n});
        m.uv.insert(m.uv.end(), {Vector2(u, 0), Vector2(u, 1)});
    }
    for (int i = 0; i < sides; ++i) {
        uint32_t a0 = base + 2 * static_cast<uint32_t>(i), a1 = a0 + 1, b0 = a0 + 2, b1 = a0 + 3;
        Vector3 n = (m.normals[a0] + m.normals[b0]).normalized();
        AddQuad(m, tris, a0, b0, b1, a1, n);
    }
}

// The flat rim joining an open arc's inner and outer edge at angle `a` (radians, as in ExtrudeRing), facing
// along the arc away from it (`outward` is +1 at the arc's end, -1 at its start).
void AddRim(Mesh& m, std::vector<uint32_t>& tris, Vector2 centre, float inner, float outer, float a, float outward,
            float length) {
    const Vector2 dir(std::cos(a), std::sin(a));
    const Vector3 n = Vector3(-dir.y, dir.x, 0) * outward;  // the circle's tangent at `a`
    const Vector2 p = centre + dir * inner, q = centre + dir * outer;
    auto base = static_cast<uint32_t>(m.vertices.size());
    m.vertices.insert(m.vertices.end(),
                      {Vector3(p.x, p.y, 0), Vector3(q.x, q.y, 0), Vector3(p.x, p.y, length), Vector3(q.x, q.y, length)});
    m.normals.insert(m.normals.end(), {n, n, n, n});
    m.uv.insert(m.uv.end(), {Vector2(0, 0), Vector2(1, 0), Vector2(0, 1), Vector2(1, 1)});
    AddQuad(m, tris, base, base + 1, base + 3, base + 2, n);
}

}  // namespace

std::shared_ptr<Mesh> MakeRoadSlice(const RoadSliceSettings& s) {
    const char* what = "road slice";
    Require(Finite(s.width) && s.width > 0, what, "width", s.width, "positive");
    Require(Finite(s.thickness) && s.thickness > 0, what, "thickness", s.thickness, "positive");
    Require(Finite(s.length) && s.length > 0, what, "length", s.length, "positive");
    Require(Finite(s.wallHeight) && s.wallHeight >= 0, what, "wallHeight", s.wallHeight, "zero or more");
    Require(Finite(s.wallThickness) && s.wallThickness >= 0, what, "wallThickness", s.wallThickness, "zero or more");
    Require(s.wallHeight == 0 || s.wallThickness > 0, what, "wallThickness", s.wallThickness,
            "positive when there are walls");
    Require(s.surfaceStrips >= 0 && s.surfaceStrips <= 256, what, "surfaceStrips", static_cast<float>(s.surfaceStrips),
            "between 0 (automatic) and 256");

    const float hw = s.width * 0.5f, t = s.wallThickness, h = s.wallHeight, d = s.thickness;
    // The driving surface runs from (hw, 0) to (-hw, 0) in the outline, split into strips: a road that banks
    // or twists is then followed closely under every wheel instead of by one wide quad bent across its diagonal.
    const int strips = s.surfaceStrips > 0 ? s.surfaceStrips
                                           : std::max(1, static_cast<int>(std::ceil(s.width / kAutoStripWidth)));
    std::vector<Vector2> surface;
    for (int i = 0; i <= strips; ++i)
        surface.push_back({hw - s.width * static_cast<float>(i) / static_cast<float>(strips), 0.0f});
    std::vector<Vector2> poly;
    size_t firstTop;
    if (h > 0) {
        poly = {{-hw - t, -d}, {hw + t, -d}, {hw + t, h}, {hw, h}};
        firstTop = poly.size();
        poly.insert(poly.end(), surface.begin(), surface.end());
        poly.insert(poly.end(), {{-hw, h}, {-hw - t, h}});
    } else {
        poly = {{-hw, -d}, {hw, -d}};
        firstTop = poly.size();
        poly.insert(poly.end(), surface.begin(), surface.end());
    }
    const size_t lastTop = firstTop + static_cast<size_t>(strips) - 1;
    auto m = std::make_shared<Mesh>(h > 0 ? "RoadSlice" : "PlatformSlice");
    m->submeshes.assign(2, {});
    ExtrudeFlat(*m, poly, s.length, [&](size_t e) { return e >= firstTop && e <= lastTop ? 0 : 1; });
    // U runs 0..1 across the whole driving surface, left to right, whatever the strips.
    for (uint32_t i : m->submeshes[0]) m->uv[i].x = (m->vertices[i].x + hw) / s.width;
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> MakePlatformSlice(float width, float thickness, float length) {
    RoadSliceSettings s;
    s.width = width;
    s.thickness = thickness;
    s.length = length;
    s.wallHeight = 0;
    s.wallThickness = 0;
    return MakeRoadSlice(s);
}

std::shared_ptr<Mesh> MakeTubeSlice(const TubeSliceSettings& s) {
    const char* what = "tube slice";
    Require(Finite(s.radius) && s.radius > 0, what, "radius", s.radius, "positive");
    Require(Finite(s.thickness) && s.thickness > 0, what, "thickness", s.thickness, "positive");
    Require(Finite(s.length) && s.length > 0, what, "length", s.length, "positive");
    Require(s.sides >= 3 && s.sides <= 1024, what, "sides", static_cast<float>(s.sides), "between 3 and 1024");
    Require(Finite(s.arcDegrees) && s.arcDegrees >= 30 && s.arcDegrees <= 360, what, "arcDegrees", s.arcDegrees,
            "between 30 and 360");
    auto m = std::make_shared<Mesh>(s.arcDegrees < 360 ? "ChannelSlice" : "TubeSlice");
    m->submeshes.assign(2, {});
    const Vector2 centre(0, s.radius);
    const int facets = s.arcDegrees >= 360
                           ? s.sides
                           : std::max(2, static_cast<int>(std::ceil(static_cast<float>(s.sides) * s.arcDegrees / 360.0f)));
    ExtrudeRing(*m, m->submeshes[0], centre, s.radius, facets, s.arcDegrees, s.length, true);
    ExtrudeRing(*m, m->submeshes[1], centre, s.radius + s.thickness, facets, s.arcDegrees, s.length, false);
    if (s.arcDegrees < 360) {
        const float half = s.arcDegrees * Mathf::Deg2Rad * 0.5f;
        AddRim(*m, m->submeshes[1], centre, s.radius, s.radius + s.thickness, -Mathf::PI * 0.5f - half, -1.0f, s.length);
        AddRim(*m, m->submeshes[1], centre, s.radius, s.radius + s.thickness, -Mathf::PI * 0.5f + half, 1.0f, s.length);
    }
    m->RecalculateBounds();
    return m;
}

std::vector<SplinePoint> MakeStraightPoints(float length, int points) {
    Require(Finite(length) && length > 0, "straight piece", "length", length, "positive");
    Require(points >= 2, "straight piece", "points", static_cast<float>(points), "at least 2");
    std::vector<SplinePoint> out;
    for (int i = 0; i < points; ++i)
        out.push_back({Vector3(0, 0, length * static_cast<float>(i) / static_cast<float>(points - 1)), 0.0f});
    return out;
}

std::vector<SplinePoint> MakeRampPoints(const RampSettings& s) {
    const char* what = "ramp";
    Require(Finite(s.leadIn) && s.leadIn >= 0, what, "leadIn", s.leadIn, "zero or more");
    Require(Finite(s.length) && s.length > 0, what, "length", s.length, "positive");
    Require(Finite(s.height) && s.height > 0, what, "height", s.height, "positive");
    Require(s.points >= 2, what, "points", static_cast<float>(s.points), "at least 2");
    std::vector<SplinePoint> out;
    out.push_back({Vector3(0, 0, 0), 0.0f});
    // A point one rise step before the foot keeps the lead-in flat: the curve only starts to bend up there.
    const float step = s.length / static_cast<float>(s.points);
    if (s.leadIn > step * 1.5f) out.push_back({Vector3(0, 0, s.leadIn - step), 0.0f});
    if (s.leadIn > 0) out.push_back({Vector3(0, 0, s.leadIn), 0.0f});
    for (int j = 1; j <= s.points; ++j) {
        float f = static_cast<float>(j) / static_cast<float>(s.points);
        out.push_back({Vector3(0, s.height * f * f, s.leadIn + s.length * f), 0.0f});
    }
    return out;
}

std::vector<SplinePoint> MakeLoopPoints(const LoopSettings& s) {
    const char* what = "loop";
    Require(Finite(s.radius) && s.radius > 0, what, "radius", s.radius, "positive");
    Require(Finite(s.sideOffset) && s.sideOffset >= 0, what, "sideOffset", s.sideOffset, "zero or more");
    Require(Finite(s.entryLength) && s.entryLength >= 0, what, "entryLength", s.entryLength, "zero or more");
    Require(Finite(s.exitLength) && s.exitLength >= 0, what, "exitLength", s.exitLength, "zero or more");
    Require(s.pointsPerLoop >= 8, what, "pointsPerLoop", static_cast<float>(s.pointsPerLoop), "at least 8");
    std::vector<SplinePoint> out;
    const int n = s.pointsPerLoop;
    // The straights get a point one loop step from the loop (when they are long enough), so they stay straight
    // up to there and the piece's ends head exactly along them.
    const float step = 2.0f * Mathf::PI * s.radius / static_cast<float>(n);
    if (s.entryLength > 0) out.push_back({Vector3(0, 0, -s.entryLength), 0.0f});
    if (s.entryLength > step * 1.5f) out.push_back({Vector3(0, 0, -step), 0.0f});
    for (int i = 0; i <= n; ++i) {
        float f = static_cast<float>(i) / static_cast<float>(n);
        float a = 2.0f * Mathf::PI * f;
        float drift = f * f * (3.0f - 2.0f * f);
        float y = i == n ? 0.0f : s.radius * (1.0f - std::cos(a));
        float z = i == n ? 0.0f : s.radius * std::sin(a);
        out.push_back({Vector3(s.sideOffset * drift, y, z), 0.0f});
    }
    if (s.exitLength > step * 1.5f) out.push_back({Vector3(s.sideOffset, 0, step), 0.0f});
    if (s.exitLength > 0) out.push_back({Vector3(s.sideOffset, 0, s.exitLength), 0.0f});
    return out;
}

namespace {

// The roll's helix turned so that it sets off along +Z: its axis heads `side` x atan(radius x rate) to the right.
struct CorkscrewFrame {
    float rate, theta, side;
    Quaternion turn;
    explicit CorkscrewFrame(const CorkscrewSettings& s)
        : rate(2.0f * Mathf::PI / s.length),
          theta(std::atan(s.radius * rate)),
          side(s.right ? 1.0f : -1.0f),
          turn(Quaternion::Euler(0, side * theta * Mathf::Rad2Deg, 0)) {}
    // The road's centre `a` radians round the turn: it sits `radius` below the axis along the road's up, and the
    // up is turned by `a` about the way the axis runs (to the right for a right-hand roll).
    Vector3 At(const CorkscrewSettings& s, float a) const {
        return turn * Vector3(-side * s.radius * std::sin(a), s.radius * (1.0f - std::cos(a)), a / rate);
    }
};

}  // namespace

Vector3 CorkscrewExit(const CorkscrewSettings& s) {
    const CorkscrewFrame f(s);
    return f.At(s, 2.0f * Mathf::PI) + Vector3(0, 0, s.exitLength);
}

std::vector<SplinePoint> MakeCorkscrewPoints(const CorkscrewSettings& s) {
    const char* what = "corkscrew";
    Require(Finite(s.radius) && s.radius > 0, what, "radius", s.radius, "positive");
    Require(Finite(s.length) && s.length > 0, what, "length", s.length, "positive");
    Require(Finite(s.entryLength) && s.entryLength >= 0, what, "entryLength", s.entryLength, "zero or more");
    Require(Finite(s.exitLength) && s.exitLength >= 0, what, "exitLength", s.exitLength, "zero or more");
    Require(s.points >= 8, what, "points", static_cast<float>(s.points), "at least 8");
    const CorkscrewFrame f(s);
    std::vector<SplinePoint> out;
    // The straights run along the helix where it starts and ends (its tangent there is +Z once turned), so the car
    // meets no sideways swerve: all the way round, what turns it is the road pushing along its own up.
    if (s.entryLength > 0) {
        out.push_back({Vector3(0, 0, -s.entryLength), 0.0f});
        out.push_back({Vector3(0, 0, -s.entryLength * 0.5f), 0.0f});
    }
    const int n = s.points;
    for (int i = 0; i <= n; ++i) {
        const float a = 2.0f * Mathf::PI * static_cast<float>(i) / static_cast<float>(n);
        Vector3 p = f.At(s, a);
        if (i == n) p.y = 0;
        out.push_back({p, -f.side * a * Mathf::Rad2Deg});
    }
    const Vector3 end = f.At(s, 2.0f * Mathf::PI);
    if (s.exitLength > 0) {
        out.push_back({Vector3(end.x, 0, end.z + s.exitLength * 0.5f), -f.side * 360.0f});
        out.push_back({Vector3(end.x, 0, end.z + s.exitLength), -f.side * 360.0f});
    }
    return out;
}

std::vector<SplinePoint> MakeTurnPoints(const TurnSettings& s) {
    const char* what = "turn";
    Require(Finite(s.radius) && s.radius > 0, what, "radius", s.radius, "positive");
    Require(Finite(s.angle) && s.angle != 0 && std::abs(s.angle) < 360, what, "angle", s.angle,
            "non-zero and within (-360, 360) degrees");
    Require(Finite(s.bank) && std::abs(s.bank) < 90, what, "bank", s.bank, "within (-90, 90) degrees");
    Require(s.points == 0 || s.points >= 3, what, "points", static_cast<float>(s.points), "0 (automatic) or at least 3");
    const int n = s.points > 0 ? s.points - 1
                               : std::max(3, static_cast<int>(std::ceil(std::abs(s.angle) / 15.0f)));
    const float side = s.angle > 0 ? 1.0f : -1.0f;
    const float total = std::abs(s.angle) * Mathf::Deg2Rad;
    // Leaning into a right turn lifts the left edge: negative roll.
    const float roll = -side * s.bank;
    const float ease = std::max(1.0f, static_cast<float>(n) / 4.0f);
    std::vector<SplinePoint> out;
    for (int i = 0; i <= n; ++i) {
        float a = total * static_cast<float>(i) / static_cast<float>(n);
        float w = std::min(1.0f, static_cast<float>(std::min(i, n - i)) / ease);
        out.push_back({Vector3(side * s.radius * (1.0f - std::cos(a)), 0, s.radius * std::sin(a)), roll * w});
    }
    return out;
}

}  // namespace engine
