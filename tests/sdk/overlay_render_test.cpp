// What a person sees of the simulated ads and the toast, drawn by the real renderer: the dimmed full-screen
// ad with "AD", its countdown and close button over the banner, and the toast near the bottom. Skips without
// a display (the test script runs it under xvfb-run). With STL_CAPTURE_DIR set, the pictures are also written
// there as PNG files.
#include <cstdlib>

#include "engine/render/texture.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "render/gl_fixture.h"
#include "sdk/sdk_registry.h"
#include "sdk/sim/simulated_mediation.h"
#include "sdk/toast.h"

namespace {

class OverlayRenderTest : public render_tests::GlFixture {
  protected:
    int windowWidth() const override { return 960; }
    int windowHeight() const override { return 540; }
    void Capture(const render_tests::Picture& p, const std::string& name) {
        if (const char* dir = std::getenv("STL_CAPTURE_DIR")) {
            std::string err = engine::WritePNG(std::string(dir) + "/" + name, p.width, p.height, p.rgba);
            EXPECT_TRUE(err.empty()) << err;
        }
    }
    static int Brightness(engine::Color32 c) { return (c.r + c.g + c.b) / 3; }
};

}  // namespace

TEST_F(OverlayRenderTest, FullscreenAdCoversTheGameAndTheToastSitsAtTheBottom) {
    FreshScene();
    engine::sdk::SimAdSettings s = engine::sdk::SimulatedMediationSdk::DefaultSettings();
    s.loadLatency = 0.1;
    s.countdownSeconds = 5;
    s.autoCloseAfter = -1;
    engine::sdk::SimulatedMediationSdk max(s);
    // A bright game picture under the ads.
    auto* back = engine::GameObject::CreateUI("Game");
    back->AddComponent<engine::Canvas>();
    auto* bg = engine::GameObject::CreateUI("Background");
    bg->transform()->SetParent(back->transform(), false);
    auto* rt = static_cast<engine::RectTransform*>(bg->transform());
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({1, 1});
    rt->set_sizeDelta({0, 0});
    bg->AddComponent<engine::Image>()->color = engine::Color(0.2f, 0.7f, 1.0f, 1.0f);

    max.CreateBanner("b", engine::sdk::BannerPosition::BottomCenter);
    max.ShowBanner("b");
    max.LoadRewardedAd("r");
    Step(0.2);
    Frames(1);
    render_tests::Picture banner = ReadScreen();
    Capture(banner, "sim_banner.png");
    // The banner strip (the game's navy house ad) at the bottom centre, the game around it.
    EXPECT_TRUE(render_tests::Near(banner.At(banner.width / 2, 4), 28, 51, 107, 12))
        << render_tests::Str(banner.At(banner.width / 2, 4));
    EXPECT_TRUE(render_tests::Near(banner.At(40, 10), 51, 178, 255, 12))
        << render_tests::Str(banner.At(40, 10));

    max.ShowRewardedAd("r", "get_cash");
    Step(1.05);
    engine::sdk::Toast::Show("No Ads Available");
    Frames(1);
    render_tests::Picture ad = ReadScreen();
    Capture(ad, "sim_rewarded_ad.png");
    EXPECT_EQ(max.core().overlay().countdownText()->text, "Reward in 4");
    // Dimmed everywhere, the banner included; the close button light at the top right.
    EXPECT_LT(Brightness(ad.At(40, ad.height / 2)), 40) << render_tests::Str(ad.At(40, ad.height / 2));
    EXPECT_LT(Brightness(ad.At(ad.width / 2 + 300, 10)), 40);
    const int closeX = ad.width - static_cast<int>((40 + 60) * ad.width / 1920.0);
    const int closeY = ad.height - static_cast<int>((40 + 60) * ad.height / 1080.0);
    EXPECT_GT(Brightness(ad.At(closeX - 20, closeY)), 180) << render_tests::Str(ad.At(closeX - 20, closeY));
    // The big "AD" puts light pixels around the middle, above the centre.
    int light = 0;
    for (int x = ad.width / 2 - 120; x < ad.width / 2 + 120; ++x)
        light += Brightness(ad.At(x, ad.height / 2 + static_cast<int>(120 * ad.height / 1080.0))) > 150;
    EXPECT_GT(light, 10);
    // The toast: a dark pill with white text just above the banner's place, over everything.
    int toastLight = 0;
    const int toastY = static_cast<int>((160 + 52) * ad.height / 1080.0);
    for (int x = ad.width / 2 - 150; x < ad.width / 2 + 150; ++x)
        toastLight += Brightness(ad.At(x, toastY)) > 150;
    EXPECT_GT(toastLight, 5);

    Step(2.5);  // the toast is gone; the ad still counts down
    render_tests::Picture later = ReadScreen();
    Capture(later, "sim_rewarded_ad_later.png");
    int toastLater = 0;
    for (int x = later.width / 2 - 150; x < later.width / 2 + 150; ++x)
        toastLater += Brightness(later.At(x, toastY)) > 150;
    EXPECT_EQ(toastLater, 0);
}
