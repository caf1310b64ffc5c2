/*
 * Turns touches on a hue bar and a saturation/value square into one RGB colour, and places both
 * pointers from a given colour. A touch is mapped to local space, clamped and stored as a 0..1
 * fraction, and then OnValueChanged leads to ColorPicker::UpdateColor, which reads both fractions
 * and reports the result. A hue change also recolours one corner of the square, which ModifyMesh
 * blends in when the image is rebuilt. EnsureInitialized has to run before set_Color, because it
 * measures the half sizes used for placing pointers and connects the callbacks. The rest builds
 * the widgets and their pictures from pixels.
 */
#include "game/customize/color_picker.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/math/mathf.h"

namespace game {

namespace {

// Screen pixels -> the widget's local space (relative to its pivot). False when it cannot be mapped.
bool ToLocal(const engine::Ref<engine::RectTransform>& rt, const engine::Vector2& screen, engine::Vector2& local) {
    // The result is relative to the pivot, so the symmetric spans used below hold only for a
    // widget whose pivot is at its centre, as MakeRect sets it.
    return rt && engine::RectTransformUtility::ScreenPointToLocalPointInRectangle(rt.get(), screen, local);
}

// Where a normalized value (clamped to 0..1) sits along a span of half length `half` centred on 0.
float PlaceOnSpan(float v, float half) { return std::clamp(v, 0.0f, 1.0f) * 2.0f * half - half; }

// The normalized place of a coordinate on such a span; 0 for an empty span.
float ValueOnSpan(float x, float half) {
    // Inverse of PlaceOnSpan: with half 200, x = -100 gives 100 / 400 = 0.25, and
    // PlaceOnSpan(0.25, 200) gives -100 again. The zero test prevents a division by zero.
    return half == 0.0f ? 0.0f : std::clamp((half + x) / (2.0f * half), 0.0f, 1.0f);
}

}  // namespace

// ---- HSVColor ---------------------------------------------------------------------------------------------------

std::string HSVColor::ToString() const { return fmt::format("{{{:.2f},{:.2f},{:.2f}}}", H, S, V); }

// ---- HChannelSlider ---------------------------------------------------------------------------------------------

void HChannelSlider::Initalize() {
    // Measured here and then reused for both placing and reading the pointer, so after a resize
    // the old scale stays in force until this runs again.
    if (rectTransform) haflSizeDelta = rectTransform->rect().size() * 0.5f;
    if (pointerRectTransform) pointerAnchorPosY = pointerRectTransform->anchoredPosition().y;
    if (rectTransform)
        if (auto* img = rectTransform->gameObject()->GetComponent<engine::Image>()) textureRainbow = img->sprite;
}

void HChannelSlider::set_normalizedValue(float v) {
    normalizedPositionX = v;
    if (pointerRectTransform)
        pointerRectTransform->set_anchoredPosition(
            engine::Vector2(PlaceOnSpan(v, haflSizeDelta.x), pointerAnchorPosY));
    // Comes last because the listener reads normalizedPositionX back from this object. It fires
    // even when the value is the same as before.
    if (OnValueChanged) OnValueChanged();
}

void HChannelSlider::Evaluate(const engine::Vector2& touchPosition) {
    engine::Vector2 local;
    // A touch that cannot be mapped leaves the pointer and the value alone and reports nothing.
    if (!ToLocal(rectTransform, touchPosition, local)) return;
    // A drag past the end holds at the end: with half 200, x = 260 becomes 200 and the value 1.
    // That is hue 360, the same red as the left end.
    const float x = std::clamp(local.x, -haflSizeDelta.x, haflSizeDelta.x);
    if (pointerRectTransform) pointerRectTransform->set_anchoredPosition(engine::Vector2(x, pointerAnchorPosY));
    normalizedPositionX = ValueOnSpan(x, haflSizeDelta.x);
    if (OnValueChanged) OnValueChanged();
}

void HChannelSlider::OnPointerDown(engine::PointerEventData& e) {
    e.useDragThreshold = false;  // the pointer follows the finger from its first move
    Evaluate(e.position);
}

void HChannelSlider::OnDrag(engine::PointerEventData& e) { Evaluate(e.position); }

// ---- SVChannelPicker --------------------------------------------------------------------------------------------

void SVChannelPicker::Initalize() {
    if (rectTransform) haflSizeDelta = rectTransform->rect().size() * 0.5f;
    // Looked up on this component's own object, not through rectTransform, so the image must sit
    // beside the picker for UpdateColor to redraw it.
    image = gameObject()->GetComponent<engine::Image>();
}

void SVChannelPicker::set_normalizedValue(const engine::Vector2& v) {
    pointerNormalizedPosition = v;
    if (pointerRectTransform)
        pointerRectTransform->set_anchoredPosition(
            engine::Vector2(PlaceOnSpan(v.x, haflSizeDelta.x), PlaceOnSpan(v.y, haflSizeDelta.y)));
    if (OnValueChanged) OnValueChanged();
}

void SVChannelPicker::Evaluate(const engine::Vector2& touchPosition) {
    engine::Vector2 local;
    if (!ToLocal(rectTransform, touchPosition, local)) return;
    // Each axis is clamped by itself, so a finger outside the square still slides the pointer
    // along the nearest edge.
    const float x = std::clamp(local.x, -haflSizeDelta.x, haflSizeDelta.x);
    const float y = std::clamp(local.y, -haflSizeDelta.y, haflSizeDelta.y);
    if (pointerRectTransform) pointerRectTransform->set_anchoredPosition(engine::Vector2(x, y));
    pointerNormalizedPosition = engine::Vector2(ValueOnSpan(x, haflSizeDelta.x), ValueOnSpan(y, haflSizeDelta.y));
    if (OnValueChanged) OnValueChanged();
}

void SVChannelPicker::OnPointerDown(engine::PointerEventData& e) {
    e.useDragThreshold = false;
    Evaluate(e.position);
}

void SVChannelPicker::OnDrag(engine::PointerEventData& e) { Evaluate(e.position); }

// Without `dirty` the new corner is only stored, and the gradient shows it at the next mesh
// rebuild.
void SVChannelPicker::UpdateColor(const engine::Color& c, bool dirty) {
    m_bottomLeftColor = c;
    if (dirty && image) image->SetAllDirty();
}

// The a pair is the t.y = 1 edge and the b pair the t.y = 0 edge; within each, the second colour
// is at t.x = 0. With the corners from BuildColorPicker this equals the HSV formula: for red at t
// = (0.5, 0.5) the top blend is (1, 0.5, 0.5), halved toward black to (0.5, 0.25, 0.25), just as
// ConvertHsvToRgb(0, 0.5, 0.5) gives.
engine::Color SVChannelPicker::Bilerp(const engine::Color& a1, const engine::Color& a2, const engine::Color& b1,
                                      const engine::Color& b2, const engine::Vector2& t) {
    return engine::Color::LerpUnclamped(engine::Color::LerpUnclamped(b2, b1, t.x),
                                        engine::Color::LerpUnclamped(a2, a1, t.x), t.y);
}

namespace {

// A vertex at (s, t) of a quad given as lower-left, upper-left, upper-right, lower-right: position, colour and
// texture coordinate blended bilinearly.
engine::UIVertex QuadPoint(const std::vector<engine::UIVertex>& q, float s, float t) {
    auto mix = [s, t](auto ll, auto ul, auto ur, auto lr) {
        const auto bottom = ll + (lr - ll) * s;
        const auto top = ul + (ur - ul) * s;
        return bottom + (top - bottom) * t;
    };
    engine::UIVertex v;
    v.position = mix(q[0].position, q[1].position, q[2].position, q[3].position);
    v.uv0 = mix(q[0].uv0, q[1].uv0, q[2].uv0, q[3].uv0);
    v.color = engine::Color32(mix(q[0].color.toColor(), q[1].color.toColor(), q[2].color.toColor(),
                                  q[3].color.toColor()));
    return v;
}

}  // namespace

void SVChannelPicker::ModifyMesh(std::vector<engine::UIVertex>& vertices) {
    if (!isActiveAndEnabled()) return;
    // A mesh with another vertex count is not cut, but its vertices still get the corner colours
    // below.
    if (subdivisions > 1 && vertices.size() == 4) {
        // A copy is needed because the list is cleared and refilled while the original corners are
        // still being read.
        const std::vector<engine::UIVertex> quad = vertices;
        // The cap bounds the mesh at 64 x 64 x 4 = 16384 vertices; the default of 8 makes 256.
        const int n = std::min(subdivisions, 64);
        vertices.clear();
        vertices.reserve(static_cast<size_t>(n * n) * 4u);
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                // Neighbouring cells compute their shared edge from the same fraction, (i + 1) /
                // n, so the edges meet exactly and leave no cracks.
                const float s0 = static_cast<float>(i) / n, s1 = static_cast<float>(i + 1) / n;
                const float t0 = static_cast<float>(j) / n, t1 = static_cast<float>(j + 1) / n;
                // The four corners keep the order QuadPoint expects of its input: lower left,
                // upper left, upper right, lower right.
                vertices.push_back(QuadPoint(quad, s0, t0));
                vertices.push_back(QuadPoint(quad, s0, t1));
                vertices.push_back(QuadPoint(quad, s1, t1));
                vertices.push_back(QuadPoint(quad, s1, t0));
            }
    }
    // Bilerp does not clamp, so texture coordinates outside 0..1 can push a channel out of range;
    // clamping before the cast keeps it from wrapping. 1 x 0.25 gives 63.75, stored as 64.
    auto channel = [](float vertex, float blend) {
        return static_cast<uint8_t>(engine::Mathf::RoundToInt(engine::Mathf::Clamp01(vertex * blend) * 255.0f));
    };
    for (engine::UIVertex& v : vertices) {
        const engine::Color blend =
            Bilerp(m_bottomLeftColor, m_bottomRightColor, m_topLeftColor, m_topRightColor, v.uv0);
        const engine::Color own = v.color.toColor();
        v.color = engine::Color32(channel(own.r, blend.r), channel(own.g, blend.g), channel(own.b, blend.b),
                                  channel(own.a, blend.a));
    }
}

// ---- ColorPicker ------------------------------------------------------------------------------------------------

void ColorPicker::EnsureInitialized() {
    if (isInitialized) return;
    // Returning with isInitialized still false lets a later call succeed once both parts have been
    // assigned.
    if (!svChannel || !hChannel) {
        engine::Log::Error("ColorPicker '{}': {} missing", gameObject()->name(),
                           !svChannel ? "the square (svChannel) is" : "the hue bar (hChannel) is");
        return;
    }
    // The callbacks hold this reference and test it on each call, so they do nothing once it reads
    // null.
    engine::Ref<ColorPicker> self = this;
    svChannel->OnValueChanged = [self] {
        if (self) self->UpdateColor();
    };
    hChannel->OnValueChanged = [self] {
        if (!self || !self->svChannel || !self->hChannel) return;
        const double hue = self->hChannel->normalizedPositionX;
        // The corner takes the pure hue at full saturation and value; the pointer's own saturation
        // and value enter only in UpdateColor.
        self->svChannel->UpdateColor(ConvertHsvToRgb(hue * 360.0, 1, 1, 1), true);
        self->UpdateColor();
    };
    svChannel->Initalize();
    hChannel->Initalize();
    isInitialized = true;
}

void ColorPicker::UpdateColor() {
    if (!svChannel || !hChannel) return;
    const engine::Vector2 sv = svChannel->pointerNormalizedPosition;
    color = ConvertHsvToRgb(static_cast<double>(hChannel->normalizedPositionX) * 360.0, sv.x, sv.y, 1);
    if (OnColorChanged) OnColorChanged(color);
}

// Does not assign `color` itself: each setter reports, and the callbacks recompute it from the
// pointers. The outcome can therefore differ slightly from c, as 0.999 comes back as 254 / 255. A
// grey has no hue and sends the hue pointer to the left end.
void ColorPicker::set_Color(const engine::Color& c) {
    const HSVColor hsv = ConvertRgbToHsv(c);
    if (hChannel) hChannel->set_normalizedValue(static_cast<float>(hsv.H / 360.0));
    if (svChannel)
        svChannel->set_normalizedValue(engine::Vector2(static_cast<float>(hsv.S), static_cast<float>(hsv.V)));
}

HSVColor ColorPicker::ConvertRgbToHsv(const engine::Color& c) {
    // Truncated toward zero: 0.999 x 255 gives 254.
    const auto whole = [](float channel) { return std::trunc(static_cast<double>(channel) * 255.0); };
    return ConvertRgbToHsv(whole(c.r), whole(c.g), whole(c.b));
}

HSVColor ColorPicker::ConvertRgbToHsv(double r, double b, double g) {
    // The locals restore the usual names: the second argument is green and the third blue.
    const double R = r, G = b, B = g;
    const double max = std::max({R, G, B});
    const double min = std::min({R, G, B});
    const double delta = max - min;
    const double s = max == 0 ? 0 : delta / max;
    const double v = max / 255.0;
    double h = 0;
    // A nonzero s also means delta is nonzero, so the divisions below are defined; greys and black
    // keep hue 0. On a tie the branches agree: yellow (255, 255, 0) gives 60 by the red or the
    // green formula.
    if (s != 0) {
        if (R == max)
            h = 60.0 * (G - B) / delta;
        else if (B == max)
            h = 60.0 * ((R - G) / delta + 4.0);
        else
            h = 60.0 * ((B - R) / delta + 2.0);
        // Reds leaning to blue come out negative: (255, 0, 128) gives about -30.1, which becomes
        // 329.9.
        if (h < 0) h += 360.0;
    }
    return HSVColor(h, s, v);
}

engine::Color ColorPicker::ConvertHsvToRgb(double h, double s, double v, float alpha) {
    double r, g, b;
    if (s == 0) {
        r = g = b = v;
    } else {
        // Without the wrap, 360 would give sector 6 with f = 0 and fall into the default case,
        // turning red into magenta. Other hues are expected to lie in 0..360.
        const double hh = h == 360.0 ? 0.0 : h / 60.0;
        const int i = static_cast<int>(std::trunc(hh));
        const double f = hh - i;
        // p is the lowest channel, q the one falling across the sector and t the one rising. For h
        // = 90, s = v = 1: hh = 1.5, i = 1, f = 0.5, q = 0.5, giving (0.5, 1, 0).
        const double p = v * (1.0 - s);
        const double q = v * (1.0 - s * f);
        const double t = v * (1.0 - s * (1.0 - f));
        switch (i) {
            case 0: r = v, g = t, b = p; break;
            case 1: r = q, g = v, b = p; break;
            case 2: r = p, g = v, b = t; break;
            case 3: r = p, g = q, b = v; break;
            case 4: r = t, g = p, b = v; break;
            default: r = v, g = p, b = q; break;
        }
    }
    return engine::Color(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), alpha);
}

// ---- Building the widgets ---------------------------------------------------------------------------------------

std::shared_ptr<engine::Sprite> MakeHueRainbowSprite(int width) {
    width = std::max(width, 2);
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * 4u);
    for (int x = 0; x < width; ++x) {
        // Sampled at pixel centres, so at width 256 the hues run from about 0.7 to 359.3 and each
        // pixel's colour matches the hue picked at its middle.
        const double hue = 360.0 * (x + 0.5) / width;
        const engine::Color32 c(ColorPicker::ConvertHsvToRgb(hue, 1, 1, 1));
        const size_t i = static_cast<size_t>(x) * 4u;
        rgba[i] = c.r;
        rgba[i + 1] = c.g;
        rgba[i + 2] = c.b;
        rgba[i + 3] = 255;
    }
    return engine::Sprite::FromPixels("HueRainbow", width, 1, std::move(rgba));
}

namespace {

// A square picture of a ring (white, with a dark rim inside and out), for the pointers.
std::shared_ptr<engine::Sprite> RingSprite() {
    constexpr int n = 48;
    // Starts fully transparent, so pixels outside the ring's band need no writing.
    std::vector<uint8_t> rgba(static_cast<size_t>(n * n) * 4u, 0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = static_cast<float>(x) + 0.5f - n * 0.5f, dy = static_cast<float>(y) + 0.5f - n * 0.5f;
            const float r = std::sqrt(dx * dx + dy * dy) / (n * 0.5f);  // 0 centre .. 1 edge
            const size_t i = static_cast<size_t>(y * n + x) * 4u;
            // With a radius of 24 pixels the band runs from about 13.2 to 23.5; the corners of the
            // picture have r above 1 and stay clear.
            if (r > 0.55f && r < 0.98f) {
                const bool rim = r < 0.64f || r > 0.88f;
                const uint8_t c = rim ? 30 : 255;
                rgba[i] = rgba[i + 1] = rgba[i + 2] = c;
                rgba[i + 3] = 255;
            }
        }
    return engine::Sprite::FromPixels("PickerRing", n, n, std::move(rgba));
}

// A bar picture: white with a dark rim.
std::shared_ptr<engine::Sprite> HandleSprite() {
    constexpr int w = 12, h = 48;
    std::vector<uint8_t> rgba(static_cast<size_t>(w * h) * 4u);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y * w + x) * 4u;
            const bool rim = x < 2 || x >= w - 2 || y < 2 || y >= h - 2;
            rgba[i] = rgba[i + 1] = rgba[i + 2] = rim ? 30 : 255;
            rgba[i + 3] = 255;
        }
    return engine::Sprite::FromPixels("PickerHandle", w, h, std::move(rgba));
}

engine::RectTransform* MakeRect(const char* name, engine::Transform* parent, engine::Vector2 pos,
                                engine::Vector2 size) {
    engine::GameObject* go = engine::GameObject::CreateUI(name);
    auto* rt = static_cast<engine::RectTransform*>(go->transform());
    rt->SetParent(parent, false);
    // Both anchors share one point, so sizeDelta is the full size and positions count from the
    // parent's centre, as the pointer arithmetic requires.
    rt->set_anchorMin(engine::Vector2(0.5f, 0.5f));
    rt->set_anchorMax(engine::Vector2(0.5f, 0.5f));
    rt->set_pivot(engine::Vector2(0.5f, 0.5f));
    rt->set_sizeDelta(size);
    rt->set_anchoredPosition(pos);
    return rt;
}

}  // namespace

// With the defaults 400 and 48 the gap is 36 and the root 484 high. The square's centre is at y =
// 42 (-158 to 242) and the bar's at -218 (-242 to -194), which fills the root exactly.
ColorPicker* BuildColorPicker(engine::Transform* parent, float squareSize, float barHeight) {
    const float gap = barHeight * 0.75f;
    engine::RectTransform* root =
        MakeRect("ColorPicker", parent, engine::Vector2(0, 0), engine::Vector2(squareSize, squareSize + gap + barHeight));

    engine::RectTransform* square =
        MakeRect("SVSquare", root, engine::Vector2(0, (barHeight + gap) * 0.5f), engine::Vector2(squareSize, squareSize));
    square->gameObject()->AddComponent<engine::Image>();
    auto* sv = square->gameObject()->AddComponent<SVChannelPicker>();
    sv->rectTransform = square;
    sv->m_bottomRightColor = engine::Color(1, 1, 1, 1);  // upper left: white
    sv->m_topLeftColor = engine::Color(0, 0, 0, 1);      // lower right: black
    sv->m_topRightColor = engine::Color(0, 0, 0, 1);     // lower left: black
    sv->m_bottomLeftColor = ColorPicker::ConvertHsvToRgb(0, 1, 1, 1);  // upper right: the hue
    engine::RectTransform* ring = MakeRect("SVPointer", square, engine::Vector2(0, 0), engine::Vector2(40, 40));
    auto* ringImage = ring->gameObject()->AddComponent<engine::Image>();
    ringImage->sprite = RingSprite();
    ringImage->raycastTarget = false;
    sv->pointerRectTransform = ring;

    engine::RectTransform* bar = MakeRect("HueBar", root, engine::Vector2(0, -(squareSize + gap) * 0.5f),
                                          engine::Vector2(squareSize, barHeight));
    bar->gameObject()->AddComponent<engine::Image>()->sprite = MakeHueRainbowSprite();
    auto* hue = bar->gameObject()->AddComponent<HChannelSlider>();
    hue->rectTransform = bar;
    // Starts at the left end to agree with the slider's initial value 0. Its y of 0 is what
    // Initalize records and later moves keep.
    engine::RectTransform* handle =
        MakeRect("HuePointer", bar, engine::Vector2(-squareSize * 0.5f, 0), engine::Vector2(16, barHeight + 16));
    auto* handleImage = handle->gameObject()->AddComponent<engine::Image>();
    handleImage->sprite = HandleSprite();
    handleImage->raycastTarget = false;
    hue->pointerRectTransform = handle;

    // The parts are assigned but not yet connected: that happens at Start, or earlier if the
    // caller runs EnsureInitialized, which it must do before setting a colour.
    auto* picker = root->gameObject()->AddComponent<ColorPicker>();
    picker->svChannel = sv;
    picker->hChannel = hue;
    return picker;
}

}  // namespace game
