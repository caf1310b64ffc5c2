// The widgets drawn by the real renderer: a button with the light sweep caught mid-sweep, and the colour picker.
// The captures go to widgets_shots/ under the build folder for a person to look at; a few pixels are checked.
// Skipped without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/render/texture.h"
#include "engine/tween/ease.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/customize/color_picker.h"
#include "game/ui/button_effects.h"
#include "render/gl_fixture.h"

namespace {

using namespace engine;
using render_tests::Picture;
using render_tests::Str;

class WidgetsDrawTest : public render_tests::GlFixture {
protected:
    int windowWidth() const override { return 960; }
    int windowHeight() const override { return 540; }

    void SetUp() override {
        GlFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        ASSERT_EQ(engine().facts().screenWidth, 960);
        GameObject* go = GameObject::CreateUI("Canvas");
        go->AddComponent<CanvasScaler>();
        canvas_ = go->AddComponent<Canvas>();
        // A dark backdrop so that the light shows.
        RectTransform* back = Rect("Backdrop", {0, 0}, {1920, 1080});
        back->gameObject()->AddComponent<Image>()->color = Color(0.12f, 0.13f, 0.16f, 1);
        const char* bin = std::getenv("STL_BINARY_DIR");
        dir_ = std::filesystem::path(bin ? bin : ".") / "widgets_shots";
        std::filesystem::create_directories(dir_);
    }

    RectTransform* Rect(const char* name, Vector2 pos, Vector2 size) {
        GameObject* go = GameObject::CreateUI(name);
        auto* rt = static_cast<RectTransform*>(go->transform());
        rt->SetParent(canvas_->transform(), false);
        rt->set_sizeDelta(size);
        rt->set_anchoredPosition(pos);
        return rt;
    }

    Picture Shoot(const std::string& name) {
        Frames(1);
        Picture p = ReadScreen();
        EXPECT_EQ(WritePNG((dir_ / (name + ".png")).string(), p.width, p.height, p.rgba), "");
        return p;
    }

    static int Luma(Color32 c) { return (c.r * 299 + c.g * 587 + c.b * 114) / 1000; }

    Canvas* canvas_ = nullptr;
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(WidgetsDrawTest, ButtonLightSweepShowsABandWhereTheMaterialPutsIt) {
    // Two buttons share one sweep material; a third, plain one is drawn the same blue without light.
    auto material = game::CreateLightSweepMaterial();
    const Color blue(0.16f, 0.45f, 0.93f, 1);
    RectTransform* a = Rect("Play", {-300, 150}, {640, 220});
    RectTransform* b = Rect("Garage", {-300, -200}, {640, 220});
    RectTransform* plain = Rect("Shop", {500, 150}, {640, 220});
    for (RectTransform* rt : {a, b, plain}) {
        auto* img = rt->gameObject()->AddComponent<Image>();
        img->color = blue;
        if (rt != plain) img->material = material;
    }
    auto* fx = a->gameObject()->AddComponent<game::ButtonLightingEffect>();
    fx->material = material;
    fx->angle = 0;
    fx->brightness = 0.6f;
    fx->scaleX = 3;
    fx->startOffset = {1, 0};
    fx->endOffset = {-3, 0};
    fx->duration = 1.2f;
    fx->brightCurve = AnimationCurve::Linear(0, 1, 1, 1);  // full light all the way
    Frames(1);
    Step(0.3);
    const Picture mid = Shoot("light_sweep_mid");

    // Where the band should be: x * scaleX + offset = 0.5 along the button (angle 0).
    const float offset = material->GetVector("_LightTilingOffset").z;
    const float u = (0.5f - offset) / 3.0f;
    ASSERT_GT(u, 0.15f);
    ASSERT_LT(u, 0.85f);
    // Window pixels: the reference 1920 x 1080 is halved.
    const int y = (540 + 150) / 2;
    const int left = (960 - 300 - 320) / 2;
    const int bandX = left + static_cast<int>(u * 320);
    const Color32 lit = mid.At(bandX, y);
    const Color32 unlitA = mid.At(bandX + 110 < left + 320 ? bandX + 110 : bandX - 110, y);
    const Color32 plainPx = mid.At((960 + 500) / 2, y);
    EXPECT_GT(Luma(lit), Luma(unlitA) + 60) << Str(lit) << " vs " << Str(unlitA);
    EXPECT_TRUE(render_tests::Near(plainPx, 41, 115, 237, 8)) << Str(plainPx);
    // The light along the lit button's middle row is centred on the band.
    const int base = Luma(plainPx);
    double sum = 0, weight = 0;
    for (int x = left + 2; x < left + 318; ++x) {
        const int extra = Luma(mid.At(x, y)) - base;
        if (extra > 4) sum += static_cast<double>(x) * extra, weight += extra;
    }
    ASSERT_GT(weight, 0);
    EXPECT_NEAR(sum / weight, bandX, 3);
    // The second button shares the material, so its band stands at the same place.
    const Color32 litB = mid.At(bandX, (540 - 200) / 2);
    EXPECT_NEAR(Luma(litB), Luma(lit), 3) << Str(litB);

    // A tilted band for the eye.
    fx->angle = 25;
    Step(0.2);
    Shoot("light_sweep_tilted");

    // Held still at the middle with scaleY 2: the band lights only the lower half of the button.
    fx->set_enabled(false);
    fx->angle = 0;
    fx->scaleY = 2;
    fx->startOffset = {1, 0};
    fx->endOffset = {-3, 0};
    fx->ApplySweep(0.5f);  // offset -1: the band's middle at u = 0.5
    const Picture half = Shoot("light_sweep_lower_half");
    const int cx = left + 160;
    const Color32 low = half.At(cx, y - 110 / 2 + 10), high = half.At(cx, y + 110 / 2 - 10);
    EXPECT_GT(Luma(low), Luma(high) + 60) << Str(low) << " vs " << Str(high);
    EXPECT_NEAR(Luma(high), base, 4) << Str(high);
}

TEST_F(WidgetsDrawTest, ColorPickerDrawsItsGradientAndRainbow) {
    RectTransform* holder = Rect("Holder", {0, 0}, {600, 600});
    game::ColorPicker* picker = game::BuildColorPicker(holder, 400, 48);
    Frames(1);
    picker->set_Color(Color(0.9f, 0.3f, 0.1f, 1));
    const Picture p = Shoot("color_picker");
    // The square (400 x 400 at 42 units above the centre): upper right is the hue, lower corners black, upper
    // left white. Pixels are read a little inside the corners.
    const float cy = 540 + 42, half = 200, in = 12;
    auto px = [&](float x, float yy) { return p.At(static_cast<int>(x / 2), static_cast<int>(yy / 2)); };
    const Color32 ur = px(960 + half - in, cy + half - in);
    const Color32 ul = px(960 - half + in, cy + half - in);
    const Color32 ll = px(960 - half + in, cy - half + in);
    EXPECT_GT(ur.r, 200) << Str(ur);
    EXPECT_LT(ur.b, 60) << Str(ur);
    EXPECT_GT(Luma(ul), 215) << Str(ul);
    EXPECT_LT(Luma(ll), 25) << Str(ll);
    // The middle of the square shows the colour picked there: hue 15, saturation and value one half.
    const Color32 centre = px(960, cy);
    const Color32 picked(game::ColorPicker::ConvertHsvToRgb(15, 0.5, 0.5, 1));
    EXPECT_TRUE(render_tests::Near(centre, picked.r, picked.g, picked.b, 8)) << Str(centre) << " vs " << Str(picked);
}
