// The HSV colour picker: the conversions (quantized channels, hue 360 as 0), round trips, the square's corner
// gradient, and the picker pressed and dragged through the event system.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/log/log.h"
#include "game/customize/color_picker.h"
#include "widgets_fixture.h"

using namespace engine;
using namespace game;

namespace {

void ExpectColor(const Color& c, float r, float g, float b, float a, const char* what, float tol = 1e-5f) {
    EXPECT_NEAR(c.r, r, tol) << what;
    EXPECT_NEAR(c.g, g, tol) << what;
    EXPECT_NEAR(c.b, b, tol) << what;
    EXPECT_NEAR(c.a, a, tol) << what;
}

}  // namespace

TEST(ColorConversion, RgbToHsvQuantizesAndFindsTheHexconeHue) {
    struct Case {
        Color rgb;
        double h, s, v;
    };
    const std::vector<Case> cases = {
        {Color(1, 0, 0, 1), 0, 1, 1},          {Color(0, 0, 1, 1), 240, 1, 1},
        {Color(1, 1, 0, 1), 60, 1, 1},          {Color(0, 1, 0, 1), 120, 1, 1},
        {Color(0, 1, 1, 1), 180, 1, 1},         {Color(1, 0, 1, 0.2f), 300, 1, 1},  // alpha ignored
        {Color(0.5f, 0.5f, 0.5f, 1), 0, 0, 127.0 / 255},
        {Color(0, 0, 0, 1), 0, 0, 0},           // max 0: no saturation
        {Color(0.999f, 0, 0, 1), 0, 1, 254.0 / 255},  // truncated, not rounded
        {Color(1, 0, 0.2f, 1), 360 - 60.0 * 51 / 255, 1, 1},  // a negative hue wraps
    };
    for (const Case& c : cases) {
        const HSVColor hsv = ColorPicker::ConvertRgbToHsv(c.rgb);
        EXPECT_NEAR(hsv.H, c.h, 1e-9) << hsv.ToString();
        EXPECT_NEAR(hsv.S, c.s, 1e-9) << hsv.ToString();
        EXPECT_NEAR(hsv.V, c.v, 1e-9) << hsv.ToString();
    }
    // Whole-number channels; the second parameter is the green channel, the third the blue.
    EXPECT_DOUBLE_EQ(ColorPicker::ConvertRgbToHsv(0, 255, 0).H, 120);
    EXPECT_DOUBLE_EQ(ColorPicker::ConvertRgbToHsv(0, 0, 255).H, 240);

    HSVColor blue(240, 1, 1);
    EXPECT_EQ(blue.ToString(), "{240.00,1.00,1.00}");
    EXPECT_FLOAT_EQ(blue.normalizedH(), 240.0f / 360);
    blue.set_normalizedH(0.5f);
    EXPECT_DOUBLE_EQ(blue.H, 180);
    EXPECT_EQ(HSVColor(12.345, 0.5, 0.126).ToString(), "{12.35,0.50,0.13}");
}

TEST(ColorConversion, HsvToRgbSectorsGreyAndHue360) {
    ExpectColor(ColorPicker::ConvertHsvToRgb(360, 1, 1, 1), 1, 0, 0, 1, "360 is red");
    ExpectColor(ColorPicker::ConvertHsvToRgb(300, 1, 1, 1), 1, 0, 1, 1, "magenta");
    ExpectColor(ColorPicker::ConvertHsvToRgb(30, 1, 1, 0.25f), 1, 0.5f, 0, 0.25f, "orange keeps its alpha");
    ExpectColor(ColorPicker::ConvertHsvToRgb(200, 0.5, 0.8, 1), 0.4f, 0.6666667f, 0.8f, 1, "sector 3");
    for (double h : {0.0, 77.0, 359.0, 360.0})
        ExpectColor(ColorPicker::ConvertHsvToRgb(h, 0, 0.3, 1), 0.3f, 0.3f, 0.3f, 1, "grey for any hue");
}

TEST(ColorConversion, QuantizedColoursSurviveTheRoundTrip) {
    int checked = 0;
    for (int r = 0; r <= 255; r += 15)
        for (int g = 0; g <= 255; g += 17)
            for (int b = 0; b <= 255; b += 51) {
                const Color c(r / 255.0f, g / 255.0f, b / 255.0f, 1);
                const HSVColor hsv = ColorPicker::ConvertRgbToHsv(c);
                ASSERT_GE(hsv.H, 0.0);
                ASSERT_LT(hsv.H, 360.0);
                const Color back = ColorPicker::ConvertHsvToRgb(hsv.H, hsv.S, hsv.V, 1);
                ASSERT_NEAR(back.r * 255, r, 1e-3) << r << " " << g << " " << b;
                ASSERT_NEAR(back.g * 255, g, 1e-3) << r << " " << g << " " << b;
                ASSERT_NEAR(back.b * 255, b, 1e-3) << r << " " << g << " " << b;
                ++checked;
            }
    EXPECT_GT(checked, 1000);
}

TEST(ColorSquare, CornersBlendByTextureCoordinateTimesTheVertexColour) {
    Engine e;
    GameObject* go = GameObject::CreateUI("Square");
    go->AddComponent<Image>();
    auto* sv = go->AddComponent<SVChannelPicker>();
    sv->subdivisions = 1;  // the quad as it is
    // Image quad: lower-left, upper-left, upper-right, lower-right.
    const std::vector<UIVertex> quad = {{Vector3(-50, -50, 0), Color32(255, 255, 255, 255), Vector2(0, 0)},
                                        {Vector3(-50, 50, 0), Color32(255, 255, 255, 255), Vector2(0, 1)},
                                        {Vector3(50, 50, 0), Color32(255, 255, 255, 255), Vector2(1, 1)},
                                        {Vector3(50, -50, 0), Color32(255, 255, 255, 255), Vector2(1, 0)}};

    std::vector<UIVertex> v = quad;
    sv->ModifyMesh(v);  // all corners white by default: plain white
    for (const UIVertex& x : v) EXPECT_EQ(x.color, Color32(255, 255, 255, 255));

    sv->m_topRightColor = Color(1, 0, 0, 1);     // shows at the lower left
    sv->m_topLeftColor = Color(0, 1, 0, 1);      // lower right
    sv->m_bottomRightColor = Color(0, 0, 1, 1);  // upper left
    sv->m_bottomLeftColor = Color(1, 1, 0, 1);   // upper right
    v = quad;
    v[2].color = Color32(255, 128, 0, 255);  // the vertex's own colour multiplies
    sv->ModifyMesh(v);
    EXPECT_EQ(v[0].color, Color32(255, 0, 0, 255));
    EXPECT_EQ(v[1].color, Color32(0, 0, 255, 255));
    EXPECT_EQ(v[2].color, Color32(255, 128, 0, 255));
    EXPECT_EQ(v[3].color, Color32(0, 255, 0, 255));

    // The middle of the square is the mean of the corners; products are clamped and rounded.
    std::vector<UIVertex> mid = {{Vector3(0, 0, 0), Color32(255, 255, 255, 255), Vector2(0.5f, 0.5f)},
                                 {Vector3(0, 0, 0), Color32(255, 255, 255, 255), Vector2(0.25f, 0)}};
    sv->m_bottomLeftColor = Color(3, 1, 0, 1);  // over-bright: clamps
    sv->ModifyMesh(mid);
    EXPECT_EQ(mid[0].color, Color32(255, 128, 64, 255));  // (1, 0.5, 0.25) x 255 = 255, 127.5 -> 128, 63.75 -> 64
    EXPECT_EQ(mid[1].color, Color32(191, 64, 0, 255));    // 0.75 red + 0.25 green at the bottom edge

    // Cut into a grid, the square's inner vertices carry the true blend of the corners (the middle: the mean).
    sv->m_bottomLeftColor = Color(1, 1, 0, 1);
    sv->subdivisions = 4;
    v = quad;
    sv->ModifyMesh(v);
    ASSERT_EQ(v.size(), 64u);
    int centres = 0;
    for (const UIVertex& x : v) {
        ASSERT_GE(x.uv0.x, 0.0f);
        ASSERT_LE(x.uv0.y, 1.0f);
        if (x.uv0 == Vector2(0.5f, 0.5f)) {
            EXPECT_EQ(x.position, Vector3(0, 0, 0));
            EXPECT_EQ(x.color, Color32(128, 128, 64, 255));  // (2, 2, 1) / 4
            ++centres;
        }
    }
    EXPECT_EQ(centres, 4);  // the four cells that meet there
    EXPECT_EQ(v[0].uv0, Vector2(0, 0));
    EXPECT_EQ(v[1].uv0, Vector2(0, 0.25f));  // quads keep the lower-left, upper-left, upper-right, lower-right order
    EXPECT_EQ(v[2].position, Vector3(-25, -25, 0));
    sv->subdivisions = 1;

    // The hue corner with a rebuild request; a disabled effect leaves the mesh alone.
    sv->Initalize();
    const uint64_t before = sv->image->verticesVersion();
    sv->UpdateColor(Color(0, 1, 1, 1), false);
    EXPECT_EQ(sv->image->verticesVersion(), before);
    sv->UpdateColor(Color(0, 1, 1, 1), true);
    EXPECT_GT(sv->image->verticesVersion(), before);
    EXPECT_GT(sv->image->materialVersion(), 0u);
    sv->set_enabled(false);
    v = quad;
    sv->ModifyMesh(v);
    for (const UIVertex& x : v) EXPECT_EQ(x.color, Color32(255, 255, 255, 255));
}

namespace {

class PickerTest : public widgets_tests::WidgetFixture {
protected:
    void SetUp() override {
        WidgetFixture::SetUp();
        picker = BuildColorPicker(canvas_->transform(), 400, 48);
        picker->OnColorChanged = [this](Color c) { reports.push_back(c); };
    }
    // Screen pixel of a point of a widget, relative to its centre.
    static Vector2 At(const Component* widget, float x, float y) {
        return EventSystem::ScreenCenterOf(widget->gameObject()) + Vector2(x, y);
    }
    Vector2 SquarePointer() const { return picker->svChannel->pointerRectTransform->anchoredPosition(); }
    Vector2 HuePointer() const { return picker->hChannel->pointerRectTransform->anchoredPosition(); }

    ColorPicker* picker = nullptr;
    std::vector<Color> reports;
};

}  // namespace

TEST_F(PickerTest, SettingTheColourMovesThePointersAndReportsTwiceOpaque) {
    Frames(1);  // the picker starts and wires itself
    ASSERT_TRUE(picker->isInitialized);
    picker->set_Color(Color(0.2f, 0.4f, 0.6f, 0.5f));
    ASSERT_EQ(reports.size(), 2u);  // hue first (old saturation and value), then the final colour
    const HSVColor hsv = ColorPicker::ConvertRgbToHsv(Color(0.2f, 0.4f, 0.6f, 1));
    const Color expected = ColorPicker::ConvertHsvToRgb(static_cast<float>(hsv.H / 360) * 360.0,
                                                        static_cast<float>(hsv.S), static_cast<float>(hsv.V), 1);
    ExpectColor(reports[1], expected.r, expected.g, expected.b, 1, "final report");
    ExpectColor(picker->Color(), 0.2f, 0.4f, 0.6f, 1, "read back opaque", 1.0f / 255);
    EXPECT_FLOAT_EQ(picker->Color().a, 1.0f);

    // Pointers: hue 210 of a 400-wide bar; saturation and value inside the 400 x 400 square.
    EXPECT_NEAR(HuePointer().x, 210.0f / 360 * 400 - 200, 1e-2);
    EXPECT_NEAR(SquarePointer().x, static_cast<float>(hsv.S) * 400 - 200, 1e-2);
    EXPECT_NEAR(SquarePointer().y, static_cast<float>(hsv.V) * 400 - 200, 1e-2);
    // The square's hue corner follows the hue.
    ExpectColor(picker->svChannel->m_bottomLeftColor, 0, 0.5f, 1, 1, "hue corner");

    // Written values are stored as given; the pointer stops at the end.
    picker->hChannel->set_normalizedValue(1.2f);
    EXPECT_FLOAT_EQ(picker->hChannel->normalizedValue(), 1.2f);
    EXPECT_NEAR(HuePointer().x, 200.0f, 1e-3);
}

TEST_F(PickerTest, BeforeInitializationSettingTheColourOnlyMovesThePointers) {
    picker->set_Color(Color(1, 0, 0, 1));
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(picker->isInitialized);
    EXPECT_EQ(picker->svChannel->normalizedValue(), Vector2(1, 1));
    picker->EnsureInitialized();
    picker->EnsureInitialized();  // once only
    EXPECT_TRUE(picker->isInitialized);
    EXPECT_EQ(picker->hChannel->textureRainbow, picker->hChannel->rectTransform->gameObject()->GetComponent<Image>()->sprite);
    EXPECT_FLOAT_EQ(picker->hChannel->haflSizeDelta.x, 200.0f);
    EXPECT_FLOAT_EQ(picker->svChannel->haflSizeDelta.y, 200.0f);
}

TEST_F(PickerTest, DraggingTheSquareAndTheHueBarPicksTheColour) {
    Frames(1);
    SVChannelPicker* square = picker->svChannel.get();
    HChannelSlider* bar = picker->hChannel.get();

    // A press on the square: the pointer jumps under the finger; left edge is saturation 0, top value 1.
    Touch(TouchPhase::Began, At(square, -100, 100));
    EXPECT_NEAR(SquarePointer().x, -100, 1e-2);
    EXPECT_NEAR(SquarePointer().y, 100, 1e-2);
    EXPECT_NEAR(square->pointerNormalizedPosition.x, 0.25f, 1e-4);
    EXPECT_NEAR(square->pointerNormalizedPosition.y, 0.75f, 1e-4);
    ASSERT_EQ(reports.size(), 1u);
    // Dragged past the upper right corner: full saturation and value, the pointer held at the corner.
    for (int i = 1; i <= 4; ++i) Touch(TouchPhase::Moved, At(square, -100 + 100.0f * i, 100 + 50.0f * i));
    Touch(TouchPhase::Ended, At(square, 300, 300));
    EXPECT_EQ(SquarePointer(), Vector2(200, 200));
    EXPECT_EQ(square->pointerNormalizedPosition, Vector2(1, 1));
    EXPECT_GE(reports.size(), 5u);
    ExpectColor(reports.back(), 1, 0, 0, 1, "hue 0 at full saturation and value");

    // The hue bar: a third of the way along is green; the pointer keeps its height.
    const float pointerY = HuePointer().y;
    reports.clear();
    Drag(At(bar, 190, 0), At(bar, -200 + 400.0f / 3, 10));
    EXPECT_NEAR(bar->normalizedPositionX, 1.0f / 3, 1e-3);
    EXPECT_FLOAT_EQ(HuePointer().y, pointerY);
    ExpectColor(picker->Color(), 0, 1, 0, 1, "green", 2e-2f);
    ExpectColor(square->m_bottomLeftColor, 0, 1, 0, 1, "hue corner follows", 2e-2f);
    EXPECT_GE(reports.size(), 2u);

    // Left of the bar: hue 0, pointer at the left end. Right of it: 360, which is red again.
    Drag(At(bar, 0, 0), At(bar, -500, 0));
    EXPECT_FLOAT_EQ(bar->normalizedPositionX, 0.0f);
    EXPECT_FLOAT_EQ(HuePointer().x, -200.0f);
    ExpectColor(picker->Color(), 1, 0, 0, 1, "hue 0");
    Drag(At(bar, 0, 0), At(bar, 500, 0));
    EXPECT_FLOAT_EQ(bar->normalizedPositionX, 1.0f);
    EXPECT_FLOAT_EQ(HuePointer().x, 200.0f);
    ExpectColor(picker->Color(), 1, 0, 0, 1, "hue 360");
}

TEST_F(PickerTest, APickerWithoutItsPartsSaysWhichIsMissing) {
    GameObject* go = GameObject::CreateUI("BrokenPicker");
    auto* broken = go->AddComponent<ColorPicker>();
    broken->hChannel = picker->hChannel;
    LogCapture log;
    broken->EnsureInitialized();
    EXPECT_FALSE(broken->isInitialized);
    EXPECT_TRUE(log.Contains("BrokenPicker"));
    EXPECT_TRUE(log.Contains("svChannel"));
    broken->set_Color(Color(0, 0, 1, 1));  // only the hue bar moves; nothing breaks
    EXPECT_NEAR(picker->hChannel->normalizedPositionX, 240.0f / 360, 1e-5);
}
