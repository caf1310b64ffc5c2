// The customization screens of the real garage, every step a tap through the event system: paying for a look,
// closing an editor without confirming, and the look kept across a restart of the game (the SQLite settings
// store of a data folder closed and opened again, the profile loaded from it and the home scene built anew).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "content/home_scene/customize_builder.h"
#include "content/home_scene/home_scene.h"
#include "engine/render/renderer.h"
#include "engine/storage/settings_store.h"
#include "game/customize/customize_catalogue.h"
#include "game/customize/customize_screens.h"
#include "game/frontend/main_menu_manager.h"
#include "game/garage/garage_controller.h"
#include "game/profile/serialize_event_handler.h"
#include "game/ui/simple_slider.h"
#include "ingame_ui/game_ui_fixture.h"
#include "support/test_engine.h"
#include "vehicle/car_controller.h"

namespace {

using engine::Color;
using game::CarCustomizeKeeper;
using game::GarageController;

// Drives the garage by button presses and compares three things: what the car shows, what the
// profile holds in cash and what the settings store has kept. OpenGarage has to come first, since
// the other helpers read the garage and the screens it builds. OpenEditor then goes through the
// customize menu to one editor, and the tests confirm, close or walk away from it. The Panels
// tests at the end need no garage and check the stepping, scrolling and fading of the option
// panels directly.
class CustomizeFlow : public gameui_test::GameUiTest {
protected:
    // Pass false when the game has already booted and only the home scene is to be built anew, as
    // after the simulated restart. It returns void because gtest's ASSERT macros need that.
    void OpenGarage(bool boot = true) {
        if (boot) Boot();
        // The flag is static and outlives a scene, so it is cleared before the new one loads.
        game::MainMenuManager::playSceneLoaded = false;
        game::RegisterHomeScene(engine().scenes(), {(testing_support::SourceDir() / "content").string()});
        engine().scenes().LoadScene(0);
        // Waits for loading to finish but gives up after 600 frames, so a stuck load fails the
        // assertion below instead of hanging the run. The menu is tested for null first because it
        // may not exist in the early frames.
        for (int i = 0; i < 600 && !(menu() && menu()->loadingDone); ++i) Frames(1);
        ASSERT_TRUE(menu() && menu()->loadingDone);
        Step(0.6);
        Press(game::LastHomeSceneBuild().garageButton);
        Step(1.2);
        ASSERT_NE(garage(), nullptr);
    }
    // The garage's CUSTOMIZE, then one of the menu's buttons.
    void OpenEditor(engine::Button* which) {
        Press(ui().openButton);
        // Lets the menu finish opening before one of its buttons is pressed.
        Step(0.5);
        Press(which);
        Step(0.5);
    }
    void Close(engine::Button* close) {
        Press(close);
        Step(0.5);  // past the closing fade
    }
    game::MainMenuManager* menu() { return game::MainMenuManager::Instance.get(); }
    GarageController* garage() { return GarageController::Instance.get(); }
    // Fetched anew on each call, so after a second OpenGarage it gives the new scene's widgets and
    // not those of the old one.
    const game::CustomizeBuild& ui() { return game::LastCustomizeBuild(); }
    engine::GameObject* shownCar() { return garage()->listCars[static_cast<size_t>(garage()->selectedIndex())].get(); }
    // The colour on the car at this moment, including an unpaid preview. For the paid colour the
    // tests read the stored look instead.
    Color ShownPaint() {
        return shownCar()->GetComponent<CarCustomizeKeeper>()->ShownColor(CarCustomizeKeeper::MainColorId());
    }
    engine::Transform* Mount(int i) { return shownCar()->GetComponent<game::CarVisualKeeper>()->wheelPositions[static_cast<size_t>(i)].get(); }
    // Uses the vertex count as a fingerprint of the rim's shape. It relies on the rim being the
    // first child of the mount, with the tyre after it.
    size_t RimVertices() {
        return Mount(0)->GetChild(0)->gameObject()->GetComponent<engine::MeshFilter>()->sharedMesh->vertices.size();
    }
};

TEST_F(CustomizeFlow, PaintWithExactly100CashPaysOnceAndKeepsTheColourOnReopen) {
    OpenGarage();
    // Exactly the price, so the boundary is tested: 100 - 100 leaves 0, and a check for strictly
    // more than the price would refuse the purchase.
    profile().cash = 100;
    OpenEditor(ui().menuColor);
    ASSERT_TRUE(ui().color->gameObject()->activeInHierarchy());
    EXPECT_EQ(ui().color->costText->text, "100");
    Press(ui().swatches[4]->gameObject());  // blue
    // Taken from the picker instead of written as a literal, so the test compares like with like
    // whatever shade the swatch has.
    const Color picked = ui().color->colorPicker->Color();
    EXPECT_EQ(ShownPaint(), picked) << "the swatch is previewed on the car";
    Press(ui().colorPaint);
    Step(0.5);
    EXPECT_EQ(profile().cash, 0);
    EXPECT_FALSE(ui().color->gameObject()->activeInHierarchy());
    EXPECT_TRUE(ui().menu->gameObject()->activeInHierarchy()) << "the menu comes back";
    EXPECT_EQ(ShownPaint(), picked);
    // Frame 0 belongs to the car shown when the garage opens; its id is the key under which the
    // look is stored.
    auto stored = game::LoadStoredLook(garage()->listCarUIFrames[0]->id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->mainColor, picked);

    // Reopened and closed without a change: the paint stays and nothing is charged.
    Press(ui().menuColor);
    Step(0.5);
    Close(ui().colorClose);
    EXPECT_EQ(ShownPaint(), picked);
    EXPECT_EQ(profile().cash, 0);

    // With 0 cash confirming does nothing and the editor stays open.
    Press(ui().menuColor);
    Step(0.5);
    Press(ui().swatches[0]->gameObject());
    Press(ui().colorPaint);
    Step(0.5);
    EXPECT_EQ(profile().cash, 0);
    EXPECT_TRUE(ui().color->gameObject()->activeInHierarchy());
    Close(ui().colorClose);
    EXPECT_EQ(ShownPaint(), picked) << "the unpaid preview is undone";
}

TEST_F(CustomizeFlow, ClosingEditorsWithoutConfirmingRestoresTheLookAndChargesNothing) {
    OpenGarage();
    profile().cash = 5000;
    const Color paint = ShownPaint();
    OpenEditor(ui().menuColor);
    Press(ui().color->colorPicker->svChannel->gameObject());  // a touch on the square
    EXPECT_NE(ShownPaint(), paint);
    Press(ui().colorClose);
    // 0.1 seconds falls inside the closing fade, and the 0.5 seconds after it go past the end. The
    // two checks together pin the moment when the paint is put back.
    Step(0.1);
    EXPECT_NE(ShownPaint(), paint) << "the preview lasts until the fade ends";
    Step(0.5);
    EXPECT_EQ(ShownPaint(), paint);

    // Decal: another picture and colour, then closed.
    auto* keeper = shownCar()->GetComponent<CarCustomizeKeeper>();
    Press(ui().menuDecal);
    Step(0.5);
    Press(ui().decalNext);
    EXPECT_NE(keeper->ShownDecal(), nullptr);
    Close(ui().decalClose);
    // The car starts without a decal, so undoing the preview means no decal at all, not an earlier
    // picture.
    EXPECT_EQ(keeper->ShownDecal(), nullptr);

    // Wheels: another model, tyre and ride height, then closed: the stock wheels and height are back at once.
    const size_t stockRim = RimVertices();
    const float y = shownCar()->transform()->position().y;
    Press(ui().menuRim);
    Step(0.5);
    Press(ui().wheelNext);
    Press(ui().wheelNext);
    Press(ui().tyreNext);
    Frames(1);
    EXPECT_NE(RimVertices(), stockRim);
    // The slider runs from 0 to 1, and 1 is the full lift of 0.1 expected below.
    ui().rim->distanceSlider->set_NormalizedValue(1);
    Step(1.5);
    EXPECT_NEAR(shownCar()->transform()->position().y - y, 0.1f, 0.01f) << "the body rides up on its spring";
    // Pressed without the Close helper, whose half second would hide when the undo happens. The
    // wheels must be back one frame later, unlike the paint, which waits for the fade; the height
    // gets another 1.5 seconds to sink back.
    Press(ui().rimClose);
    Frames(1);
    EXPECT_EQ(RimVertices(), stockRim);
    Step(1.5);
    EXPECT_NEAR(shownCar()->transform()->position().y, y, 0.005f);
    // With 5000 in hand each of the looks could have been paid for, so an unchanged sum shows that
    // closing does not charge.
    EXPECT_EQ(profile().cash, 5000);
    EXPECT_FALSE(game::LoadStoredLook(garage()->listCarUIFrames[0]->id).has_value());
}

TEST_F(CustomizeFlow, WheelPanelsClampAndTheWheelEditorKeepsWhatWasApplied) {
    OpenGarage();
    profile().cash = 300;
    OpenEditor(ui().menuRim);
    // The editor holds its panels by a more general type; the casts reach the index and colours of
    // the concrete ones and are valid only while the builder puts these types there.
    auto* wheel = static_cast<game::WheelSelectOptionPanel*>(ui().rim->selectWheelPanel.get());
    auto* tyre = static_cast<game::TireOptionPanel*>(ui().rim->selectTyrePanel.get());
    EXPECT_EQ(wheel->index, 0);
    EXPECT_EQ(tyre->imageButtonPrev->color, tyre->disabledColor);
    // Both panels already stand at 0. The plain SelectOptionPanel would wrap to the last entry
    // here, but these two must stay where they are.
    Press(ui().tyrePrev);
    Press(ui().wheelPrev);
    EXPECT_EQ(tyre->index, 0) << "no wrap-around";
    EXPECT_EQ(wheel->index, 0);
    Press(ui().wheelNext);
    Press(ui().wheelNext);
    Press(ui().tyreNext);
    ui().rim->distanceSlider->set_NormalizedValue(0.5f);
    Press(ui().rimApply);
    Step(1.5);
    // Wheel, tyre and ride height were all changed, yet they are one purchase: 300 - 100 = 200.
    EXPECT_EQ(profile().cash, 200);
    const auto& cat = game::CustomizeCatalogue::Get().wheels;
    auto stored = game::LoadStoredLook(garage()->listCarUIFrames[0]->id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->wheelId, cat.wheels[2].id);
    // The rim follows from the chosen wheel model, while the tyre below comes from its own panel
    // and need not be the one the model names.
    EXPECT_EQ(stored->rimId, cat.wheels[2].rim);
    EXPECT_EQ(stored->tireId, cat.tyres[1].id);
    EXPECT_FLOAT_EQ(stored->suspension, 0.5f);
    EXPECT_EQ(shownCar()->GetComponent<game::CarVisualKeeper>()->shownWheelId, cat.wheels[2].id)
        << "the applied wheels stay after the editor closed";
}

TEST_F(CustomizeFlow, LeavingTheGarageMidEditUndoesThePreviewAndClosesThePanel) {
    OpenGarage();
    const size_t stockRim = RimVertices();
    OpenEditor(ui().menuRim);
    Press(ui().wheelNext);
    Frames(1);
    ASSERT_NE(RimVertices(), stockRim);
    // Leaves with the editor still open, so neither its apply nor its close button has run and the
    // garage itself has to undo the preview.
    Press(game::LastHomeSceneBuild().garageBackButton);
    Step(2);
    Frames(1);
    EXPECT_EQ(RimVertices(), stockRim);
    Press(game::LastHomeSceneBuild().garageButton);
    Step(1.2);
    // Asks for the panel's own flag, since activeInHierarchy would also be false if just a parent
    // were hidden. The strip is checked the other way round because it must really be visible,
    // parents included.
    EXPECT_FALSE(ui().rim->gameObject()->activeSelf());
    EXPECT_FALSE(garage()->goCustomizeCar->activeSelf());
    EXPECT_TRUE(garage()->goScrollCar->activeInHierarchy()) << "the strip is back";
    EXPECT_TRUE(ui().openButton->gameObject()->activeInHierarchy());
}

TEST_F(CustomizeFlow, APaidLookAndTheCashSurviveARestart) {
    testing_support::TempDir data;
    {
        auto opened = engine::SqliteSettingsStore::Open(data.path());
        ASSERT_TRUE(opened.store) << opened.error;
        engine::Settings::Install(std::move(opened.store));
    }
    // Drops the profile held in memory after the new store is installed, so that the load below
    // reads from the data folder.
    game::UserData::Unload();
    game::UserData::Load(true);
    OpenGarage();
    profile().cash = 250;
    OpenEditor(ui().menuColor);
    Press(ui().swatches[2]->gameObject());  // yellow
    const Color picked = ui().color->colorPicker->Color();
    Press(ui().colorPaint);
    Step(0.5);
    ASSERT_EQ(profile().cash, 150);

    // The game ends without another save; a new start reads the data folder.
    engine::Settings::Install(nullptr);
    game::UserData::Unload();
    {
        auto opened = engine::SqliteSettingsStore::Open(data.path());
        ASSERT_TRUE(opened.store) << opened.error;
        engine::Settings::Install(std::move(opened.store));
    }
    game::UserData::Load(true);
    // 250 - 100 = 150, this time read from disk: the cash must have been saved together with the
    // look.
    EXPECT_EQ(profile().cash, 150) << "paid once";
    OpenGarage(/*boot=*/false);
    EXPECT_EQ(ShownPaint(), picked) << "the garage shows the paid colour";
    EXPECT_EQ(profile().cash, 150);
}

// ---- option panels on their own ----------------------------------------------------------------------------

class Panels : public testing_support::EngineTest {};

TEST_F(Panels, BasePanelWrapsBothWays) {
    auto* p = engine::GameObject::Create("P")->AddComponent<game::SelectOptionPanel>();
    std::vector<int> heard;
    // Attached before SetIndex, yet the list below holds only the two steps: setting the index
    // directly is not reported. Going back from 0 of 5 gives 4, and the next step forward gives 0.
    p->OnIndexChanged = [&](int i) { heard.push_back(i); };
    p->SetIndex(0, 5);
    p->Prev();
    EXPECT_EQ(p->index, 4);
    p->Next();
    EXPECT_EQ(p->index, 0);
    EXPECT_EQ(heard, (std::vector<int>{4, 0}));
}

TEST_F(Panels, WheelPanelDotsSitApartAndFadeWithDistance) {
    engine::GameObject* root = engine::GameObject::CreateUI("Panel");
    auto* panel = root->AddComponent<game::WheelSelectOptionPanel>();
    engine::GameObject* parent = engine::GameObject::CreateUI("Dots");
    parent->transform()->SetParent(root->transform(), false);
    engine::GameObject* sample = engine::GameObject::CreateUI("Dot");
    sample->transform()->SetParent(parent->transform(), false);
    // The sample is the pattern for the dots and is not one of them: the panel makes five others
    // and hides it, as checked below.
    panel->dotSample = sample->AddComponent<engine::Image>();
    panel->dotParentRectTransform = parent->GetComponent<engine::RectTransform>();
    panel->SetIndex(2, 5);
    ASSERT_EQ(panel->dotImages.size(), 5u);
    // Opacity depends on the distance from the chosen dot, here number 2: 1 on it, 0.4 one step
    // away and 0 at two steps.
    const float alpha[] = {0, 0.4f, 1, 0.4f, 0};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        auto* rt = panel->dotImages[i]->gameObject()->GetComponent<engine::RectTransform>();
        EXPECT_FLOAT_EQ(rt->anchoredPosition().y, -120.0f * static_cast<float>(i));
        EXPECT_NEAR(panel->dotImages[i]->color.a, alpha[i], 1e-5f);
    }
    // Dot 2 sits at -240 within the parent, so the parent moves up by 2 * 120 = 240 to bring it to
    // the centre.
    EXPECT_FLOAT_EQ(panel->dotParentRectTransform->anchoredPosition().y, 240);
    EXPECT_FALSE(sample->activeSelf());
    engine::Image* first = panel->dotImages[0].get();
    panel->SetIndex(4, 5);
    EXPECT_EQ(panel->dotImages[0].get(), first) << "the same count keeps the dots";
    int heard = 0;
    panel->OnIndexChanged = [&](int) { ++heard; };
    // Index 4 is the last of five, so the step is refused, and a refused step must not call the
    // listener either.
    panel->Next();
    EXPECT_EQ(panel->index, 4);
    EXPECT_EQ(heard, 0);
    panel->Prev();
    // A step scrolls over time, so the position is read after half a second: index 3 puts the
    // parent at 3 * 120 = 360.
    Step(0.5);
    EXPECT_FLOAT_EQ(panel->dotParentRectTransform->anchoredPosition().y, 360);
    EXPECT_NEAR(panel->dotImages[3]->color.a, 1, 1e-5f) << "the opacity follows the scroll";
}

}  // namespace
