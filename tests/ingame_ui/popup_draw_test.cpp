// The game scene's interface drawn by the real renderer: the HUD and every popup, captured as PNG files under the
// build folder (ingame_ui_shots/) for a person to look at, with a few pixels checked. Skipped without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "content/game_scene/ui_builder.h"
#include "engine/render/texture.h"
#include "engine/storage/settings_store.h"
#include "engine/ui/text.h"
#include "game/frontend/loading_manager.h"
#include "game/frontend/rate_game_popup.h"
#include "game/frontend/track_complete_ui_controller.h"
#include "game/frontend/unlock_ramp_mode_popup.h"
#include "game/ingame_ui/track_screens.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/user_data.h"
#include "render/gl_fixture.h"

namespace {

class PopupDrawTest : public render_tests::GlFixture {
protected:
    int windowWidth() const override { return 960; }
    int windowHeight() const override { return 540; }

    void SetUp() override {
        GlFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        game::UserData::Unload();
        game::UserData::Load(true);
        game::UserData::current->currentTrackSelected = 2;
        engine().scenes().Register(1, "Game", [this](engine::Scene&) {
            loading_ = game::BuildLoadingManager();
            ui_ = game::BuildGameSceneUI();
        });
        engine().scenes().LoadImmediately(1);
        Frames(2);
        loading_->FadeOut();
        Step(0.6);
        const char* bin = std::getenv("STL_BINARY_DIR");
        dir_ = std::filesystem::path(bin ? bin : ".") / "ingame_ui_shots";
        std::filesystem::create_directories(dir_);
    }
    void TearDown() override {
        game::UserData::Unload();
        GlFixture::TearDown();
    }

    render_tests::Picture Shoot(const std::string& name) {
        Frames(1);
        render_tests::Picture p = ReadScreen();
        EXPECT_EQ(engine::WritePNG((dir_ / (name + ".png")).string(), p.width, p.height, p.rgba), "");
        return p;
    }
    // Mean brightness (0..255) of the picture.
    static double Brightness(const render_tests::Picture& p) {
        double sum = 0;
        for (size_t i = 0; i + 3 < p.rgba.size(); i += 4) sum += (p.rgba[i] + p.rgba[i + 1] + p.rgba[i + 2]) / 3.0;
        return sum / (static_cast<double>(p.rgba.size()) / 4.0);
    }

    game::GameSceneUI ui_;
    game::LoadingManager* loading_ = nullptr;
    std::filesystem::path dir_;
};

}  // namespace

TEST_F(PopupDrawTest, HudAndEveryPopupDraw) {
    // HUD of a VizuRivoz run: score, checkpoint notification, repair prompts.
    ui_.scoreGroup->SetActive(true);
    ui_.uiManager->textScoreRequire->text = "Reach 40,000";
    ui_.uiManager->scoreDamage = 12500;
    ui_.uiManager->scoreVizuRivozRequire = 40000;
    ui_.uiManager->UpdateTextScore();
    ui_.uiManager->tutRepair->SetActive(true);
    ui_.uiManager->notiRepair->SetActive(true);
    ui_.uiManager->uiWarningExplosion->SetActive(true);
    ui_.uiManager->ShowCheckPointNotification();
    Step(0.5);
    const render_tests::Picture hud = Shoot("hud");
    ui_.scoreGroup->SetActive(false);
    ui_.uiManager->ClearRepairPrompts();
    ui_.uiManager->uiWarningExplosion->SetActive(false);
    Step(1.0);

    ui_.popupIntro->SetActive(true);
    Shoot("intro");
    ui_.popupIntro->SetActive(false);

    // The lose popup: its retry button (blue) is centred 80 reference units below the screen centre; the pixel
    // read lies left of its caption.
    ui_.uiManager->ShowPopupLose("YOUR CAR IS OUT OF RANGE!");
    ui_.uiManager->buttonNextCheckpoint->SetActive(true);
    Step(1.2);
    const render_tests::Picture lose = Shoot("lose");
    const engine::Color32 retry = lose.At(lose.width / 2 - lose.width * 150 / 1920, lose.height / 2 - lose.height * 80 / 1080);
    EXPECT_TRUE(render_tests::Near(retry, 41, 120, 237, 12)) << render_tests::Str(retry);
    EXPECT_GT(Brightness(hud), 1.0);  // the HUD drew something
    ui_.popupLose->SetActive(false);

    ui_.popupWin->Show();
    Step(5.0);
    Shoot("win");
    ui_.popupWin->SetActive(false);

    ui_.popupPause->gameObject()->SetActive(true);
    Frames(2);
    Shoot("pause");
    ui_.popupPause->gameObject()->SetActive(false);

    ui_.popupRate->Show();
    ui_.popupRate->SelectStar(4);
    Shoot("rate");
    ui_.popupRate->Close();

    ui_.popupUnlockNewMode->Show();
    Step(0.5);
    Shoot("unlock_mode");
    ui_.popupUnlockNewMode->gameObject()->SetActive(false);

    // The loading panel covers everything.
    loading_->ShowLoading();
    loading_->imageTitle->set_fillAmount(0.6f);
    const render_tests::Picture panel = Shoot("loading");
    const engine::Color32 centre = panel.At(panel.width / 2, panel.height * 3 / 4);
    EXPECT_LT(centre.r + centre.g + centre.b, 3 * 80) << render_tests::Str(centre);  // the dark panel background
}
