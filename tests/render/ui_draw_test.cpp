// The interface as drawn on the screen: the 1920 x 1080 reference scaled to the window, colour images, fills,
// the grey material, canvas-group alpha, widget rotation and scale, text with outline and alignment, and icons.
// The window is 480 x 270, so one pixel is four reference units.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "backends/gl/font.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/material.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "gl_fixture.h"

namespace {

using namespace engine;
using render_tests::Near;
using render_tests::Picture;
using render_tests::Str;

// A full-screen root under a scaled canvas; rectangles below are in reference units from the lower left.
RectTransform* MakeRoot() {
    GameObject* canvasGo = GameObject::CreateUI("Canvas");
    canvasGo->AddComponent<Canvas>();
    auto* scaler = canvasGo->AddComponent<CanvasScaler>();
    scaler->referenceResolution = Vector2(1920, 1080);
    // The window is a quarter of the reference both ways (480/1920 = 270/1080 = 0.25), so every
    // match value from 0 to 1 gives the same scale here.
    scaler->matchWidthOrHeight = 0.5f;
    GameObject* rootGo = GameObject::CreateUI("Root");
    auto* root = static_cast<RectTransform*>(rootGo->transform());
    root->SetParent(canvasGo->transform(), false);
    // Anchors on opposite corners with a zero size delta stretch the root over the whole canvas,
    // so a child anchored at its lower left counts from the corner of the screen.
    root->set_anchorMin(Vector2(0, 0));
    root->set_anchorMax(Vector2(1, 1));
    root->set_sizeDelta(Vector2(0, 0));
    root->set_anchoredPosition(Vector2(0, 0));
    return root;
}

// A widget centred on (cx, cy) of size (w, h), pivot in its middle.
RectTransform* Widget(Transform* parent, float cx, float cy, float w, float h) {
    GameObject* go = GameObject::CreateUI("Widget");
    auto* rt = static_cast<RectTransform*>(go->transform());
    rt->SetParent(parent, false);
    // With both anchors on the parent's lower-left corner, the size delta is the size itself and
    // the anchored position runs from that corner to the pivot. Widget(root, 480, 540, 960, 1080)
    // therefore spans x 0..960, which is pixels 0..240.
    rt->set_anchorMin(Vector2(0, 0));
    rt->set_anchorMax(Vector2(0, 0));
    rt->set_pivot(Vector2(0.5f, 0.5f));
    rt->set_sizeDelta(Vector2(w, h));
    rt->set_anchoredPosition(Vector2(cx, cy));
    return rt;
}

Image* ImageOn(RectTransform* rt, const Color& c) {
    auto* img = rt->gameObject()->AddComponent<Image>();
    img->color = c;
    return img;
}

// A white image filled `amount` by `method` from `origin`.
Image* FilledImage(RectTransform* rt, Image::FillMethod method, int origin, float amount) {
    // The origin is a plain int because its meaning depends on the method: the cases below pass 0
    // for left or bottom and 1 for right or top, while the radial ones cast an Origin360 value.
    Image* img = ImageOn(rt, Color::white());
    img->type = Image::Type::Filled;
    img->fillMethod = method;
    img->fillOrigin = origin;
    img->set_fillAmount(amount);
    return img;
}

// Counts matching pixels in columns x0 up to but not including x1, over the full height. A
// negative x1 stands for the picture's width, so Count(p, White, 300) looks at columns 300..479.
int Count(const Picture& p, const std::function<bool(Color32)>& f, int x0 = 0, int x1 = -1) {
    if (x1 < 0) x1 = p.width;
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = x0; x < x1; ++x) n += f(p.At(x, y)) ? 1 : 0;
    return n;
}

// Gives -1 when no pixel matches. A "less than" check would accept that, so callers also need a
// Count check that demands some matching pixels.
double MeanX(const Picture& p, const std::function<bool(Color32)>& f) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            if (f(p.At(x, y))) {
                sum += x;
                ++n;
            }
    return n ? sum / n : -1;
}

// The threshold leaves out the darker blended pixels at glyph edges and the red of an outline, so
// counts of white cover the glyph bodies only.
bool White(Color32 c) { return c.r > 220 && c.g > 220 && c.b > 220; }

struct Probe {
    int x, y;
    int r, g, b;
};

// One picture to draw and judge: build fills an empty root, then the probes and the optional check
// both look at the same frame.
struct Case {
    const char* what;
    std::function<void(RectTransform* root)> build;
    std::vector<Probe> probes;                     // pixel (origin lower left) -> colour
    std::function<void(const Picture&)> check;  // further checks, may be empty
};

class UiDrawTest : public render_tests::GlFixture {};

TEST_F(UiDrawTest, WidgetsDrawWhereAndHowTheySay) {
    // The probes are absolute pixels worked out for this window size. At another size nearly all
    // of them would miss, so the test stops here instead of reporting each one.
    ASSERT_EQ(engine().facts().screenWidth, 480);
    ASSERT_EQ(engine().facts().screenHeight, 270);
    const std::vector<Case> cases = {
        {"colour image on the left half; the reference scales to the window",
         [](RectTransform* root) { ImageOn(Widget(root, 480, 540, 960, 1080), Color(1, 0, 0, 1)); },
         {{60, 135, 255, 0, 0}, {230, 10, 255, 0, 0}, {250, 135, 0, 0, 0}, {420, 135, 0, 0, 0}},
         {}},
        {"horizontal fill from the left",
         [](RectTransform* root) {
             // A quarter of 480 pixels is 120, so the probes at x 110 and 130 sit on either side
             // of the edge.
             FilledImage(Widget(root, 960, 540, 1920, 1080), Image::FillMethod::Horizontal, 0, 0.25f);
         },
         {{30, 135, 255, 255, 255}, {110, 135, 255, 255, 255}, {130, 135, 0, 0, 0}, {450, 135, 0, 0, 0}},
         {}},
        {"horizontal fill from the right",
         [](RectTransform* root) {
             FilledImage(Widget(root, 960, 540, 1920, 1080), Image::FillMethod::Horizontal, 1, 0.25f);
         },
         {{30, 135, 0, 0, 0}, {450, 135, 255, 255, 255}},
         {}},
        {"vertical fill from the bottom",
         [](RectTransform* root) {
             // A quarter of 270 rows is 67.5: row 60 is filled and row 75 is not. Filled from the
             // top, as in the next case, the edge lies at 202.5, between rows 195 and 210.
             FilledImage(Widget(root, 960, 540, 1920, 1080), Image::FillMethod::Vertical, 0, 0.25f);
         },
         {{240, 20, 255, 255, 255}, {240, 60, 255, 255, 255}, {240, 75, 0, 0, 0}, {240, 250, 0, 0, 0}},
         {}},
        {"vertical fill from the top",
         [](RectTransform* root) {
             FilledImage(Widget(root, 960, 540, 1920, 1080), Image::FillMethod::Vertical, 1, 0.25f);
         },
         {{240, 20, 0, 0, 0}, {240, 195, 0, 0, 0}, {240, 210, 255, 255, 255}, {240, 250, 255, 255, 255}},
         {}},
        {"radial fill from the top, clockwise, a quarter",
         [](RectTransform* root) {
             // The widget is a 270-pixel square centred on (135, 135). A quarter turn clockwise
             // from the top fills its upper-right quadrant, which holds (200, 200) and (140, 250);
             // the other three probes lie one in each remaining quadrant.
             Image* img = FilledImage(Widget(root, 540, 540, 1080, 1080), Image::FillMethod::Radial360,
                                      static_cast<int>(Image::Origin360::Top), 0.25f);
             img->fillClockwise = true;
         },
         {{200, 200, 255, 255, 255}, {140, 250, 255, 255, 255}, {70, 200, 0, 0, 0}, {200, 70, 0, 0, 0},
          {70, 70, 0, 0, 0}},
         {}},
        {"radial fill of three quarters leaves the upper-left quadrant",
         [](RectTransform* root) {
             // The direction is left at its default here, and the expected picture needs it to be
             // clockwise: turning the other way would leave the upper-right quadrant empty
             // instead.
             FilledImage(Widget(root, 540, 540, 1080, 1080), Image::FillMethod::Radial360,
                         static_cast<int>(Image::Origin360::Top), 0.75f);
         },
         {{200, 200, 255, 255, 255}, {200, 70, 255, 255, 255}, {70, 70, 255, 255, 255}, {70, 200, 0, 0, 0}},
         {}},
        {"grey material",
         [](RectTransform* root) {
             // The expected 76 is 0.299 x 255, the usual luma weight of red. A plain average of
             // the channels would give 85, which is 9 away and outside the tolerance of 8.
             Image* img = ImageOn(Widget(root, 960, 540, 1920, 1080), Color(1, 0, 0, 1));
             img->material = std::make_shared<Material>(shaders::kUIGrayscale);
         },
         {{240, 135, 76, 76, 76}},
         {}},
        {"canvas group alpha fades the children",
         [](RectTransform* root) {
             // The group has no image of its own and the child is opaque white, so the half
             // brightness (0.5 x 255, about 128) can only come from the group's alpha.
             RectTransform* group = Widget(root, 960, 540, 1920, 1080);
             group->gameObject()->AddComponent<CanvasGroup>()->alpha = 0.5f;
             ImageOn(Widget(group, 960, 540, 1920, 1080), Color::white());
         },
         {{240, 135, 128, 128, 128}},
         {}},
        {"a widget turned 45 degrees is a diamond",
         [](RectTransform* root) {
             // Half the side is 37.5 pixels and half the diagonal about 53. The point (33, 33)
             // from the centre is inside the unturned square but outside the diamond, as 33 + 33 >
             // 53; the point 47 along an axis is the reverse. Together they fail if the rotation
             // is ignored.
             RectTransform* w = Widget(root, 960, 540, 300, 300);  // 75 x 75 pixels around (240, 135)
             ImageOn(w, Color::white());
             w->set_localRotation(Quaternion::Euler(0, 0, 45));
         },
         {{240, 135, 255, 255, 255}, {240 + 33, 135 + 33, 0, 0, 0}, {240 - 33, 135 - 33, 0, 0, 0},
          {240 + 47, 135, 255, 255, 255}, {240, 135 - 47, 255, 255, 255}},
         {}},
        {"a widget scaled by half",
         [](RectTransform* root) {
             // Scaling takes the half side from 37.5 to 18.75 pixels. An offset of 16 is still
             // inside, while 24 would be covered only if the scale were ignored.
             RectTransform* w = Widget(root, 960, 540, 300, 300);
             ImageOn(w, Color::white());
             w->set_localScale(Vector3(0.5f, 0.5f, 1));
         },
         {{240, 135, 255, 255, 255}, {240 + 16, 135 + 16, 255, 255, 255}, {240 + 24, 135, 0, 0, 0},
          {240, 135 + 24, 0, 0, 0}},
         {}},
        {"later siblings draw over earlier ones",
         [](RectTransform* root) {
             // The order of these two calls is what is tested, since each new widget becomes the
             // last child of the root. The green one covers x 120..360 only, so (20, 20) still
             // shows the blue below it.
             ImageOn(Widget(root, 960, 540, 1920, 1080), Color(0, 0, 1, 1));
             ImageOn(Widget(root, 960, 540, 960, 540), Color(0, 1, 0, 1));
         },
         {{240, 135, 0, 255, 0}, {20, 20, 0, 0, 255}},
         {}},
        {"text on the left with an outline",
         [](RectTransform* root) {
             RectTransform* w = Widget(root, 960, 540, 1920, 1080);
             auto* t = w->gameObject()->AddComponent<Text>();
             t->text = "HHH";
             // Font sizes and outline distances are in reference units too: 240 is 60 pixels on
             // the screen, and the 8 units of the outline are 2 pixels.
             t->fontSize = 240;
             t->alignment = TextAnchor::MiddleLeft;
             t->color = Color::white();
             auto* o = w->gameObject()->AddComponent<Outline>();
             o->effectColor = Color(1, 0, 0, 1);
             o->effectDistance = Vector2(8, -8);
         },
         {},
         [](const Picture& p) {
             EXPECT_GT(Count(p, White), 800);
             EXPECT_GT(Count(p, [](Color32 c) { return c.r > 200 && c.g < 40 && c.b < 40; }), 100);
             // The bounds are thirds of the 480-pixel width: left-aligned text must average below
             // 160, and the right-aligned case below must average above 320.
             EXPECT_LT(MeanX(p, White), 160);
             EXPECT_EQ(Count(p, White, 300), 0);  // nothing on the right
         }},
        {"text on the right without an outline",
         [](RectTransform* root) {
             auto* t = Widget(root, 960, 540, 1920, 1080)->gameObject()->AddComponent<Text>();
             t->text = "HHH";
             t->fontSize = 240;
             t->alignment = TextAnchor::MiddleRight;
             t->color = Color::white();
         },
         {},
         [](const Picture& p) {
             EXPECT_GT(Count(p, White), 800);
             // White glyphs have high green as well as high red, so this matches only red pixels,
             // which would mean an outline was drawn without an Outline component.
             EXPECT_EQ(Count(p, [](Color32 c) { return c.r > 200 && c.g < 40; }), 0);
             EXPECT_GT(MeanX(p, White), 320);
         }},
        {"an icon from the icon font",
         [](RectTransform* root) {
             auto* t = Widget(root, 960, 540, 1920, 1080)->gameObject()->AddComponent<Text>();
             t->fontName = "FontAwesome";
             t->text = "\xEF\x80\x8D";  // U+F00D, a cross
             t->fontSize = 400;
             t->alignment = TextAnchor::MiddleCenter;
             t->color = Color::white();
         },
         {},
         [](const Picture& p) {
             // A cross is heavy at its centre; a missing glyph box would be hollow there.
             EXPECT_GT(Count(p, White), 1500);
             EXPECT_TRUE(White(p.At(240, 135))) << Str(p.At(240, 135));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty scene; otherwise the widgets of the case before would be
        // drawn into this picture as well.
        FreshScene();
        c.build(MakeRoot());
        Frames(1);
        Picture p = ReadScreen();
        // A wrong size would make the probe coordinates meaningless. ASSERT leaves the whole test,
        // so the remaining cases do not run after such a failure.
        ASSERT_EQ(p.width, 480);
        ASSERT_EQ(p.height, 270);
        for (const Probe& pr : c.probes)
            EXPECT_TRUE(Near(p.At(pr.x, pr.y), pr.r, pr.g, pr.b, 8))
                << "at " << pr.x << "," << pr.y << ": " << Str(p.At(pr.x, pr.y));
        // Calling an empty std::function throws, and the cases that rely on probes alone leave
        // check empty.
        if (c.check) c.check(p);
    }
}

}  // namespace

namespace {

// The glyph atlas keeps only the rows of a page that glyphs have reached (the renderer uploads just those), so
// every glyph, with the empty row above it that filtering reads, must lie inside them; a reset empties the
// pages and the same glyph comes back the same.
TEST(GlyphAtlasRows, PagesHoldOnlyTheRowsInUseAndEveryGlyphLiesInsideThem) {
    engine::FontLibrary fonts;
    engine::FontFace* face = fonts.Get("DejaVuSans");
    ASSERT_TRUE(face) << fonts.ErrorFor("DejaVuSans");
    engine::GlyphAtlas atlas;
    constexpr int kPage = engine::GlyphAtlas::kPageSize;
    // Valid only for a glyph that has a page: a negative page cast to size_t would index far
    // outside pages(). That is why the loop below skips such glyphs before using this.
    auto rowsOf = [&](const engine::AtlasGlyph& g) {
        return atlas.pages()[static_cast<size_t>(g.page)]->rows();
    };
    const engine::AtlasGlyph small = atlas.Get(*face, 'A', 12);
    ASSERT_EQ(small.page, 0);
    EXPECT_LT(rowsOf(small), 24) << "one small glyph takes a few rows, not the page";
    // A copy, not a reference, because the loop below goes on adding glyphs to the atlas. It holds
    // the page with a single 'A' in it, to compare with after the reset.
    std::vector<uint8_t> firstA(atlas.pages()[0]->pixels);
    // Three sizes of the 58 codes from 'A' to 'z', including the six punctuation marks between 'Z'
    // and 'a', give glyphs of quite different heights to pack.
    for (int em : {12, 48, 160})
        for (uint32_t c = 'A'; c <= 'z'; ++c) {
            const engine::AtlasGlyph g = atlas.Get(*face, c, em);
            if (g.page < 0) continue;
            // uvMax.y is a fraction of the full page height, so multiplying by the page size gives
            // the row where the glyph ends; rounding removes float error. The 1 added below is the
            // empty row for filtering: a glyph ending at row 15 needs at least 16 rows in use.
            const int top = static_cast<int>(std::lround(g.uvMax.y * kPage));
            EXPECT_LE(top + 1, rowsOf(g)) << "glyph " << c << " at " << em << " px reaches past the rows in use";
            // Pixels take one byte each and a row is a full page wide, so the buffer must hold
            // whole rows.
            EXPECT_EQ(atlas.pages()[static_cast<size_t>(g.page)]->pixels.size() % kPage, 0u);
        }
    atlas.Reset();
    for (const auto& p : atlas.pages()) EXPECT_EQ(p->rows(), 0);
    const engine::AtlasGlyph again = atlas.Get(*face, 'A', 12);
    EXPECT_EQ(again.uvMin.x, small.uvMin.x);
    EXPECT_EQ(again.uvMin.y, small.uvMin.y);
    // Comparing the whole buffer checks more than the glyph's place: leftover pixels or extra rows
    // from the larger glyphs would also make it differ.
    EXPECT_EQ(atlas.pages()[0]->pixels, firstA);
}

}  // namespace
