// Car templates from content/cars: the shipped catalogue loads, and broken files are refused with a message
// that names the file, the field and what was expected.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <set>

#include "game/profile/user_data.h"
#include "support/test_engine.h"
#include "vehicle/car_template.h"

namespace {

using engine::CarTemplate;
using nlohmann::json;

std::string CarsFolder() { return (testing_support::SourceDir() / "content" / "cars").string(); }

json SedanJson() {
    std::ifstream in(CarsFolder() + "/sedan.json");
    return json::parse(in);
}

// Cars the rest of the game names: the daily reward gives "Vantrex" and "Vidide" by garage index, the car
// offer's default is "car_10", new profiles own "Sedan", and old profiles' car ids migrate to car_1 .. car_14.
TEST(CarTemplate, ShippedCatalogueHoldsEveryCarTheGameNamesInGarageOrder) {
    auto cars = engine::LoadCarCatalogue(CarsFolder());
    ASSERT_TRUE(cars.ok()) << cars.error;
    ASSERT_GE(cars->size(), 17u);
    auto indexOf = [&](const std::string& name) {
        for (size_t i = 0; i < cars->size(); ++i)
            if ((*cars)[i].name == name) return static_cast<int>(i);
        return -1;
    };
    EXPECT_EQ(indexOf("Sedan"), 0);
    EXPECT_EQ(indexOf("Vantrex"), 9);
    EXPECT_EQ(indexOf("Vidide"), 12);
    EXPECT_GE(indexOf("car_10"), 0);
    for (const std::string& id : game::CarData::defaultCarIds) EXPECT_GE(indexOf(id), 0) << id;
    game::CarData migrated;
    migrated.AfterLoad();  // fills the old-id table
    ASSERT_EQ(game::CarData::backupCarIds.size(), 14u);
    for (const auto& [oldId, newId] : game::CarData::backupCarIds)
        EXPECT_GE(indexOf(newId), 0) << oldId << " -> " << newId;

    // The cars really handle differently: mass, grip, drive and suspension are not copies of one another.
    for (size_t i = 0; i < cars->size(); ++i) {
        for (size_t j = i + 1; j < cars->size(); ++j) {
            const CarTemplate& a = (*cars)[i];
            const CarTemplate& b = (*cars)[j];
            EXPECT_NE(a.name, b.name);
            EXPECT_NE(a.mass, b.mass);
            EXPECT_NE(a.tyres.lateralFriction, b.tyres.lateralFriction);
            EXPECT_NE(a.suspension.spring, b.suspension.spring);
        }
    }
    const CarTemplate& sedan = (*cars)[0];
    EXPECT_EQ(sedan.body.tag, "Player");
    EXPECT_EQ(sedan.cabin.tag, "Vehicle");
    EXPECT_EQ(sedan.transmission.gears.size(), 5u);
    EXPECT_GT(sedan.engine.torqueCurve.Evaluate(4200), sedan.engine.torqueCurve.Evaluate(900));
}

// What the garage shows and sells: the first car is owned from the start; every other car is sold exactly one
// way (cash, ads or diamonds), and the daily reward's cars can also be bought. The stat bars tell the truth about
// the car: a faster top speed never shows a shorter speed bar, and stronger brakes (per tonne) never a shorter
// brake bar (the power bar is checked against measured acceleration in car_drive_test).
TEST(CarTemplate, GaragePricesAndStatsFollowTheCars) {
    auto cars = engine::LoadCarCatalogue(CarsFolder());
    ASSERT_TRUE(cars.ok()) << cars.error;
    EXPECT_TRUE((*cars)[0].garage.free());
    std::set<std::string> styles;
    for (size_t i = 1; i < cars->size(); ++i) {
        const engine::CarGarageInfo& g = (*cars)[i].garage;
        const int ways = (g.priceCash > 0) + (g.priceAds > 0) + (g.priceDiamond > 0);
        EXPECT_EQ(ways, 1) << (*cars)[i].name;
    }
    for (const CarTemplate& a : *cars) {
        styles.insert(engine::BodyStyleName(a.look.style));
        for (const CarTemplate& b : *cars) {
            if (a.topSpeedKmh > b.topSpeedKmh) {
                EXPECT_GE(a.garage.speed, b.garage.speed) << a.name << " vs " << b.name;
            }
            if (a.brakes.brakeTorque / a.mass > b.brakes.brakeTorque / b.mass * 1.05f) {
                EXPECT_GE(a.garage.brake, b.garage.brake) << a.name << " vs " << b.name;
            }
        }
    }
    EXPECT_GE(styles.size(), 15u) << "body styles in the catalogue";
}

struct BrokenCase {
    const char* what;
    std::function<void(json&)> edit;
    const char* field;     // must appear in the message
    const char* expected;  // must appear in the message
};

TEST(CarTemplate, BrokenFilesAreRefusedNamingFileAndField) {
    const std::vector<BrokenCase> cases = {
        {"missing mass", [](json& j) { j.erase("mass"); }, "mass: ", "missing"},
        {"mass as text", [](json& j) { j["mass"] = "heavy"; }, "mass: ", "a number"},
        {"negative spring", [](json& j) { j["suspension"]["spring"] = -5; }, "suspension.spring: ", "a number"},
        {"missing wheel", [](json& j) { j["wheels"].erase("rearLeft"); }, "wheels.rearLeft: ", "missing field"},
        {"short vector", [](json& j) { j["wheels"]["frontLeft"]["position"] = {1, 2}; },
         "wheels.frontLeft.position: ", "3 numbers"},
        {"unknown key", [](json& j) { j["brakes"]["brakeTorqe"] = 100; }, "brakes: unknown field",
         "did you mean \"brakeTorque\"?"},
        {"bad drive", [](json& j) { j["transmission"]["drive"] = "both"; }, "transmission.drive: ",
         "one of front, rear, all"},
        {"bad mode", [](json& j) { j["damage"]["mode"] = 3; }, "damage.mode: ", "one of accurate, fast"},
        {"curve out of order", [](json& j) { j["engine"]["torqueCurve"][2]["time"] = 100; },
         "engine.torqueCurve[2].time: ", "greater than"},
        {"gears not falling", [](json& j) { j["transmission"]["gears"][2] = 2.5; }, "transmission.gears[2]: ",
         "below the previous"},
        {"travel longer than spring", [](json& j) { j["suspension"]["travel"] = 0.5; }, "suspension.travel: ",
         "restLength"},
        {"body scrapes the ground", [](json& j) { j["body"]["center"][1] = 0.3; }, "body.center: ", "clears"},
        {"resolution not whole", [](json& j) { j["damage"]["resolution"] = 12.5; }, "damage.resolution: ",
         "whole number"},
        {"layer list of numbers", [](json& j) { j["damage"]["layers"] = {1}; }, "damage.layers[0]: ", "layer name"},
        {"missing look", [](json& j) { j.erase("look"); }, "look: ", "missing"},
        {"unknown style", [](json& j) { j["look"]["style"] = "limo"; }, "look.style: ", "hatchback"},
        {"paint out of range", [](json& j) { j["look"]["paint"] = {1.2, 0, 0}; }, "look.paint", "from 0 to 1"},
        {"two spokes", [](json& j) { j["look"]["rimSpokes"] = 2; }, "look.rimSpokes: ", "3 to 12"},
        {"drop too deep", [](json& j) { j["look"]["bonnetDrop"] = 0.6; }, "look.bonnetDrop: ", "0.45"},
        {"unknown part", [](json& j) { j["look"]["parts"] = {"wing", "jetpack"}; }, "look.parts[1]: ", "rollCage"},
        {"misspelt look key", [](json& j) { j["look"]["colour"] = {1, 0, 0}; }, "look: unknown field", "paint"},
        {"missing garage", [](json& j) { j.erase("garage"); }, "garage: ", "missing"},
        {"negative price", [](json& j) { j["garage"]["priceCash"] = -5; }, "garage.priceCash: ", "whole number"},
        {"stat above 100", [](json& j) { j["garage"]["drift"] = 101; }, "garage.drift: ", "0 to 100"},
    };
    for (const BrokenCase& c : cases) {
        json j = SedanJson();
        c.edit(j);
        auto r = engine::ParseCarTemplate(j.dump(), "cars/broken.json");
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_NE(r.error.find("cars/broken.json"), std::string::npos) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.field), std::string::npos) << c.what << ": " << r.error;
        EXPECT_NE(r.error.find(c.expected), std::string::npos) << c.what << ": " << r.error;
    }
}

TEST(CarTemplate, NotJsonAndMissingFilesAreRefused) {
    auto r = engine::ParseCarTemplate("{ \"name\": ", "cars/cut.json");
    ASSERT_FALSE(r.ok());
    EXPECT_NE(r.error.find("cars/cut.json"), std::string::npos);
    auto m = engine::LoadCarTemplate("/nonexistent/none.json");
    ASSERT_FALSE(m.ok());
    EXPECT_NE(m.error.find("none.json"), std::string::npos);
}

TEST(CarTemplate, CatalogueStaysInsideItsFolderAndWantsUniqueNames) {
    testing_support::TempDir dir;
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir.path() / name) << text;
    };
    write("a.json", SedanJson().dump());
    write("catalogue.json", R"({"cars": ["a.json", "../a.json"]})");
    auto escaped = engine::LoadCarCatalogue(dir.str());
    ASSERT_FALSE(escaped.ok());
    EXPECT_NE(escaped.error.find("cars[1]"), std::string::npos) << escaped.error;

    write("catalogue.json", R"({"cars": ["a.json", "a.json"]})");
    auto duplicate = engine::LoadCarCatalogue(dir.str());
    ASSERT_FALSE(duplicate.ok());
    EXPECT_NE(duplicate.error.find("Sedan"), std::string::npos) << duplicate.error;

    json broken = SedanJson();
    broken["tyres"].erase("lateralFriction");
    write("b.json", broken.dump());
    write("catalogue.json", R"({"cars": ["a.json", "b.json"]})");
    auto bad = engine::LoadCarCatalogue(dir.str());
    ASSERT_FALSE(bad.ok());
    EXPECT_NE(bad.error.find("b.json"), std::string::npos) << bad.error;
    EXPECT_NE(bad.error.find("tyres.lateralFriction: missing field"), std::string::npos) << bad.error;
}

}  // namespace
