/*
 * Makes small interface pieces: a diamond mark, the edge fading of scrolling strips, and pictures
 * painted pixel by pixel. Each picture function fills a Pixels buffer, working in fractions of the
 * width and height with row 0 at the top, and then moves the bytes into a sprite.
 * StripWindow::LateUpdate compares each child's place with the strip's width; faded_ remembers
 * between frames which children it has dimmed, so that it restores a returning child once and then
 * leaves it alone.
 */
#include "content/home_scene/home_ui_kit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/math/quaternion.h"

namespace game::homeui {

using engine::Color;
using engine::GameObject;
using engine::Vector2;

GameObject* DiamondIcon(GameObject* parent, Vector2 pos, float size) {
    GameObject* go = Centered(parent, "DiamondIcon", pos, {size, size});
    // Turned by 45 degrees, the square reaches about 1.41 times `size` from corner to corner: 100
    // units span 141. The shine is a child, so its offset turns along with it.
    go->transform()->set_localRotation(engine::Quaternion::Euler(0, 0, 45));
    Paint(go, Color(0.35f, 0.85f, 1, 1), false);
    GameObject* shine = Centered(go, "Shine", {-size * 0.18f, size * 0.18f}, {size * 0.35f, size * 0.35f});
    Paint(shine, Color(0.8f, 0.97f, 1, 1), false);
    return go;
}

void StripWindow::LateUpdate() {
    if (!content) return;
    const float width = Rt(gameObject())->rect().width;
    engine::Transform* c = content->transform();
    // The record goes by child index, so a changed child count starts it afresh; children still
    // outside are marked again in the loop below.
    if (faded_.size() != static_cast<size_t>(c->childCount())) faded_.assign(static_cast<size_t>(c->childCount()), false);
    for (int i = 0; i < c->childCount(); ++i) {
        GameObject* child = c->GetChild(i)->gameObject();
        auto* group = child->GetComponent<engine::CanvasGroup>();
        if (!group) continue;
        const auto* rt = Rt(child);
        const float half = rt->sizeDelta().x * 0.5f;
        const float x = content->anchoredPosition().x + rt->anchoredPosition().x;
        // The length of the child that sticks out past the nearer edge, with x as its centre
        // measured from the strip's left edge. In a strip 1000 wide, a child 200 wide centred at
        // 50 sticks out by 50; with fadeWidth 150 its alpha becomes 0.67 and it still takes
        // presses, which end at alpha 0.5.
        const float over = std::max({half - x, x - (width - half), 0.0f});
        const auto k = static_cast<size_t>(i);
        if (over <= 0.0f) {
            // Inside: left to its own animations, once given back the alpha this window took.
            if (faded_[k]) {
                group->alpha = 1;
                group->blocksRaycasts = true;
                faded_[k] = false;
            }
            continue;
        }
        const float alpha = fadeWidth > 0 ? std::clamp(1.0f - over / fadeWidth, 0.0f, 1.0f) : 0.0f;
        group->alpha = alpha;
        group->blocksRaycasts = alpha > 0.5f;
        faded_[k] = true;
    }
}

namespace {

// An RGBA buffer, four bytes a pixel, that starts fully transparent; CarPicture leaves its
// background that way.
struct Pixels {
    int w, h;
    std::vector<uint8_t> px;
    Pixels(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * static_cast<size_t>(h_) * 4, 0) {}
    void Set(int x, int y, Color c) {
        if (x < 0 || y < 0 || x >= w || y >= h) return;
        uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
        // Clamped before the cast, since shading can push a channel past 1; adding 0.5 rounds to
        // the nearest byte, so 0.5 gives 128.
        p[0] = static_cast<uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[1] = static_cast<uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[2] = static_cast<uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255.0f + 0.5f);
        p[3] = static_cast<uint8_t>(std::clamp(c.a, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
};

}  // namespace

std::shared_ptr<engine::Sprite> Flat(const std::string& name) {
    Pixels p(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) p.Set(x, y, Color::white());
    return engine::Sprite::FromPixels(name, 2, 2, std::move(p.px));
}

// Rows from the top.
std::shared_ptr<engine::Sprite> LevelPicture(int index) {
    const int w = 128, h = 68;
    Pixels p(w, h);
    // Spreads neighbouring levels apart: indices 1, 2 and 3 give 0.37, 0.74 and 0.11. The same
    // index gives the same picture each time.
    const float hue = static_cast<float>((index * 37) % 100) / 100.0f;
    const Color skyTop(0.25f + 0.3f * hue, 0.45f, 0.85f - 0.3f * hue, 1);
    const Color skyLow(0.85f, 0.75f + 0.15f * hue, 0.6f, 1);
    const Color hill(0.25f + 0.2f * hue, 0.5f - 0.15f * hue, 0.25f, 1);
    const float phase = static_cast<float>(index) * 1.7f;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x) / w, fy = static_cast<float>(y) / h;
            const float ridge = 0.55f - 0.12f * std::sin(fx * 7.0f + phase) - 0.06f * std::sin(fx * 17.0f + phase);
            Color c = Color::Lerp(skyTop, skyLow, fy / 0.6f);
            if (fy > ridge) c = Color::Lerp(hill, hill * 0.6f, (fy - ridge) * 2);
            // The road: a curve from the bottom towards the ridge.
            const float roadX = 0.5f + 0.25f * std::sin(fy * 4.0f + phase) * (1 - fy);
            // Half the road's width, growing towards the viewer: at fy 0.75 it is 0.02 + 0.12 *
            // 0.2 * 2.2, about 0.073 of the picture.
            const float half = 0.02f + 0.12f * std::max(fy - 0.55f, 0.0f) * 2.2f;
            if (fy > 0.58f && std::abs(fx - roadX) < half) c = Color(0.28f, 0.28f, 0.3f, 1);
            p.Set(x, y, Color(c.r, c.g, c.b, 1));
        }
    return engine::Sprite::FromPixels("LevelPicture" + std::to_string(index), w, h, std::move(p.px));
}

std::shared_ptr<engine::Sprite> CarPicture(int index, Color paint) {
    const int w = 120, h = 60;
    Pixels p(w, h);
    const float roof = 0.45f + 0.1f * static_cast<float>(index % 3);  // roof length varies a little
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const float fx = static_cast<float>(x) / w, fy = static_cast<float>(y) / h;
            bool body = fy > 0.45f && fy < 0.8f && fx > 0.05f && fx < 0.95f;
            const float cabinL = 0.5f - roof / 2, cabinR = 0.5f + roof / 2;
            bool cabin = fy > 0.22f && fy <= 0.45f && fx > cabinL + (0.45f - fy) * 0.6f &&
                         fx < cabinR - (0.45f - fy) * 0.6f;
            bool window = cabin && fy > 0.27f && fx > cabinL + 0.12f && fx < cabinR - 0.12f &&
                          std::abs(fx - 0.5f) > 0.015f;
            // Wheels are tested first and end the pixel's work, so they cover the body where the
            // two overlap.
            for (float cx : {0.24f, 0.76f}) {
                const float dx = (fx - cx) * 2.0f, dy = fy - 0.8f;
                const float d = std::sqrt(dx * dx + dy * dy * 4.0f);
                if (d < 0.16f) {
                    p.Set(x, y, d < 0.08f ? Color(0.7f, 0.7f, 0.72f, 1) : Color(0.08f, 0.08f, 0.09f, 1));
                    body = cabin = window = false;
                    goto next;
                }
            }
            if (window) p.Set(x, y, Color(0.6f, 0.8f, 0.95f, 1));
            else if (body || cabin) p.Set(x, y, Color(paint.r * (1.1f - fy * 0.4f), paint.g * (1.1f - fy * 0.4f),
                                                      paint.b * (1.1f - fy * 0.4f), 1));
        next:;
        }
    return engine::Sprite::FromPixels("CarPicture" + std::to_string(index), w, h, std::move(p.px));
}

}  // namespace game::homeui
