// The low-poly body generator: a car's body mesh from its template's boxes and its look (car_body_params.h).
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

#include "engine/math/mathf.h"
#include "vehicle/car_cockpit.h"
#include "vehicle/car_mesh.h"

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
    // Normalised z of a car-space z.
    float Nz(float z) const { return (z - center.z) / std::max(0.01f, half.z); }
    // Height of the shaped top along the centre line at a car-space z.
    float TopAt(float z) const { return Place(Vector3(0, 1, Mathf::Clamp(Nz(z), -1, 1))).y; }
    float HalfWidthAt(float z, float ny = 0.5f) const { return Place(Vector3(1, ny, Mathf::Clamp(Nz(z), -1, 1))).x - center.x; }
};

class BodyBuilder {
public:
    explicit BodyBuilder(Mesh& m) : m_(m) {}

    std::array<std::vector<uint32_t>, kBodySubmeshCount> tris;

    // The part lo..hi (normalised, per axis; the normal's axis is ignored) of one face of `box` as a grid of
    // cells (`seg` per axis), lifted `lift` metres off the surface along the face's axis.
    void FacePart(int sub, const ShapedBox& box, const Face& f, const Vector3& lo, const Vector3& hi,
                  const std::array<int, 3>& seg, float lift, bool inward = false) {
        const int su = seg[static_cast<size_t>(f.u)], sv = seg[static_cast<size_t>(f.v)];
        const auto base = static_cast<uint32_t>(m_.vertices.size());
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
                m_.vertices.push_back(at);
                m_.uv.push_back({tu, tv});
            }
        }
        auto& out = tris[static_cast<size_t>(sub)];
        for (int j = 0; j < sv; ++j) {
            for (int i = 0; i < su; ++i) {
                const uint32_t a = base + static_cast<uint32_t>(j * (su + 1) + i);
                const uint32_t b = a + 1, c = a + static_cast<uint32_t>(su + 1), d = c + 1;
                if (inward)
                    out.insert(out.end(), {a, d, c, a, b, d});
                else
                    out.insert(out.end(), {a, c, d, a, d, b});
            }
        }
    }

    // One whole face of `box` with a rectangular hole (normalised lo..hi on the face's u and v axes) cut out: the
    // grid's lines run along the hole's edges, so the frame round it has no cracks. `inward` builds the same
    // face facing into the box (the lining seen through the hole), on vertices of its own.
    void FaceWithHole(int sub, const ShapedBox& box, const Face& f, Vector2 holeLo, Vector2 holeHi,
                      const std::array<int, 3>& seg, bool inward) {
        auto lines = [](float lo, float hi, int n) {
            std::vector<float> out{-1.0f};
            for (int i = 0; i <= n; ++i) out.push_back(lo + (hi - lo) * static_cast<float>(i) / static_cast<float>(n));
            out.push_back(1.0f);
            return out;
        };
        const std::vector<float> us = lines(holeLo.x, holeHi.x, std::max(1, seg[static_cast<size_t>(f.u)]));
        const std::vector<float> vs = lines(holeLo.y, holeHi.y, std::max(1, seg[static_cast<size_t>(f.v)]));
        const auto base = static_cast<uint32_t>(m_.vertices.size());
        const auto nu = static_cast<uint32_t>(us.size());
        for (float v : vs) {
            for (float u : us) {
                Vector3 p;
                p[f.n] = f.sign;
                p[f.u] = u;
                p[f.v] = v;
                m_.vertices.push_back(box.Place(p));
                m_.uv.push_back({(u + 1) * 0.5f, (v + 1) * 0.5f});
            }
        }
        auto& out = tris[static_cast<size_t>(sub)];
        for (size_t j = 0; j + 1 < vs.size(); ++j) {
            for (size_t i = 0; i + 1 < us.size(); ++i) {
                const bool inHole = i > 0 && i + 2 < us.size() && j > 0 && j + 2 < vs.size();
                if (inHole) continue;
                const uint32_t a = base + static_cast<uint32_t>(j) * nu + static_cast<uint32_t>(i);
                const uint32_t b = a + 1, c = a + nu, d = c + 1;
                if (inward)
                    out.insert(out.end(), {a, d, c, a, b, d});
                else
                    out.insert(out.end(), {a, c, d, a, d, b});
            }
        }
    }

    void Box(int sub, const ShapedBox& box, const std::array<int, 3>& seg) {
        for (const Face& f : kFaces) FacePart(sub, box, f, Vector3(-1, -1, -1), Vector3(1, 1, 1), seg, 0);
    }

    // A patch laid over a face: x and y ranges on the nose or tail (axis 2), z and y ranges on a flank (axis 0),
    // x and z ranges on the top (axis 1).
    void Patch(int sub, const ShapedBox& box, int axis, float sign, Vector2 a, Vector2 b, int segA = 1, int segB = 1) {
        Vector3 lo, hi;
        std::array<int, 3> seg{1, 1, 1};
        if (axis == 1) {
            lo = Vector3(a.x, 0, b.x), hi = Vector3(a.y, 0, b.y), seg = {segA, 1, segB};
        } else {
            lo = Vector3(a.x, b.x, a.x), hi = Vector3(a.y, b.y, a.y), seg = {segA, segB, segA};
        }
        FacePart(sub, box, FaceFor(axis, sign), lo, hi, seg, kLift);
    }

    // A quad whose front faces `outward`.
    void Quad(int sub, const Vector3& p0, const Vector3& p1, const Vector3& p2, const Vector3& p3,
              const Vector3& outward) {
        const auto base = static_cast<uint32_t>(m_.vertices.size());
        for (const Vector3& p : {p0, p1, p2, p3}) m_.vertices.push_back(p);
        m_.uv.insert(m_.uv.end(), {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
        auto& out = tris[static_cast<size_t>(sub)];
        if (Vector3::Dot(Vector3::Cross(p1 - p0, p2 - p0), outward) >= 0)
            out.insert(out.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
        else
            out.insert(out.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
    }

    // A box at `c` with half-axes a0, a1, a2 (any orientation): six flat faces.
    void Block(int sub, const Vector3& c, const Vector3& a0, const Vector3& a1, const Vector3& a2) {
        const Vector3 axes[3] = {a0, a1, a2};
        for (int k = 0; k < 3; ++k) {
            const Vector3 u = axes[(k + 1) % 3], v = axes[(k + 2) % 3];
            for (float s : {1.0f, -1.0f}) {
                const Vector3 n = axes[k] * s, f = c + n;
                Quad(sub, f - u - v, f + u - v, f + u + v, f - u + v, n);
            }
        }
    }
    void Block(int sub, const Vector3& c, const Vector3& half) {
        Block(sub, c, Vector3(half.x, 0, 0), Vector3(0, half.y, 0), Vector3(0, 0, half.z));
    }

    // A bar from a to b, `w` wide across its side axis (as near X as the bar allows) and `h` deep.
    void Beam(int sub, const Vector3& a, const Vector3& b, float w, float h) {
        const Vector3 d = b - a;
        const float len = d.magnitude();
        if (len < 1e-4f) return;
        const Vector3 dir = d / len;
        Vector3 side = Vector3(1, 0, 0) - dir * Vector3::Dot(Vector3(1, 0, 0), dir);
        if (side.magnitude() < 0.1f) side = Vector3(0, 0, 1) - dir * Vector3::Dot(Vector3(0, 0, 1), dir);
        side = side.normalized();
        const Vector3 normal = Vector3::Cross(dir, side).normalized();
        Block(sub, (a + b) * 0.5f, d * 0.5f, side * (w * 0.5f), normal * (h * 0.5f));
    }
    void Beam(int sub, const Vector3& a, const Vector3& b, float thickness) { Beam(sub, a, b, thickness, thickness); }

    // A half disc standing on the lower edge of a side face: the dark liner of a wheel arch. `z` and `radius` are
    // normalised along the box's length, `radiusY` along its height.
    void Arch(const ShapedBox& box, float side, float z, float radius, float radiusY) {
        constexpr int kSteps = 8;
        const auto base = static_cast<uint32_t>(m_.vertices.size());
        auto place = [&](float pz, float py) {
            Vector3 at = box.Place(Vector3(side, py, pz));
            at.x += side * kLift;
            m_.vertices.push_back(at);
            m_.uv.push_back({0.5f + 0.5f * (pz - z) / radius, 0.5f * (py + 1) / radiusY});
        };
        place(z, -1);
        for (int i = 0; i <= kSteps; ++i) {
            const float a = Mathf::PI * static_cast<float>(i) / kSteps;
            place(z + std::cos(a) * radius, -1 + std::sin(a) * radiusY);
        }
        auto& out = tris[kBodyTrim];
        for (int i = 0; i < kSteps; ++i) {
            uint32_t a = base, b = base + 1 + static_cast<uint32_t>(i), c = b + 1;
            const Vector3 n = Vector3::Cross(m_.vertices[b] - m_.vertices[a], m_.vertices[c] - m_.vertices[a]);
            if (n.x * side < 0) std::swap(b, c);
            out.insert(out.end(), {a, b, c});
        }
    }

private:
    Mesh& m_;
};

Shape LowerShape(const BodyShape& s) {
    return [s](Vector3 p) {
        const float zf = p.z > 0 ? SmoothStep(1 - s.noseLength, 1, p.z) : 0.0f;
        const float zr = p.z < 0 ? SmoothStep(1 - s.noseLength, 1, -p.z) : 0.0f;
        const float t = (p.y + 1) * 0.5f;
        const float sill = SmoothStep(0.0f, -1.0f, p.y);
        // (0.995: the arch liners laid over the flanks stay within the body's width.)
        p.x *= 0.995f * (1 - s.noseTaper * zf - s.tailTaper * zr) * (1 - s.sillTuck * sill);
        const float drop = std::min(0.45f, s.bonnetDrop * zf + s.bootDrop * zr + s.wedge * (p.z + 1) * 0.5f);
        const float rise = s.noseChamfer * zf + s.tailChamfer * zr;
        p.y += 2 * (rise * (1 - t) * (1 - t) - drop * t * t);
        return p;
    };
}

Shape CabinShape(const BodyShape& s) {
    return [s](Vector3 p) {
        const float up = (p.y + 1) * 0.5f;
        p.x *= 1 - s.roofTaper * up;
        p.z *= 1 - (p.z > 0 ? s.screenRake : s.rearRake) * up;
        return p;
    };
}

// Everything the parts need to know about where the body is.
struct Frame {
    const CarTemplate& t;
    const CarLook& look;
    ShapedBox lower, cabin;
    float front, back, bottom;
    float cabFront, cabRear, cabBottom, roof;
};

void AddWing(BodyBuilder& b, const Frame& f, bool racer) {
    const WheelParams& rear = f.t.wheels[static_cast<size_t>(WheelPosition::RearRight)];
    const float width = racer ? 2 * (std::abs(rear.position.x) + rear.width * 0.5f) * 0.95f : f.t.body.size.x * 0.9f;
    const float chord = f.look.wingChord;
    const float z = f.back + chord * (racer ? 0.2f : 0.55f);
    const float base = f.lower.TopAt(z) - 0.02f;
    const float y = base + f.look.wingHeight;
    const float tilt = 10 * Mathf::Deg2Rad;  // the trailing edge stands higher
    const Vector3 c(0, y, z);
    b.Block(kBodyAccent, c, Vector3(width * 0.5f, 0, 0), Vector3(0, std::cos(tilt), std::sin(tilt)) * 0.025f,
            Vector3(0, -std::sin(tilt), std::cos(tilt)) * (chord * 0.5f));
    const float strutX = racer ? 0.12f : width * 0.3f;
    for (float side : {-1.0f, 1.0f})
        b.Beam(kBodyTrim, Vector3(side * strutX, base, z), Vector3(side * strutX, y, z), 0.05f, 0.12f);
    const float plate = std::min(0.4f, 0.12f + f.look.wingHeight * 0.3f);
    for (float side : {-1.0f, 1.0f})
        b.Block(kBodyPaint, Vector3(side * width * 0.5f, y - plate * 0.3f, z), Vector3(0.015f, plate * 0.5f, chord * 0.6f));
}

void AddFrontWing(BodyBuilder& b, const Frame& f) {
    const WheelParams& w = f.t.wheels[static_cast<size_t>(WheelPosition::FrontRight)];
    const float width = 2 * (std::abs(w.position.x) + w.width * 0.5f);
    const float y = w.position.y - w.radius * 0.55f;
    const float z = std::min(f.front - 0.12f, w.position.z + w.radius + 0.22f);
    b.Block(kBodyAccent, Vector3(0, y, z), Vector3(width * 0.5f, 0.025f, 0.2f));
    for (float side : {-1.0f, 1.0f})
        b.Block(kBodyPaint, Vector3(side * width * 0.5f, y + 0.06f, z), Vector3(0.015f, 0.09f, 0.24f));
    // The pylons that hold it under the nose.
    for (float side : {-1.0f, 1.0f})
        b.Beam(kBodyTrim, Vector3(side * 0.08f, y, z), Vector3(side * 0.08f, f.lower.TopAt(z) - 0.05f, z + 0.05f), 0.03f, 0.1f);
}

void AddOpenCockpit(BodyBuilder& b, const Frame& f) {
    const BodyStyle st = f.look.style;
    const float deck = f.lower.TopAt(f.t.cabin.center.z);
    const float chx = f.t.cabin.size.x * 0.5f, chz = f.t.cabin.size.z * 0.5f, cz = f.t.cabin.center.z;
    // The tub: a dark floor over the cabin's footprint.
    const float z0 = f.lower.Nz(cz - chz), z1 = f.lower.Nz(cz + chz);
    const float xs = chx / std::max(0.01f, f.t.body.size.x * 0.5f) * 0.95f;
    b.Patch(kBodyTrim, f.lower, 1, 1, {-xs, xs}, {std::max(-1.0f, z0), std::min(1.0f, z1)}, 2, 2);
    // Seat backs (the driver, in a helmet, is a figure of its own that the game seats on the first).
    const CockpitLayout cockpit = CarCockpit(f.t);
    const float seatZ = cockpit.seatZ;
    const std::vector<float>& seats = cockpit.seatsX;
    for (float x : seats) b.Block(kBodyTrim, Vector3(x, deck + 0.12f, seatZ - 0.12f), Vector3(0.19f, 0.16f, 0.05f));
    if (st == BodyStyle::Formula || st == BodyStyle::Dragster) {
        // The air box and roll hoop behind the driver's head.
        b.Block(kBodyPaint, Vector3(0, deck + 0.2f, seatZ - 0.45f), Vector3(0.13f, 0.24f, 0.3f));
        b.Block(kBodyTrim, Vector3(0, deck + 0.3f, seatZ - 0.14f), Vector3(0.08f, 0.07f, 0.02f));
    } else if (!f.look.has(kPartRollCage)) {
        // A low screen in a frame, and a roll hoop behind each seat.
        const float h = f.t.cabin.size.y * 0.55f;
        const float rake = 0.5f + f.look.shape.screenRake * 0.5f;
        const Vector3 base(0, deck, cz + chz * 0.85f);
        const Vector3 up = Vector3(0, 1, -rake).normalized() * (h * 0.5f);
        b.Block(kBodyGlass, base + up, Vector3(chx * 0.95f, 0, 0), up, Vector3(0, rake, 1).normalized() * 0.012f);
        b.Beam(kBodyChrome, base + up * 2.0f + Vector3(-chx, 0, 0), base + up * 2.0f + Vector3(chx, 0, 0), 0.03f);
        for (float x : seats) {
            const float hz = seatZ - 0.22f, top = deck + 0.45f;
            b.Beam(kBodyChrome, Vector3(x - 0.18f, deck, hz), Vector3(x - 0.15f, top, hz), 0.04f);
            b.Beam(kBodyChrome, Vector3(x + 0.18f, deck, hz), Vector3(x + 0.15f, top, hz), 0.04f);
            b.Beam(kBodyChrome, Vector3(x - 0.17f, top, hz), Vector3(x + 0.17f, top, hz), 0.04f);
        }
    }
}

void AddRollCage(BodyBuilder& b, const Frame& f) {
    const BodyShape& s = f.look.shape;
    const float chx = f.t.cabin.size.x * 0.5f * 0.95f, chz = f.t.cabin.size.z * 0.5f, cz = f.t.cabin.center.z;
    const float base = std::min(f.lower.TopAt(cz + chz), f.lower.TopAt(cz - chz)) - 0.02f;
    const float topX = chx * (1 - s.roofTaper);
    const float zf = cz + chz * 0.95f, zr = cz - chz * 0.95f;
    const float tf = cz + chz * (1 - s.screenRake) * 0.95f, tr = cz - chz * (1 - s.rearRake) * 0.95f;
    const float th = 0.07f;
    for (float side : {-1.0f, 1.0f}) {
        b.Beam(kBodyAccent, Vector3(side * chx, base, zf), Vector3(side * topX, f.roof, tf), th);
        b.Beam(kBodyAccent, Vector3(side * chx, base, zr), Vector3(side * topX, f.roof, tr), th);
        b.Beam(kBodyAccent, Vector3(side * topX, f.roof, tf), Vector3(side * topX, f.roof, tr), th);
    }
    b.Beam(kBodyAccent, Vector3(-topX, f.roof, tf), Vector3(topX, f.roof, tf), th);
    b.Beam(kBodyAccent, Vector3(-topX, f.roof, tr), Vector3(topX, f.roof, tr), th);
    b.Beam(kBodyAccent, Vector3(-chx, base, zr), Vector3(topX, f.roof, tr), th * 0.8f);
}

void AddLoadBed(BodyBuilder& b, const Frame& f) {
    const float start = f.cabRear - 0.02f, end = f.back + 0.03f;
    if (start <= end + 0.3f) return;
    const float deck = f.lower.TopAt((start + end) * 0.5f);
    const float wall = std::clamp(f.t.cabin.size.y * 0.45f, 0.18f, 0.4f);
    const float hw = f.lower.HalfWidthAt((start + end) * 0.5f, 1) - 0.04f;
    for (float side : {-1.0f, 1.0f})
        b.Block(kBodyPaint, Vector3(side * hw, deck + wall * 0.5f, (start + end) * 0.5f),
                Vector3(0.04f, wall * 0.5f, (start - end) * 0.5f));
    b.Block(kBodyPaint, Vector3(0, deck + wall * 0.5f, end + 0.04f), Vector3(hw, wall * 0.5f, 0.04f));
    const float xs = hw / std::max(0.01f, f.lower.half.x);
    b.Patch(kBodyTrim, f.lower, 1, 1, {-xs, xs}, {f.lower.Nz(end), f.lower.Nz(start)}, 2, 3);
}

void AddCargoBox(BodyBuilder& b, const Frame& f) {
    const float start = f.cabRear - 0.12f, end = f.back + 0.05f;
    if (start <= end + 0.3f) return;
    const float deck = f.lower.TopAt((start + end) * 0.5f);
    const float top = f.roof + 0.25f;
    const float hw = f.t.body.size.x * 0.5f;
    b.Block(kBodyAccent, Vector3(0, (deck + top) * 0.5f, (start + end) * 0.5f),
            Vector3(hw, (top - deck) * 0.5f, (start - end) * 0.5f));
    // Dark rails along its foot and a door line at the back.
    for (float side : {-1.0f, 1.0f})
        b.Block(kBodyTrim, Vector3(side * (hw + 0.01f), deck + 0.06f, (start + end) * 0.5f),
                Vector3(0.01f, 0.06f, (start - end) * 0.5f));
    b.Block(kBodyTrim, Vector3(0, (deck + top) * 0.5f, end - 0.01f), Vector3(0.02f, (top - deck) * 0.45f, 0.01f));
}

void AddRoofRack(BodyBuilder& b, const Frame& f) {
    const BodyShape& s = f.look.shape;
    const float chz = f.t.cabin.size.z * 0.5f, cz = f.t.cabin.center.z;
    const float tf = cz + chz * (1 - s.screenRake) * 0.9f, tr = cz - chz * (1 - s.rearRake) * 0.9f;
    const float x = f.t.cabin.size.x * 0.5f * (1 - s.roofTaper) * 0.8f;
    const float y = f.roof + 0.07f;
    for (float side : {-1.0f, 1.0f}) {
        b.Beam(kBodyChrome, Vector3(side * x, y, tf), Vector3(side * x, y, tr), 0.04f);
        b.Beam(kBodyChrome, Vector3(side * x, f.roof, tf - 0.05f), Vector3(side * x, y, tf - 0.05f), 0.03f);
        b.Beam(kBodyChrome, Vector3(side * x, f.roof, tr + 0.05f), Vector3(side * x, y, tr + 0.05f), 0.03f);
    }
    for (float z : {tr + 0.2f, (tf + tr) * 0.5f}) b.Beam(kBodyChrome, Vector3(-x, y, z), Vector3(x, y, z), 0.03f);
    // A light bar across the front of the roof.
    b.Block(kBodyTrim, Vector3(0, y + 0.05f, tf - 0.03f), Vector3(x, 0.05f, 0.04f));
    for (int i = 0; i < 4; ++i) {
        const float lx = -x * 0.75f + x * 0.5f * static_cast<float>(i);
        b.Block(kBodyHeadlight, Vector3(lx, y + 0.05f, tf + 0.015f), Vector3(x * 0.18f, 0.035f, 0.01f));
    }
}

void AddBullBar(BodyBuilder& b, const Frame& f) {
    const float z = f.front + 0.1f;
    const float lo = f.bottom + 0.05f, hi = f.lower.TopAt(f.front) - 0.02f;
    const float x = f.lower.HalfWidthAt(f.front) * 0.7f;
    for (float side : {-1.0f, 1.0f}) {
        b.Beam(kBodyChrome, Vector3(side * x, lo, z), Vector3(side * x, hi, z), 0.06f);
        b.Beam(kBodyChrome, Vector3(side * x, lo + 0.08f, z - 0.1f), Vector3(side * x, lo + 0.08f, z), 0.05f);
    }
    b.Beam(kBodyChrome, Vector3(-x, hi, z), Vector3(x, hi, z), 0.06f);
    b.Beam(kBodyChrome, Vector3(-x, (lo + hi) * 0.5f, z), Vector3(x, (lo + hi) * 0.5f, z), 0.05f);
}

void AddFenders(BodyBuilder& b, const Frame& f) {
    for (const WheelParams& w : f.t.wheels) {
        const float r = w.radius + 0.09f;
        const Vector3 c(w.position.x, w.position.y + f.t.suspension.travel * 0.4f, w.position.z);
        constexpr int kSteps = 3;
        for (int i = 0; i < kSteps; ++i) {
            const float a0 = Mathf::Lerp(25, 155, static_cast<float>(i) / kSteps) * Mathf::Deg2Rad;
            const float a1 = Mathf::Lerp(25, 155, static_cast<float>(i + 1) / kSteps) * Mathf::Deg2Rad;
            b.Beam(kBodyPaint, c + Vector3(0, std::sin(a0), std::cos(a0)) * r,
                   c + Vector3(0, std::sin(a1), std::cos(a1)) * r, w.width + 0.08f, 0.04f);
        }
    }
}

void AddStripes(BodyBuilder& b, const Frame& f) {
    const auto& seg = f.t.meshSegments;
    for (float side : {-1.0f, 1.0f}) {
        const Vector2 x = side < 0 ? Vector2(-0.3f, -0.12f) : Vector2(0.12f, 0.3f);
        b.Patch(kBodyAccent, f.lower, 1, 1, x, {-1, 1}, 1, std::max(2, seg[2]));
        if (!f.look.has(kPartOpenTop)) b.Patch(kBodyAccent, f.cabin, 1, 1, x, {-1, 1}, 1, 2);
    }
}

// The cabin of a closed car: painted pillars, roof and sills round open windows, lined inside with dark trim
// (so the far side reads as an inside from the window), and tinted glass over the openings, through which the
// driver shows. Windows (normalised on the cabin box): windscreen and rear screen across 86 % of the width, from
// 55 % (rear: 45 %) under the middle to 86 % up; side windows from 82 % behind to 78 % ahead, 40 % under the
// middle to 82 % up.
void AddClosedCabin(BodyBuilder& b, const Frame& f, const std::array<int, 3>& seg) {
    struct Window {
        int axis;
        float sign;
        Vector3 lo, hi;  // per axis; the normal's axis is unused
    };
    const Window windows[] = {{2, 1, {-0.86f, -0.55f, 0}, {0.86f, 0.86f, 0}},
                              {2, -1, {-0.86f, -0.45f, 0}, {0.86f, 0.86f, 0}},
                              {0, 1, {0, -0.4f, -0.82f}, {0, 0.82f, 0.78f}},
                              {0, -1, {0, -0.4f, -0.82f}, {0, 0.82f, 0.78f}}};
    for (const Face& face : kFaces) {
        const Window* w = nullptr;
        for (const Window& c : windows)
            if (c.axis == face.n && c.sign == face.sign) w = &c;
        for (bool inward : {false, true}) {
            const int sub = inward ? kBodyTrim : kBodyPaint;
            if (w)
                b.FaceWithHole(sub, f.cabin, face, Vector2(w->lo[face.u], w->lo[face.v]),
                               Vector2(w->hi[face.u], w->hi[face.v]), seg, inward);
            else
                b.FacePart(sub, f.cabin, face, Vector3(-1, -1, -1), Vector3(1, 1, 1), seg, 0, inward);
        }
    }
    // A dark floor on the lower body under the cabin.
    const float chx = f.t.cabin.size.x * 0.5f, chz = f.t.cabin.size.z * 0.5f, cz = f.t.cabin.center.z;
    const float xs = std::min(1.0f, chx / std::max(0.01f, f.lower.half.x) * 0.97f);
    b.Patch(kBodyTrim, f.lower, 1, 1, {-xs, xs}, {std::max(-1.0f, f.lower.Nz(cz - chz)), std::min(1.0f, f.lower.Nz(cz + chz))}, 2, 2);
    for (const Window& w : windows) {
        const int a = w.axis == 2 ? 0 : 2;
        b.Patch(kBodyGlass, f.cabin, w.axis, w.sign, {w.lo[a], w.hi[a]}, {w.lo[1], w.hi[1]}, w.axis == 0 ? 2 : 1);
    }
}

}  // namespace

float BodyTopAt(const CarTemplate& t, float z) {
    const ShapedBox lower{t.body.center, t.body.size * 0.5f, LowerShape(t.look.shape)};
    return lower.TopAt(z);
}

std::shared_ptr<Mesh> BuildCarBodyMesh(const CarTemplate& t) {
    auto m = std::make_shared<Mesh>(t.name + " Body");
    BodyBuilder b(*m);
    const CarLook& look = t.look;
    const auto& s = t.meshSegments;
    const Vector3 half = t.body.size * 0.5f, chalf = t.cabin.size * 0.5f;
    const Frame f{t,
                  look,
                  ShapedBox{t.body.center, half, LowerShape(look.shape)},
                  ShapedBox{t.cabin.center, chalf, CabinShape(look.shape)},
                  t.body.center.z + half.z,
                  t.body.center.z - half.z,
                  t.body.center.y - half.y,
                  t.cabin.center.z + chalf.z,
                  t.cabin.center.z - chalf.z,
                  t.cabin.center.y - chalf.y,
                  t.cabin.center.y + chalf.y};
    const bool open = look.has(kPartOpenTop);
    const bool racer = look.style == BodyStyle::Formula || look.style == BodyStyle::Dragster;

    b.Box(kBodyPaint, f.lower, s);
    if (open) {
        AddOpenCockpit(b, f);
    } else {
        const std::array<int, 3> cabinSeg{std::max(2, s[0] - 1), std::max(2, s[1] - 1), std::max(3, s[2] / 2)};
        AddClosedCabin(b, f, cabinSeg);
    }

    // Lights in the upper corners of nose and tail, a dark bumper strip under each. Racers carry only a rain
    // light in the middle of the tail.
    if (racer) {
        b.Patch(kBodyTaillight, f.lower, 2, -1, {-0.25f, 0.25f}, {-0.2f, 0.4f});
    } else {
        for (Vector2 across : {Vector2(0.5f, 0.86f), Vector2(-0.86f, -0.5f)}) {
            b.Patch(kBodyHeadlight, f.lower, 2, 1, across, {0.02f, 0.42f});
            b.Patch(kBodyTaillight, f.lower, 2, -1, across, {0.2f, 0.85f});
        }
        for (float end : {1.0f, -1.0f}) b.Patch(kBodyTrim, f.lower, 2, end, {-0.97f, 0.97f}, {-1.0f, -0.62f}, 2);
    }

    // Wheel arches over the tyres that stand under the flanks (not over wheels out in the open).
    if (!look.has(kPartFenders)) {
        for (const WheelParams& w : t.wheels) {
            const float side = w.position.x >= t.body.center.x ? 1.0f : -1.0f;
            if (std::abs(w.position.x - t.body.center.x) - w.width * 0.5f > half.x * 0.9f) continue;
            const float z = f.lower.Nz(w.position.z);
            const float top = w.position.y + w.radius + 0.06f;  // over the tyre at rest length
            if (top <= f.bottom) continue;                      // the tyre sits wholly under the body
            const float radiusZ = (w.radius + 0.06f) / std::max(0.01f, half.z);
            const float radiusY = (top - f.bottom) / std::max(0.01f, half.y);
            b.Arch(f.lower, side, z, radiusZ, radiusY);
        }
    }

    if (look.has(kPartWing)) AddWing(b, f, racer);
    if (look.has(kPartDucktail)) {
        const float z = f.back + 0.1f;
        b.Block(kBodyPaint, Vector3(0, f.lower.TopAt(z) + 0.03f, z), Vector3(f.lower.HalfWidthAt(z, 1) * 0.92f, 0.04f, 0.09f));
    }
    if (look.has(kPartFrontWing)) AddFrontWing(b, f);
    if (look.has(kPartBonnetScoop)) {
        const float z = Mathf::Lerp(f.cabFront, f.front, 0.4f);
        const float y = f.lower.TopAt(z) + 0.05f;
        b.Block(kBodyPaint, Vector3(0, y, z), Vector3(0.22f, 0.07f, 0.3f));
        b.Block(kBodyTrim, Vector3(0, y + 0.01f, z + 0.3f), Vector3(0.17f, 0.045f, 0.012f));
    }
    if (look.has(kPartRoofScoop) && !open) {
        const float z = t.cabin.center.z + chalf.z * (1 - look.shape.screenRake) * 0.4f;
        b.Block(kBodyPaint, Vector3(0, f.roof + 0.05f, z), Vector3(0.15f, 0.06f, 0.2f));
        b.Block(kBodyTrim, Vector3(0, f.roof + 0.06f, z + 0.2f), Vector3(0.11f, 0.035f, 0.012f));
    }
    if (look.has(kPartRollCage)) AddRollCage(b, f);
    if (look.has(kPartRoofRack)) AddRoofRack(b, f);
    if (look.has(kPartBullBar)) AddBullBar(b, f);
    if (look.has(kPartSidePipes)) {
        for (float side : {-1.0f, 1.0f}) {
            const float x = side * (half.x + 0.05f), y = f.bottom + 0.1f;
            b.Beam(kBodyChrome, Vector3(x, y, f.cabFront), Vector3(x, y, f.cabRear - 0.3f), 0.09f);
        }
    }
    if (look.has(kPartSidePods)) {
        for (float side : {-1.0f, 1.0f}) {
            const float podHalfX = 0.2f, podHalfY = half.y * 0.75f;
            const ShapedBox pod{Vector3(side * (half.x * 0.9f + podHalfX), f.bottom + podHalfY + 0.02f, t.cabin.center.z - 0.1f),
                                Vector3(podHalfX, podHalfY, chalf.z * 1.4f), [](Vector3 p) {
                                    const float nose = SmoothStep(0.2f, 1.0f, p.z);
                                    p.y -= nose * 0.5f * (p.y + 1);
                                    return p;
                                }};
            b.Box(kBodyPaint, pod, {1, 1, 3});
            b.Patch(kBodyTrim, pod, 2, 1, {-0.8f, 0.8f}, {-0.9f, -0.1f});
        }
    }
    if (look.has(kPartLoadBed)) AddLoadBed(b, f);
    if (look.has(kPartCargoBox)) AddCargoBox(b, f);
    if (look.has(kPartMudFlaps)) {
        for (const WheelParams& w : t.wheels)
            b.Block(kBodyTrim, Vector3(w.position.x, w.position.y - w.radius * 0.35f, w.position.z - w.radius - 0.1f),
                    Vector3(w.width * 0.5f, w.radius * 0.45f, 0.012f));
    }
    if (look.has(kPartFenders)) AddFenders(b, f);
    if (look.has(kPartStripes)) AddStripes(b, f);

    m->submeshes.assign(kBodySubmeshCount, {});
    for (int i = 0; i < kBodySubmeshCount; ++i) m->SetTriangles(std::move(b.tris[static_cast<size_t>(i)]), i);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> BuildRimMesh(float radius, float width, int spokes) {
    if (spokes < 3) {
        auto m = BuildWheelMesh(radius, width);
        m->name = "Rim";
        return m;
    }
    // A star of spokes seen from the side, extruded along the axle (X): tips at the full radius, the gaps
    // between them cut in to 55 %.
    auto m = std::make_shared<Mesh>("Rim");
    BodyBuilder b(*m);
    const int n = spokes * 2;
    std::vector<Vector2> ring;
    for (int i = 0; i < n; ++i) {
        const float a = 2 * Mathf::PI * static_cast<float>(i) / static_cast<float>(n);
        const float r = (i % 2 == 0) ? radius : radius * 0.55f;
        ring.push_back({std::cos(a) * r, std::sin(a) * r});
    }
    const float hx = width * 0.5f;
    for (int i = 0; i < n; ++i) {
        const Vector2 p = ring[static_cast<size_t>(i)], q = ring[static_cast<size_t>((i + 1) % n)];
        const Vector3 a(-hx, p.y, p.x), bq(-hx, q.y, q.x), c(hx, q.y, q.x), d(hx, p.y, p.x);
        const Vector3 mid = (a + c) * 0.5f;
        b.Quad(0, a, bq, c, d, Vector3(0, mid.y, mid.z));
        // The two faces: fans from the hub.
        for (float side : {-1.0f, 1.0f}) {
            const Vector3 hub(side * hx, 0, 0), e(side * hx, p.y, p.x), g(side * hx, q.y, q.x);
            b.Quad(0, hub, e, g, hub, Vector3(side, 0, 0));
        }
    }
    m->submeshes.assign(1, {});
    m->SetTriangles(std::move(b.tris[0]), 0);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

std::shared_ptr<Mesh> BuildSteeringWheelMesh(float radius, float thickness) {
    auto m = std::make_shared<Mesh>("Steering Wheel");
    BodyBuilder b(*m);
    constexpr int kSegments = 14;
    for (int i = 0; i < kSegments; ++i) {
        const float a0 = 2 * Mathf::PI * static_cast<float>(i) / kSegments;
        const float a1 = 2 * Mathf::PI * static_cast<float>(i + 1) / kSegments;
        // A little longer than the chord, so neighbouring pieces close the ring.
        const Vector3 p0(std::cos(a0) * radius, std::sin(a0) * radius, 0), p1(std::cos(a1) * radius, std::sin(a1) * radius, 0);
        const Vector3 d = (p1 - p0) * 0.08f;
        b.Beam(0, p0 - d, p1 + d, thickness, thickness);
    }
    // Spokes to the left, the right and down; the hub, and the column into the dash.
    for (const Vector3& dir : {Vector3(-1, 0, 0), Vector3(1, 0, 0), Vector3(0, -1, 0)})
        b.Beam(0, Vector3(0, 0, 0.01f), dir * radius, thickness * 1.4f, thickness * 0.5f);
    b.Block(0, Vector3(0, 0, 0.01f), Vector3(radius * 0.28f, radius * 0.28f, thickness * 0.6f));
    b.Beam(0, Vector3(0, 0, 0.02f), Vector3(0, 0, 0.02f + radius * 1.3f), thickness * 1.2f, thickness * 1.2f);
    m->submeshes.assign(1, {});
    m->SetTriangles(std::move(b.tris[0]), 0);
    m->RecalculateNormals();
    m->RecalculateBounds();
    return m;
}

}  // namespace engine
