/*
 * Turns an image's rectangle, texture part and fill settings into vertices, and builds outlines
 * from finished vertices, without keeping state between calls. BuildImageQuads first fits the
 * rectangle to the sprite's aspect, then appends a whole quad, a cut quad or a fan of slices.
 * Texture coordinates are cut in the same proportion as positions, so a partial fill uncovers the
 * picture instead of squeezing it. AddOutline replaces the list it is given and so belongs after
 * every other change to the vertices.
 */
#include "backends/gl/ui_geometry.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

void PushQuad(std::vector<UIVertex>& out, const Rect& r, const Rect& uv, Color32 c) {
    out.push_back({Vector3(r.xMin(), r.yMin(), 0), c, Vector2(uv.xMin(), uv.yMin())});
    out.push_back({Vector3(r.xMin(), r.yMax(), 0), c, Vector2(uv.xMin(), uv.yMax())});
    out.push_back({Vector3(r.xMax(), r.yMax(), 0), c, Vector2(uv.xMax(), uv.yMax())});
    out.push_back({Vector3(r.xMax(), r.yMin(), 0), c, Vector2(uv.xMax(), uv.yMin())});
}

// The filled part `f` of a rect (not flipped: width and height >= 0) along x, or along y when `vertical`: from
// its start, or from its end when `fromEnd`, with the matching part of the uv rect.
void PushLinearFill(std::vector<UIVertex>& out, const Rect& r, const Rect& uvRect, float f, bool vertical, bool fromEnd,
                    Color32 c) {
    // Pointers to members let one body serve both axes.
    float Rect::*const start = vertical ? &Rect::y : &Rect::x;
    float Rect::*const length = vertical ? &Rect::height : &Rect::width;
    Rect part = r, uv = uvRect;
    part.*length = r.*length * f;
    uv.*length = uvRect.*length * f;
    if (fromEnd) {
        // With x = 10, width = 200 and f = 0.25, the part is 50 wide and starts at 10 + 200 - 50 =
        // 160; a uv range of 0..1 becomes 0.75..1.
        part.*start = r.*start + r.*length - part.*length;
        uv.*start = uvRect.*start + uvRect.*length - uv.*length;
    }
    PushQuad(out, part, uv, c);
}

// Maps a point of the rectangle linearly to its texture coordinate. A side of zero length yields
// the start of the uv range instead of a division by zero.
Vector2 UvAt(const Rect& r, const Rect& uv, const Vector2& p) {
    float fx = r.width != 0 ? (p.x - r.x) / r.width : 0.0f;
    float fy = r.height != 0 ? (p.y - r.y) / r.height : 0.0f;
    return Vector2(uv.x + uv.width * fx, uv.y + uv.height * fy);
}

}  // namespace

void BuildImageQuads(const Image& image, const Rect& rectIn, const Rect& uvRect, float spriteAspect, const Color& color,
                     std::vector<UIVertex>& out) {
    const Color32 c(color);
    Rect r = Rect::MinMaxRect(rectIn.xMin(), rectIn.yMin(), rectIn.xMax(), rectIn.yMax());
    if (image.preserveAspect && spriteAspect > 0.0f && r.width > 0 && r.height > 0) {
        float ra = r.width / r.height;
        // The side that is too long shrinks around its centre: 200 x 100 with a square sprite
        // becomes 100 x 100, with 50 left free on either side.
        if (ra > spriteAspect) {
            float w = r.height * spriteAspect;
            r = Rect(r.center().x - w * 0.5f, r.y, w, r.height);
        } else {
            float h = r.width / spriteAspect;
            r = Rect(r.x, r.center().y - h * 0.5f, r.width, h);
        }
    }
    if (image.type == Image::Type::Simple || image.fillAmount() >= 1.0f) {
        PushQuad(out, r, uvRect, c);
        return;
    }
    const float f = image.fillAmount();
    // An empty fill adds no vertices at all.
    if (f <= 0.0f) return;
    switch (image.fillMethod) {
        case Image::FillMethod::Horizontal:
            PushLinearFill(out, r, uvRect, f, false, image.fillOrigin == 1, c);
            return;
        case Image::FillMethod::Vertical:
            PushLinearFill(out, r, uvRect, f, true, image.fillOrigin == 1, c);
            return;
        case Image::FillMethod::Radial360: {
            // A pie from the centre: the boundary points at the start, at each corner passed, and at the end.
            const Vector2 ctr = r.center();
            const float hw = r.width * 0.5f, hh = r.height * 0.5f;
            if (hw <= 0 || hh <= 0) return;
            // Angles run counter-clockwise from the x axis, so origins 0 to 3 are bottom, right,
            // top and left. Other values are clamped to this range.
            const float startDeg[4] = {-90.0f, 0.0f, 90.0f, 180.0f};
            const float start = startDeg[std::clamp(image.fillOrigin, 0, 3)] * 0.0174532925f;
            const float dir = image.fillClockwise ? -1.0f : 1.0f;
            const float sweep = f * 6.2831853f;
            // Follows a ray from the centre to the nearer side. With half sizes 100 and 50 at 45
            // degrees, the sides lie 141.4 and 70.7 away, so the point is 50, 50 from the centre.
            // The huge distance stands for a side parallel to the ray.
            auto boundary = [&](float a) {
                float dx = std::cos(a), dy = std::sin(a);
                float tx = std::fabs(dx) > 1e-6f ? hw / std::fabs(dx) : 1e30f;
                float ty = std::fabs(dy) > 1e-6f ? hh / std::fabs(dy) : 1e30f;
                float t = std::min(tx, ty);
                return Vector2(ctr.x + dx * t, ctr.y + dy * t);
            };
            // Progress (0..sweep) of every corner along the sweep direction.
            std::vector<float> stops{0.0f};
            const float cornerAngles[4] = {std::atan2(hh, hw), std::atan2(hh, -hw), std::atan2(-hh, -hw),
                                           std::atan2(-hh, hw)};
            for (float ca : cornerAngles) {
                // fmod keeps the sign, so negative progress is wrapped. From the bottom, the
                // corner of a square at 45 degrees is 135 degrees away counter-clockwise, and 225
                // clockwise.
                float prog = std::fmod((ca - start) * dir, 6.2831853f);
                if (prog < 0) prog += 6.2831853f;
                // Corners at either end of the sweep are left out, since they would only add
                // slices without area.
                if (prog > 1e-5f && prog < sweep - 1e-5f) stops.push_back(prog);
            }
            stops.push_back(sweep);
            std::sort(stops.begin(), stops.end());
            const Vector2 uvc = UvAt(r, uvRect, ctr);
            // Each neighbouring pair of stops makes one slice. Half a square from the bottom has
            // stops at 0, 45, 135 and 180 degrees, hence three slices.
            for (size_t i = 0; i + 1 < stops.size(); ++i) {
                Vector2 a = boundary(start + dir * stops[i]);
                Vector2 b = boundary(start + dir * stops[i + 1]);
                Vector2 ua = UvAt(r, uvRect, a), ub = UvAt(r, uvRect, b);
                out.push_back({Vector3(ctr.x, ctr.y, 0), c, uvc});
                out.push_back({Vector3(a.x, a.y, 0), c, ua});
                out.push_back({Vector3(b.x, b.y, 0), c, ub});
                out.push_back({Vector3(b.x, b.y, 0), c, ub});
            }
            return;
        }
    }
}

void AddOutline(std::vector<UIVertex>& verts, const Vector2& d, const Color32& color, bool useGraphicAlpha) {
    const size_t n = verts.size();
    if (n == 0) return;
    // The copies are built in a second list, because every pass reads the untouched originals.
    std::vector<UIVertex> out;
    out.reserve(n * 5);
    const Vector2 offsets[4] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
    for (const Vector2& o : offsets)
        for (size_t i = 0; i < n; ++i) {
            UIVertex v = verts[i];
            v.position.x += o.x;
            v.position.y += o.y;
            Color32 c = color;
            // Adding 127 rounds to the nearest value: alphas 128 and 129 give 16512 / 255 = 64.75,
            // stored as 65.
            if (useGraphicAlpha) c.a = static_cast<uint8_t>((static_cast<unsigned>(c.a) * verts[i].color.a + 127) / 255);
            v.color = c;
            out.push_back(v);
        }
    out.insert(out.end(), verts.begin(), verts.end());
    verts.swap(out);
}

}  // namespace engine
