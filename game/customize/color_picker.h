// The hue-saturation-value colour picker of the colour and decal editors.
//
//   HChannelSlider   a horizontal hue bar with a pointer. A press or drag on the bar puts the pointer under the
//                    finger (clamped to the bar) and sets `normalizedPositionX` (0 at the left end, 1 at the
//                    right: the hue as a fraction of a full turn).
//   SVChannelPicker  a square showing saturation across and value up for the current hue, with a pointer. Its
//                    gradient is drawn by recolouring the vertices of its own image (a mesh effect): each vertex
//                    colour is multiplied by the blend of four corner colours at its texture coordinate. With an
//                    image quad's usual coordinates the lower left shows `m_topRightColor`, the lower right
//                    `m_topLeftColor`, the upper left `m_bottomRightColor` and the upper right the hue
//                    (`m_bottomLeftColor`). The gradient matches the picked colours when the upper left is white
//                    and the two lower corners are black (BuildColorPicker sets them so; the defaults are white).
//   ColorPicker      ties the two together: the chosen colour is always opaque; OnColorChanged hears every change.
//                    Setting Color moves the hue pointer (one report with the old saturation and value) and then
//                    the square's pointer (the final report), so a listener hears two reports.
//
// The pointers are children of their bar / square, anchored at its centre (positions are anchored positions in
// the bar's own units, relative to its centre). The pointers' own images should not catch touches, so that a
// touch on a pointer reaches the bar beneath it.
//
// Conversions: RGB channels are quantized to whole numbers 0..255 (truncated: 0.999 gives 254) before the hue,
// saturation and value are computed; a hue of 360 converts like 0. All arithmetic is double precision.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/render/camera.h"
#include "engine/render/sprite.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/mesh_effect.h"
#include "engine/ui/rect_transform.h"

namespace game {

struct HSVColor {
    double H = 0;  // degrees, 0 up to (not including) 360
    double S = 0;  // 0..1
    double V = 0;  // 0..1

    HSVColor() = default;
    HSVColor(double h, double s, double v) : H(h), S(s), V(v) {}

    float normalizedH() const { return static_cast<float>(H / 360.0); }
    void set_normalizedH(float value) { H = static_cast<double>(value) * 360.0; }
    float normalizedS() const { return static_cast<float>(S); }
    void set_normalizedS(float value) { S = value; }
    float normalizedV() const { return static_cast<float>(V); }
    void set_normalizedV(float value) { V = value; }

    // "{240.00,1.00,1.00}": two decimals each, decimal point, no spaces.
    std::string ToString() const;
};

class HChannelSlider : public engine::Component, public engine::IPointerDownHandler, public engine::IDragHandler {
    STL_COMPONENT(HChannelSlider)
public:
    // The camera that sees the bar; overlay canvases (all this game's interface) map screen points without one.
    engine::Ref<engine::Camera> camera;
    engine::Ref<engine::RectTransform> rectTransform;         // the bar
    engine::Ref<engine::RectTransform> pointerRectTransform;  // the pointer
    engine::Vector2 haflSizeDelta;                            // half the bar's size
    float pointerAnchorPosY = 0;                              // the pointer's fixed vertical position
    std::shared_ptr<engine::Sprite> textureRainbow;           // the bar's own picture, taken at initialization
    float normalizedPositionX = 0;                            // the hue as a fraction of a full turn
    std::function<void()> OnValueChanged;

    float normalizedValue() const { return normalizedPositionX; }
    // Stores v as given (no clamping), puts the pointer at the clamped place and reports the change.
    void set_normalizedValue(float v);

    void Initalize();
    // A touch at a screen point (pixels): pointer under the finger, hue from its place, report.
    void Evaluate(const engine::Vector2& touchPosition);

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
};

class SVChannelPicker : public engine::Component,
                        public engine::IMeshModifier,
                        public engine::IPointerDownHandler,
                        public engine::IDragHandler {
    STL_COMPONENT(SVChannelPicker)
public:
    engine::Color m_topLeftColor = engine::Color(1, 1, 1, 1);
    engine::Color m_topRightColor = engine::Color(1, 1, 1, 1);
    engine::Color m_bottomRightColor = engine::Color(1, 1, 1, 1);
    engine::Color m_bottomLeftColor = engine::Color(1, 1, 1, 1);  // receives the hue
    engine::Ref<engine::Camera> camera;                            // as HChannelSlider::camera
    engine::Ref<engine::RectTransform> rectTransform;              // the square
    engine::Ref<engine::RectTransform> pointerRectTransform;
    engine::Vector2 haflSizeDelta;
    engine::Vector2 pointerNormalizedPosition;  // x = saturation, y = value, each 0..1
    engine::Ref<engine::Image> image;           // the square's own image, found at initialization
    std::function<void()> OnValueChanged;
    // The square's single quad is first cut into this many rows and columns of quads, so that the drawn
    // gradient is the true blend of the corners (a quad drawn as two triangles would show a seam along its
    // diagonal and colours that differ from the picked ones). 1 keeps the quad as it is.
    int subdivisions = 8;

    engine::Vector2 normalizedValue() const { return pointerNormalizedPosition; }
    // Stores both as given, puts the pointer at the clamped place and reports the change.
    void set_normalizedValue(const engine::Vector2& v);

    void Initalize();
    void Evaluate(const engine::Vector2& touchPosition);
    // The hue corner; with `dirty` the square's image is rebuilt so the gradient shows it.
    void UpdateColor(const engine::Color& color, bool dirty);

    // Mesh effect: vertex colour x the corner blend at the vertex's texture coordinate (nothing while disabled),
    // after cutting a single quad into `subdivisions` x `subdivisions`.
    void ModifyMesh(std::vector<engine::UIVertex>& vertices) override;
    // lerp(lerp(b2, b1, t.x), lerp(a2, a1, t.x), t.y), channel by channel, unclamped.
    static engine::Color Bilerp(const engine::Color& a1, const engine::Color& a2, const engine::Color& b1,
                                const engine::Color& b2, const engine::Vector2& t);

    void OnPointerDown(engine::PointerEventData& e) override;
    void OnDrag(engine::PointerEventData& e) override;
};

class ColorPicker : public engine::Component {
    STL_COMPONENT(ColorPicker)
public:
    engine::Ref<SVChannelPicker> svChannel;
    engine::Ref<HChannelSlider> hChannel;
    engine::Color color = engine::Color(1, 1, 1, 1);
    std::function<void(engine::Color)> OnColorChanged;
    bool isInitialized = false;

    engine::Color Color() const { return color; }
    // Moves both pointers to the colour's (quantized) hue, saturation and value.
    void set_Color(const engine::Color& c);

    // Connects the parts once (also when the picker starts): square -> UpdateColor; hue bar -> hue corner, then
    // UpdateColor; then initializes the square and the bar.
    void EnsureInitialized();
    // color = the pointers' hue, saturation and value, opaque; reported to OnColorChanged.
    void UpdateColor();

    void Start() override { EnsureInitialized(); }

    // From a colour (alpha ignored): channels x 255 truncated to whole numbers, then as below.
    static HSVColor ConvertRgbToHsv(const engine::Color& color);
    // From whole-number channels 0..255. The parameters are in the order red, green, blue (the second is named b
    // and the third g, but they receive the green and the blue channel).
    static HSVColor ConvertRgbToHsv(double r, double b, double g);
    static engine::Color ConvertHsvToRgb(double h, double s, double v, float alpha);
};

// A hue rainbow picture, `width` pixels wide and 1 high: hue 0 at the left to 360 at the right.
std::shared_ptr<engine::Sprite> MakeHueRainbowSprite(int width = 256);

// The picker's widgets under `parent`: a square of `squareSize` with its pointer (a small ring) and, below it, a
// hue bar `squareSize` wide and `barHeight` high with its pointer. The square's corners are set for a matching
// gradient (upper left white, lower corners black). Returns the ColorPicker on the root object "ColorPicker"
// (anchored at the parent's centre; the square above the bar).
ColorPicker* BuildColorPicker(engine::Transform* parent, float squareSize = 400, float barHeight = 48);

}  // namespace game
