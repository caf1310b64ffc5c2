// Pictures painted in code are painted only when first wanted: the track's pictures are not painted by making
// them (a run that draws nothing never pays for them), and any read or edit paints first.
#include <gtest/gtest.h>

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
