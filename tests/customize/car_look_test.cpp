// The look of a car on real cars built from the shipped catalogue: per-renderer colours, wheel models from the
// wheel catalogue, ride height, and the look as kept in the settings store.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/material.h"
#include "engine/render/renderer.h"
#include "engine/storage/settings_store.h"
#include "game/customize/car_customize.h"
#include "game/customize/customize_catalogue.h"
#include "support/test_engine.h"
#include "vehicle/car_controller.h"
#include "vehicle/car_mesh.h"
#include "vehicle/car_wheel.h"
#include "vehicle/vehicle_system.h"

namespace {

using engine::Color;
using game::CarCustomizeKeeper;
using game::CarCustomizeProperty;

// Builds cars from the content catalogue, changes their look through the keeper, ApplyLook or
// stored JSON, and reads the outcome back from property blocks, wheel mounts, transforms or the
// settings store. The fixture installs an in-memory store and then loads the cars, so a test
// begins with no stored look. Spawn gives either a still display car or a driven one that moves
// under physics. The later tests feed damaged looks and wheel catalogues to the parsers and check
// that the error names the exact place.
class CarLook : public testing_support::EngineTest {
protected:
    // A load failure is reported with EXPECT because gtest's ASSERT macros return from the
    // function, which a constructor does not allow. The test body therefore still runs after a
    // failed load.
    CarLook() {
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
        auto& vehicles = engine::VehicleSystem::Get();
        auto loaded = vehicles.LoadCatalogue((testing_support::SourceDir() / "content" / "cars").string());
        EXPECT_TRUE(loaded.ok()) << loaded.error;
    }
    engine::CarController* Spawn(int index, bool driven) {
        // The index picks the car and also its place, 5 units apart along x: index 1 stands at x =
        // 5. Two cars of the same index share one spot, which the colour test relies on not
        // mattering because both are kinematic.
        auto* car = engine::VehicleSystem::Get().Spawn(index, {static_cast<float>(index) * 5, 1, 0},
                                                       engine::Quaternion::identity(), false, driven, false);
        if (!driven) {
            // As the garage shows a car: still, its controller off.
            car->set_enabled(false);
            // A kinematic body is not moved by gravity or contacts, so any later change in its
            // height comes from the look and not from physics.
            car->GetComponent<engine::Rigidbody>()->isKinematic = true;
        }
        Frames(1);
        return car;
    }
    static engine::MeshRenderer* Body(engine::CarController* car) {
        return car->GetComponent<engine::MeshRenderer>();
    }
    // Resolves a colour in the order the renderer does: the slot's property block wins, and the
    // material supplies the value only when the block lacks that property.
    static engine::Color Drawn(engine::CarController* car, int id) {
        engine::MaterialPropertyBlock b;
        Body(car)->GetPropertyBlock(b, engine::kBodyPaint);
        return b.HasProperty(id) ? b.GetColor(id) : Body(car)->MaterialForSlot(engine::kBodyPaint)->GetColor(id);
    }
};

// Pins the defaults of a record nobody has edited. Suspension is a fraction, not a distance: 0 is
// level and 1 stands for the full maxSuspensionDistance of 0.1, which the ride height test
// measures.
TEST_F(CarLook, NewRecordIsRedBodyWhiteDecalStockWheelsLevel) {
    const CarCustomizeProperty p;
    EXPECT_EQ(p.mainColor, Color(1, 0, 0, 1));
    EXPECT_EQ(p.decorColor, Color(1, 1, 1, 1));
    EXPECT_EQ(p.rimId, "Rim_010");
    EXPECT_EQ(p.tireId, "Tire_010");
    EXPECT_EQ(p.wheelId, "Wheel_01");
    EXPECT_EQ(p.suspension, 0);
    EXPECT_TRUE(p.carId.empty());
    EXPECT_TRUE(p.decalTextureId.empty());
    EXPECT_FLOAT_EQ(CarCustomizeProperty::maxSuspensionDistance, 0.1f);
}

TEST_F(CarLook, ColoursAreOverridesOfTheBodySlotAndKeepOtherOverrides) {
    engine::CarController* a = Spawn(0, false);
    engine::CarController* b = Spawn(0, false);
    // Both cars draw one shared body material.
    auto shared = Body(a)->sharedMaterials[engine::kBodyPaint];
    // With one material behind both cars, a colour written to the material instead of the
    // renderer's block would show up on the second car too.
    Body(b)->sharedMaterials[engine::kBodyPaint] = shared;
    const Color before = shared->GetColor("_MainColor");
    engine::MaterialPropertyBlock other;
    other.SetFloat("_Shininess", 0.9f);
    // The unrelated override is in place before the keeper exists. SetPropertyBlock replaces the
    // slot's whole block, so the keeper has to read the present block, add its colours and write
    // it back, or _Shininess would be lost.
    Body(a)->SetPropertyBlock(other, engine::kBodyPaint);

    CarCustomizeKeeper* keeper = game::EnsureCustomization(a->gameObject(), "car_1");
    ASSERT_NE(keeper, nullptr);
    EXPECT_EQ(keeper->property->mainColor, before) << "the record starts from the car as built";
    keeper->property->mainColor = Color(0.1f, 0.8f, 0.2f, 1);
    keeper->property->decorColor = Color(0, 0, 1, 1);
    // The record was edited in place; this call carries its two colours into the block of the body
    // paint slot.
    keeper->UpdateMaterialProperty();

    engine::MaterialPropertyBlock got;
    Body(a)->GetPropertyBlock(got, engine::kBodyPaint);
    EXPECT_EQ(got.GetColor(CarCustomizeKeeper::MainColorId()), Color(0.1f, 0.8f, 0.2f, 1));
    EXPECT_EQ(got.GetColor(CarCustomizeKeeper::DecalColorId()), Color(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(got.GetFloat("_Shininess"), 0.9f) << "another override stays";
    EXPECT_EQ(shared->GetColor("_MainColor"), before) << "the shared material is not changed";
    // The second car has no override of its own, so Drawn falls back to the shared material here
    // and would reveal a change to it.
    EXPECT_EQ(Drawn(b, CarCustomizeKeeper::MainColorId()), before) << "the other car keeps its colour";
    // Compares the pointers, not the contents: an equal copy of the material would fail.
    EXPECT_EQ(Body(a)->sharedMaterials[engine::kBodyPaint], shared) << "no copy of the material was made";
    EXPECT_EQ(shared->shader(), engine::shaders::kCarPaint);
}

TEST_F(CarLook, WheelModelsAreDistinctMeshesOnEveryMountInTheMountLayout) {
    const game::WheelCatalogue& cat = game::CustomizeCatalogue::Get().wheels;
    // Checked before the counts, so that a catalogue that failed to load prints its own error
    // instead of just a wheel count that is too low.
    ASSERT_TRUE(game::CustomizeCatalogue::Get().error.empty()) << game::CustomizeCatalogue::Get().error;
    ASSERT_GE(cat.wheels.size(), 5u);
    ASSERT_GE(cat.tyres.size(), 3u);
    engine::CarController* car = Spawn(0, false);
    game::EnsureCustomization(car->gameObject(), "car_1");
    auto* visual = car->GetComponent<game::CarVisualKeeper>();
    ASSERT_EQ(visual->wheelPositions.size(), 4u);

    // Each wheel model puts a rim of its own shape (vertex count) on all four mounts.
    std::set<size_t> rimShapes;
    for (const game::WheelModel& model : cat.wheels) {
        CarCustomizeProperty look;
        look.carId = "car_1";
        look.mainColor = Color(0.5f, 0.5f, 0.5f, 1);
        look.wheelId = model.id;
        look.rimId = model.rim;
        // Every model gets the same tyre, so the rim is the part that varies from one round to the
        // next.
        look.tireId = cat.tyres.back().id;
        game::ApplyLook(car->gameObject(), look);
        // A frame passes before the children are counted. Each mount must hold exactly one rim and
        // one tyre, so parts of the previous model still waiting for removal would push the count
        // above 2.
        Frames(1);
        size_t firstMount = 0;
        for (int m = 0; m < 4; ++m) {
            SCOPED_TRACE(model.id + " mount " + std::to_string(m));
            engine::Transform* mount = visual->wheelPositions[static_cast<size_t>(m)].get();
            ASSERT_EQ(mount->childCount(), 2) << "the old rim and tyre are gone";
            engine::Renderer *rim = nullptr, *tyre = nullptr, *disc = nullptr;
            ASSERT_TRUE(visual->GetWheelRenderer(m, rim, tyre, disc));
            ASSERT_TRUE(rim && tyre && disc);
            EXPECT_NE(rim->gameObject()->GetComponent<game::WheelVisual>(), nullptr);
            const size_t n = rim->gameObject()->GetComponent<engine::MeshFilter>()->sharedMesh->vertices.size();
            // Mount 0 sets the reference count, and the other three mounts must match it.
            if (m == 0) firstMount = n;
            EXPECT_EQ(n, firstMount);
        }
        rimShapes.insert(firstMount);
    }
    // The set merges equal vertex counts. With the minimum of five models, one pair may share a
    // count and the test still passes; a catalogue that only recolours a single rim would give a
    // set of size 1.
    EXPECT_GE(rimShapes.size(), 4u) << "the rims differ in shape, not only in colour";
}

TEST_F(CarLook, RideHeightLiftsAShownBodyAndLengthensADrivenCarsSprings) {
    CarCustomizeProperty look;
    look.carId = "car_1";
    look.suspension = 1;

    engine::CarController* shown = Spawn(0, false);
    const float y0 = shown->transform()->position().y;
    // World height, not height relative to the body. If the body rises by 0.1 and this stays put,
    // the wheels must have moved down by the same amount within the car.
    const float wheelY0 = shown->wheels[0]->transform()->position().y;
    game::EnsureCustomization(shown->gameObject(), "car_1");
    game::ApplyLook(shown->gameObject(), look);
    Frames(1);
    EXPECT_NEAR(shown->transform()->position().y - y0, 0.1f, 1e-4f);
    EXPECT_NEAR(shown->wheels[0]->transform()->position().y, wheelY0, 1e-4f) << "the wheels stay on the ground";

    // A driven car settles on its springs that much higher above the ground.
    auto settled = [&](const CarCustomizeProperty* withLook) {
        // Index 1 goes with the id car_2, as index 0 goes with car_1, so the look's carId is
        // changed to match before the second call.
        engine::CarController* driven = Spawn(1, true);
        if (withLook) {
            game::EnsureCustomization(driven->gameObject(), "car_2");
            game::ApplyLook(driven->gameObject(), *withLook);
        }
        // The springs need time to come to rest; a height read earlier would include the drop from
        // the spawn height of 1 and the bouncing after it.
        Step(4);
        const float y = driven->transform()->position().y;
        engine::Destroy(driven->gameObject());
        // Both driven cars spawn at the same point, so the first must be gone before the second
        // arrives or they would collide.
        Frames(1);
        return y;
    };
    engine::GameObject* ground = engine::GameObject::Create("Ground");
    ground->AddComponent<engine::BoxCollider>()->size = engine::Vector3(200, 1, 200);
    // The box is 1 high and centred on its transform, so at -0.5 its top face lies at y = 0. It
    // must exist before the first call of settled, or the driven car would fall.
    ground->transform()->set_position({0, -0.5f, 0});
    const float stock = settled(nullptr);
    look.carId = "car_2";
    // The tolerance is a hundred times wider than for the still car because both heights come out
    // of a simulation.
    EXPECT_NEAR(settled(&look) - stock, 0.1f, 0.01f);
}

TEST_F(CarLook, StoredLookRoundTripsAndADamagedOneIsNamedAndLeftAlone) {
    CarCustomizeProperty p;
    p.carId = "car_3";
    p.mainColor = Color(0.25f, 0.5f, 0.75f, 1);
    p.decorColor = Color(0, 0, 0, 1);
    p.decalTextureId = "Decal_02";
    p.wheelId = "Wheel_03";
    p.rimId = "Rim_030";
    p.tireId = "Tire_020";
    // The numbers double as search marks for the damaged cases below: 0.25 must first occur in
    // mainColor and 0.4 in suspension, so changing them means changing those replacements as well.
    p.suspension = 0.4f;
    ASSERT_TRUE(game::StoreLook(p));
    EXPECT_EQ(game::LoadStoredLook("car_3"), p);
    EXPECT_FALSE(game::LoadStoredLook("car_4").has_value());

    struct Case {
        const char* what;
        std::string text;
        const char* named;
    };
    const std::string good = game::LookToJson(p);
    // Each replacement keeps the text valid JSON and spoils one value, such as 0.25 becoming 2.50
    // in the first colour channel. The last row is a well-formed look for car_9 filed under
    // car_3's key; its empty name means that no particular message is expected.
    const Case cases[] = {
        {"not JSON", "{\"carId\": ", "not valid JSON"},
        {"colour out of range", std::string(good).replace(good.find("0.25"), 4, "2.50"), "mainColor[0]"},
        {"missing field", "{\"carId\":\"car_3\"}", "mainColor"},
        {"ride height out of range", std::string(good).replace(good.find("0.4"), 3, "7.0"), "suspension"},
        {"another car's look", std::string(good).replace(good.find("car_3"), 5, "car_9"), ""},
    };
    auto& store = engine::Settings::Current();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        store.SetString(game::CarLookKey("car_3"), c.text);
        std::string error;
        // Parses the same text directly because LoadStoredLook returns only a look or nothing,
        // while this call also hands out the error.
        auto parsed = game::LookFromJson(c.text, game::CarLookKey("car_3"), &error);
        if (*c.named) {
            EXPECT_FALSE(parsed.has_value());
            EXPECT_NE(error.find(c.named), std::string::npos) << error;
            EXPECT_NE(error.find("car_look.car_3"), std::string::npos) << error;
        }
        EXPECT_FALSE(game::LoadStoredLook("car_3").has_value());
        // Loading must neither delete nor overwrite what it cannot use, so the stored text has to
        // be the same afterwards, byte for byte.
        EXPECT_EQ(store.GetString(game::CarLookKey("car_3")), c.text) << "the damaged value is kept";
    }
}

TEST_F(CarLook, BrokenWheelCatalogueNamesTheFileAndPlace) {
    struct Case {
        const char* what;
        const char* text;
        const char* named;
    };
    // Each text breaks one rule and is otherwise complete, so the expected path can only come from
    // that rule. Positions count from zero: the second of two rims with the same id is reported as
    // rims[1].id.
    const Case cases[] = {
        {"unknown rim", R"({"rims":[{"id":"R","stock":true}],"tyres":[{"id":"T","width":1,"color":[0,0,0]}],
                            "wheels":[{"id":"W","rim":"X","tyre":"T"}]})",
         "wheels[0].rim"},
        {"repeated id", R"({"rims":[{"id":"R","stock":true},{"id":"R","stock":true}],
                            "tyres":[{"id":"T","width":1,"color":[0,0,0]}],"wheels":[{"id":"W","rim":"R","tyre":"T"}]})",
         "rims[1].id"},
        {"two spokes", R"({"rims":[{"id":"R","spokes":2,"share":0.6,"color":[1,1,1]}],
                           "tyres":[{"id":"T","width":1,"color":[0,0,0]}],"wheels":[{"id":"W","rim":"R","tyre":"T"}]})",
         "rims[0].spokes"},
        {"tyre too wide", R"({"rims":[{"id":"R","stock":true}],"tyres":[{"id":"T","width":9,"color":[0,0,0]}],
                              "wheels":[{"id":"W","rim":"R","tyre":"T"}]})",
         "tyres[0].width"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto r = game::ParseWheelCatalogue(c.text, "wheels/catalogue.json");
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error.find("wheels/catalogue.json: "), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.named), std::string::npos) << r.error;
    }
    game::CustomizeCatalogue& cat = game::CustomizeCatalogue::Get();
    testing_support::TempDir dir;
    // The new temporary folder holds no such file. A failed load must set the error and still
    // leave a usable catalogue with one wheel, so that the wheel screen has something to show.
    cat.LoadWheels((dir.path() / "missing.json").string());
    EXPECT_FALSE(cat.error.empty());
    EXPECT_EQ(cat.wheels.wheels.size(), 1u) << "only the stock wheel is offered";
}

}  // namespace
