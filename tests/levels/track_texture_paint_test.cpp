// Pictures painted in code are painted only when first wanted: the track's pictures are not painted by making
// them (a run that draws nothing never pays for them), and any read or edit paints first.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "content/game_scene/track_textures.h"
#include "engine/render/texture.h"

namespace {

TEST(TexturePaint, APainterRunsOnceOnFirstUseAndAWholeReplacementDropsIt) {
    int runs = 0;
    auto painter = [&runs](engine::Texture2D& t) {
        ++runs;
        t.Fill(engine::Color(1, 0, 0, 1));
    };
    engine::Texture2D t(4, 4);
    t.PaintOnFirstUse(painter);
    EXPECT_FALSE(t.painted());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(t.GetPixel32(1, 1).r, 255);
    EXPECT_EQ(t.pixels()[0], 255);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(t.painted());

    // An edit of one pixel keeps the rest of the picture.
    engine::Texture2D edited(4, 4);
    edited.PaintOnFirstUse(painter);
    edited.SetPixel32(0, 0, engine::Color32{0, 0, 255, 255});
    EXPECT_EQ(edited.GetPixel32(3, 3).r, 255);
    EXPECT_EQ(edited.GetPixel32(0, 0).b, 255);
    EXPECT_EQ(runs, 2);

    // Replacing every pixel first: the painter never runs.
    engine::Texture2D replaced(2, 2);
    replaced.PaintOnFirstUse(painter);
    ASSERT_TRUE(replaced.SetPixels32(std::vector<uint8_t>(16, 7)));
    EXPECT_TRUE(replaced.painted());
    EXPECT_EQ(replaced.GetPixel32(0, 0).g, 7);
    EXPECT_EQ(runs, 2);
}

// Once the renderer has the picture, its pixels may go: only while they are still the painter's, and a later
// read paints the same picture again. Painting is not an edit: the version stays.
TEST(TexturePaint, PaintedPixelsAreFreedOnlyWhileUneditedAndComeBackTheSame) {
    int runs = 0;
    auto painter = [&runs](engine::Texture2D& t) {
        ++runs;
        for (int y = 0; y < t.height(); ++y)
            for (int x = 0; x < t.width(); ++x) t.SetPixel32(x, y, engine::Color32{uint8_t(x * 40), uint8_t(y * 40), 9, 255});
        t.Apply();
    };
    engine::Texture2D t(4, 3);
    t.PaintOnFirstUse(painter);
    const uint64_t version = t.version();
    EXPECT_FALSE(t.ReleasePaintedPixels()) << "nothing painted yet";
    const std::vector<uint8_t> first = t.pixels();
    EXPECT_EQ(t.version(), version);
    EXPECT_TRUE(t.ReleasePaintedPixels());
    EXPECT_FALSE(t.painted());
    EXPECT_EQ(t.pixels(), first);
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(t.version(), version);

    // Edited after painting: the pixels are no longer the painter's and stay.
    struct Edit {
        const char* what;
        std::function<void(engine::Texture2D&)> apply;
    };
    const Edit edits[] = {
        {"SetPixel32", [](engine::Texture2D& x) { x.SetPixel32(1, 1, engine::Color32{1, 2, 3, 4}); }},
        {"Fill", [](engine::Texture2D& x) { x.Fill(engine::Color(0, 1, 0, 1)); }},
        {"SetPixels32", [](engine::Texture2D& x) { ASSERT_TRUE(x.SetPixels32(std::vector<uint8_t>(48, 5))); }},
        {"Reinitialize", [](engine::Texture2D& x) { x.Reinitialize(2, 2); }},
    };
    for (const Edit& e : edits) {
        engine::Texture2D u(4, 3);
        u.PaintOnFirstUse(painter);
        (void)u.pixels();
        e.apply(u);
        const std::vector<uint8_t> kept = u.pixels();
        EXPECT_FALSE(u.ReleasePaintedPixels()) << e.what;
        EXPECT_EQ(u.pixels(), kept) << e.what;
    }
    // A texture that was never painted in code keeps its pixels.
    engine::Texture2D plain(2, 2);
    plain.Fill(engine::Color(1, 1, 1, 1));
    EXPECT_FALSE(plain.ReleasePaintedPixels());
    EXPECT_EQ(plain.pixels().size(), 16u);
}

TEST(TexturePaint, TrackPicturesArePaintedWhenFirstRead) {
    const game::TrackTextureSet& set = game::TrackTextures();
    ASSERT_TRUE(set.road);
    EXPECT_FALSE(set.tube->painted()) << "making the set paints nothing";
    // Opaque and not blank once read (the tube is violet).
    const engine::Color32 c = set.tube->GetPixel32(10, 10);
    EXPECT_TRUE(set.tube->painted());
    EXPECT_EQ(c.a, 255);
    EXPECT_GT(c.r + c.b, 100);
}

}  // namespace
