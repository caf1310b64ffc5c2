// Interface layout: rectangles from anchors, pivots and sizes; anchored positions; the canvas scaler.
#include <gtest/gtest.h>

#include <cmath>

#include "ui_test_util.h"

namespace engine {
namespace {

using uitest::MakeCanvas;
using uitest::MakeWidget;
using uitest::RT;

// Allows 1e-3 per axis because the values pass through float scaling and anchor arithmetic; the
// label in what tells which check failed when a test makes several.
void ExpectVec(Vector2 actual, Vector2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3f) << what;
}

// Each test gets a fresh engine, canvas and parent. The parent is centred, so in its own space its
// edges lie at x = -200 and 200 and y = -100 and 100; the expected local positions in the tests
// are worked out from these edges.
class UiLayout : public ::testing::Test {
protected:
    Engine engine;
    Canvas* canvas = nullptr;
    RectTransform* parent = nullptr;  // 400 x 200, centred on the screen

    void SetUp() override {
        canvas = MakeCanvas();
        parent = MakeWidget("Parent", canvas->transform(), {0, 0}, {400, 200});
    }
};

// expectedRect is measured from the widget's own pivot, so its x and y are minus pivot times size.
// expectedLocal is where that pivot lies relative to the parent's pivot, here the parent's centre.
struct LayoutCase {
    const char* name;
    Vector2 anchorMin, anchorMax, pivot, sizeDelta, anchored;
    Rect expectedRect;
    Vector2 expectedLocal;
};

TEST_F(UiLayout, RectAndLocalPositionFollowAnchorsPivotAndSize) {
    // Size is the anchor span times the parent size, plus sizeDelta. The local position is the
    // point at the pivot's fraction between the anchors, plus the anchored position. For the last
    // row the size is 400 x 200, the rect starts at -0.25 * 400 = -100 and -0.75 * 200 = -150, and
    // the pivot lands at -200 + 100 = -100 and -100 + 150 = 50.
    const LayoutCase cases[] = {
        {"centred point", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {100, 50}, {10, 20}, {-50, -25, 100, 50}, {10, 20}},
        {"full stretch with margins", {0, 0}, {1, 1}, {0.5f, 0.5f}, {-20, -10}, {0, 0}, {-190, -95, 380, 190}, {0, 0}},
        {"bottom-left corner", {0, 0}, {0, 0}, {0, 0}, {50, 50}, {5, 5}, {0, 0, 50, 50}, {-195, -95}},
        {"top-right corner", {1, 1}, {1, 1}, {1, 1}, {60, 40}, {-10, -10}, {-60, -40, 60, 40}, {190, 90}},
        {"horizontal stretch, bottom pivot", {0, 0.5f}, {1, 0.5f}, {0.5f, 0}, {0, 30}, {0, 7}, {-200, 0, 400, 30}, {0, 7}},
        {"stretch, off-centre pivot", {0, 0}, {1, 1}, {0.25f, 0.75f}, {0, 0}, {0, 0}, {-100, -150, 400, 200}, {-100, 50}},
    };
    for (const LayoutCase& c : cases) {
        RectTransform* w = MakeWidget(c.name, parent, {0, 0}, {100, 100}, false);
        w->set_anchorMin(c.anchorMin);
        w->set_anchorMax(c.anchorMax);
        w->set_pivot(c.pivot);
        w->set_sizeDelta(c.sizeDelta);
        w->set_anchoredPosition(c.anchored);
        const Rect r = w->rect();
        EXPECT_NEAR(r.x, c.expectedRect.x, 1e-3f) << c.name;
        EXPECT_NEAR(r.y, c.expectedRect.y, 1e-3f) << c.name;
        EXPECT_NEAR(r.width, c.expectedRect.width, 1e-3f) << c.name;
        EXPECT_NEAR(r.height, c.expectedRect.height, 1e-3f) << c.name;
        ExpectVec(w->localPosition().xy(), c.expectedLocal, c.name);
        // Reading the value back shows that deriving the local position leaves the anchored one
        // unchanged.
        ExpectVec(w->anchoredPosition(), c.anchored, c.name);
    }
}

TEST_F(UiLayout, AnchoredPositionAndLocalPositionStayInSync) {
    RectTransform* w = MakeWidget("W", parent, {0, 0}, {50, 50}, false);
    w->set_anchorMin({1, 0.5f});
    w->set_anchorMax({1, 0.5f});
    w->set_anchoredPosition({-10, 5});
    // Both anchors sit at the middle of the parent's right edge, x = 200, so 200 - 10 = 190.
    ExpectVec(w->localPosition().xy(), {190, 5}, "anchored -> local");

    // Moving the Transform directly moves the anchored position.
    w->set_localPosition({150, -20, 3});
    // The same relation run backwards: 150 - 200 = -50, while y is unchanged because the anchor is
    // at mid-height.
    ExpectVec(w->anchoredPosition(), {-50, -20}, "local -> anchored");
    // Anchors act on x and y only; z passes straight through.
    EXPECT_FLOAT_EQ(w->anchoredPosition3D().z, 3.0f);

    // The parent grows: the child keeps its place relative to the right edge.
    parent->set_sizeDelta({600, 200});
    ExpectVec(w->anchoredPosition(), {-50, -20}, "anchored kept on resize");
    // The right edge moved from 200 to 300, so 300 - 50 = 250. The anchored position is what
    // survives a parent resize, and the local position is derived from it again.
    ExpectVec(w->localPosition().xy(), {250, -20}, "local follows the edge");

    // A stretched grandchild follows its parent's stretch.
    RectTransform* g = MakeWidget("G", w, {0, 0}, {0, 0}, false);
    g->set_anchorMin({0, 0});
    g->set_anchorMax({1, 1});
    // The anchors of w coincide, so its sizeDelta is its whole size, and g, with a zero sizeDelta,
    // must match it exactly.
    w->set_sizeDelta({80, 40});
    EXPECT_FLOAT_EQ(g->rect().width, 80.0f);
    EXPECT_FLOAT_EQ(g->rect().height, 40.0f);
}

TEST_F(UiLayout, OffsetsAndWorldCorners) {
    RectTransform* w = MakeWidget("W", parent, {0, 0}, {0, 0}, false);
    w->set_anchorMin({0, 0});
    w->set_anchorMax({1, 1});
    w->set_pivot({0, 0});
    w->set_offsetMin({10, 20});
    w->set_offsetMax({-30, -40});
    // sizeDelta is offsetMax minus offsetMin: -30 - 10 = -40 and -40 - 20 = -60. The two offset
    // checks after it also show that setting one corner left the other in place.
    ExpectVec(w->sizeDelta(), {-40, -60}, "sizeDelta");
    ExpectVec(w->offsetMin(), {10, 20}, "offsetMin");
    ExpectVec(w->offsetMax(), {-30, -40}, "offsetMax");
    // Parent spans screen pixels (760, 440)-(1160, 640) at scale 1.
    const auto c = w->GetWorldCorners();
    // Corners run clockwise from the lower left. Each is a parent corner plus its offset, such as
    // 760 + 10 = 770 and 640 - 40 = 600.
    ExpectVec(c[0].xy(), {770, 460}, "lower left");
    ExpectVec(c[1].xy(), {770, 600}, "upper left");
    ExpectVec(c[2].xy(), {1130, 600}, "upper right");
    ExpectVec(c[3].xy(), {1130, 460}, "lower right");

    // Size along one axis whatever the anchors.
    w->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 360);
    EXPECT_FLOAT_EQ(w->rect().height, 360.0f);
    // The width equals the new height only by coincidence: it is the untouched 400 - 40 from the
    // offsets.
    EXPECT_FLOAT_EQ(w->rect().width, 360.0f);
}

TEST_F(UiLayout, ReparentingKeepsWorldOrAnchoredPositionAsAsked) {
    parent->set_anchoredPosition({100, 50});  // parent spans screen (860, 490)-(1260, 690)
    RectTransform* w = MakeWidget("W", canvas->transform(), {0, 0}, {10, 10}, false);
    w->set_anchorMin({0, 0});
    w->set_anchorMax({0, 0});
    w->set_anchoredPosition({100, 100});  // screen pixel (100, 100)
    // With true the world position is kept, so the anchored position has to change: 100 - 860 =
    // -760 and 100 - 490 = -390.
    w->SetParent(parent, true);
    EXPECT_NEAR(w->position().x, 100.0f, 1e-3f);
    EXPECT_NEAR(w->position().y, 100.0f, 1e-3f);
    ExpectVec(w->anchoredPosition(), {-760, -390}, "re-read against the parent's lower-left corner");

    // Local values kept: the widget sits at the same place relative to its anchors in the new parent.
    RectTransform* v = MakeWidget("V", canvas->transform(), {0, 0}, {10, 10}, false);
    v->set_anchorMin({1, 1});
    v->set_anchorMax({1, 1});
    v->set_anchoredPosition({-10, -10});
    v->SetParent(parent, false);
    ExpectVec(v->anchoredPosition(), {-10, -10}, "anchored kept");
    // The parent's upper-right corner is at (1260, 690), and the kept offset of -10 on each axis
    // is now applied from there.
    ExpectVec(v->position().xy(), {1250, 680}, "below the parent's upper-right corner");
}

TEST_F(UiLayout, InstantiatedLayoutFitsItsNewParent) {
    // A template card: 200 x 100 with a stretched background and a badge pinned 5 units inside its top-right.
    RectTransform* card = MakeWidget("Card", canvas->transform(), {0, 0}, {200, 100}, false);
    RectTransform* bg = MakeWidget("Bg", card, {0, 0}, {0, 0}, false);
    bg->set_anchorMin({0, 0});
    bg->set_anchorMax({1, 1});
    RectTransform* badge = MakeWidget("Badge", card, {0, 0}, {20, 20}, false);
    badge->set_anchorMin({1, 1});
    badge->set_anchorMax({1, 1});
    badge->set_anchoredPosition({-5, -5});
    // Its copy goes into a slot that stretches it to 400 x 200.
    RectTransform* slot = MakeWidget("Slot", canvas->transform(), {0, 0}, {400, 200}, false);
    GameObject* copy = Instantiate(card->gameObject(), slot);
    RectTransform* c = RT(copy);
    c->set_anchorMin({0, 0});
    c->set_anchorMax({1, 1});
    // Under stretched anchors sizeDelta is added to the parent size. The 200 x 100 carried over
    // from the template would make the copy 600 x 300 instead of filling the slot.
    c->set_sizeDelta({0, 0});
    c->set_anchoredPosition({0, 0});
    RectTransform* cbg = RT(c->Find("Bg")->gameObject());
    RectTransform* cbadge = RT(c->Find("Badge")->gameObject());
    EXPECT_FLOAT_EQ(cbg->rect().width, 400.0f);
    ExpectVec(cbg->position().xy(), {960, 540}, "background centred");
    ExpectVec(cbadge->anchoredPosition(), {-5, -5}, "badge anchored kept");
    // The slot is centred at (960, 540) with half sizes 200 and 100, so its upper-right corner is
    // (1160, 640) and the badge lies 5 units inside it.
    ExpectVec(cbadge->position().xy(), {960 + 200 - 5, 540 + 100 - 5}, "badge in the copy's corner");
}

struct ScalerCase {
    int w, h;
    float match;
    ScreenMatchMode mode;
    float expected;
};

TEST(UiCanvasScaler, ScaleFactorBlendsWidthAndHeightLogarithmically) {
    // The rows assume a 1920 x 1080 reference. The scale is the width ratio to the power 1 - match
    // times the height ratio to the power match, which at 0.5 is the square root of their product:
    // 2340 x 1080 gives sqrt(1.21875 * 1), about 1.104. Expand takes the smaller ratio and Shrink
    // the larger. A zero screen side falls back to 1 rather than a zero scale.
    const ScalerCase cases[] = {
        {1920, 1080, 0.0f, ScreenMatchMode::MatchWidthOrHeight, 1.0f},
        {3840, 2160, 0.3f, ScreenMatchMode::MatchWidthOrHeight, 2.0f},
        {1280, 720, 1.0f, ScreenMatchMode::MatchWidthOrHeight, 2.0f / 3.0f},
        {2340, 1080, 0.0f, ScreenMatchMode::MatchWidthOrHeight, 2340.0f / 1920.0f},
        {2340, 1080, 1.0f, ScreenMatchMode::MatchWidthOrHeight, 1.0f},
        {2340, 1080, 0.5f, ScreenMatchMode::MatchWidthOrHeight, std::sqrt(2340.0f / 1920.0f)},
        {1024, 768, 0.5f, ScreenMatchMode::MatchWidthOrHeight, std::sqrt((1024.0f / 1920.0f) * (768.0f / 1080.0f))},
        {2340, 1080, 7.0f, ScreenMatchMode::MatchWidthOrHeight, 1.0f},  // match clamped to 1
        {2340, 1080, 0.0f, ScreenMatchMode::Expand, 1.0f},
        {2340, 1080, 0.0f, ScreenMatchMode::Shrink, 2340.0f / 1920.0f},
        {0, 1080, 0.0f, ScreenMatchMode::MatchWidthOrHeight, 1.0f},  // degenerate screen
    };
    Engine engine;
    CanvasScaler* s = GameObject::CreateUI("S")->AddComponent<CanvasScaler>();
    // One scaler serves all rows, so both settings are written every time and nothing carries over
    // from the previous row.
    for (const ScalerCase& c : cases) {
        s->matchWidthOrHeight = c.match;
        s->screenMatchMode = c.mode;
        EXPECT_NEAR(s->ComputeScaleFactor({static_cast<float>(c.w), static_cast<float>(c.h)}), c.expected, 1e-4f)
            << c.w << "x" << c.h << " match " << c.match;
    }
    // The last row left match at 0, which scales by width alone, so the zero reference width is
    // the divisor here; the result must fall back to 1.
    s->referenceResolution = {0, 1080};
    EXPECT_FLOAT_EQ(s->ComputeScaleFactor({1920, 1080}), 1.0f);
}

TEST(UiCanvasScaler, CanvasRectFollowsTheScreenAndConvertsPoints) {
    Engine engine;
    // The screen size is set before the canvas is made because the first checks run without
    // stepping a frame.
    engine.facts().screenWidth = 3840;
    engine.facts().screenHeight = 2160;
    Canvas* canvas = MakeCanvas();
    RectTransform* root = RT(canvas->gameObject());
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 2.0f);
    EXPECT_FLOAT_EQ(root->rect().width, 1920.0f);
    EXPECT_FLOAT_EQ(root->rect().height, 1080.0f);
    // Both spaces have their origin at the lower-left corner, so converting is a plain division or
    // multiplication by the scale of 2.
    ExpectVec(canvas->ScreenToCanvasPoint({200, 100}), {100, 50}, "screen -> canvas");
    ExpectVec(canvas->CanvasToScreenPoint({100, 50}), {200, 100}, "canvas -> screen");

    // A full-screen child and a widget 100 units right of centre, in pixels.
    RectTransform* full = MakeWidget("Full", root, {0, 0}, {0, 0}, false);
    full->set_anchorMin({0, 0});
    full->set_anchorMax({1, 1});
    RectTransform* w = MakeWidget("W", root, {100, 0}, {50, 50}, false);
    // The screen centre is (1920, 1080) in pixels, and 100 canvas units at scale 2 add 200.
    ExpectVec(RectTransformUtility::ScreenCenter(w), {1920 + 200, 1080}, "widget centre in pixels");

    // The window turns into a phone screen: the next frame re-lays the canvas out.
    engine.EmplaceSubsystem<EventSystem>();
    engine.facts().screenWidth = 2340;
    engine.facts().screenHeight = 1080;
    engine.StepFrames(1);
    // The scale follows the width, 1.21875, so the canvas stays 1920 units wide while its height
    // shrinks to 1080 / 1.21875, about 886.2.
    const float s = 2340.0f / 1920.0f;
    EXPECT_NEAR(canvas->scaleFactor(), s, 1e-5f);
    EXPECT_NEAR(full->rect().width, 1920.0f, 1e-2f);
    EXPECT_NEAR(full->rect().height, 1080.0f / s, 1e-2f);
    // The new centre is (1170, 540), and the widget's 100 units now cover 121.875 pixels.
    ExpectVec(RectTransformUtility::ScreenCenter(w), {1170 + 100 * s, 540}, "re-laid out");
}

}  // namespace
}  // namespace engine
