// Level files cannot make the build run away: positions, sizes, counts and slices per piece are bounded when
// the file is read, with an error naming the place.
#include <gtest/gtest.h>

#include <string>

#include "content/levels/level_loader.h"
#include "engine/platform/platform.h"
#include "session/session_fixture.h"

namespace {

std::string TrackOne() {
    auto text = engine::Io().ReadContent("levels/track_01.json");
    EXPECT_TRUE(text.ok()) << text.error;
    return text.ok() ? *text : std::string();
}

TEST(LevelBounds, FarPointsHugeSizesAndEndlessPiecesAreRefusedWhenTheFileIsRead) {
    const std::string good = TrackOne();
    ASSERT_TRUE(game::ParseLevel(good, "t.json").ok());
    std::string hazards = "\"hazards\": [";
    for (int i = 0; i < 2001; ++i)
        hazards += "{\"kind\": \"block\", \"position\": [0, 0, 0], \"size\": [1, 1, 1]},";
    const std::vector<session_test::LevelEdit> cases = {
        // One road point at x = 9e8 once made the mesh grow past 2 GB: now a clear error, and at once.
        {"a road point 900000 km out", "[140, 20, 0]", "[9e8, 20, 0]",
         "t.json: pieces[3].points[1][0]: expected a number from -10000 to 10000 (found 900000000)"},
        {"a spawn point out of the world", "\"spawn\": [5, 20.6, 0]", "\"spawn\": [5, -1e7, 0]",
         "t.json: spawn[1]: expected a number from -10000 to 10000"},
        {"a checkpoint the size of a continent", "\"size\": [3, 4, 10]", "\"size\": [3, 4, 5e6]",
         "t.json: checkpoints[0].size[2]: expected a number above 0 and at most 20000"},
        {"too many hazards", "\"hazards\": [", hazards,
         "t.json: hazards: expected an array of 0 to 2000 entries"},
        // Within the bounds, but 10 km of road in slices of 0.25 m would still be 40000 slices.
        {"slices too fine for a long road", "[[0, 20, 0], [30, 20, 0], [55, 20, 0]], \"width\": 10,",
         "[[0, 20, 0], [5000, 20, 0], [9999, 20, 0]], \"segmentLength\": 0.25, \"width\": 10,",
         "t.json: pieces[1].segmentLength: expected at most 20000 slices per piece"},
    };
    session_test::ExpectEditsRefused(good, cases);
}

}  // namespace

namespace {

// The scenery fields and the embankment are read as strictly as the rest, and an embankment that would not
// reach below its road is refused with the level and the piece named.
TEST(LevelScenery, IsReadAndBadValuesAreRefused) {
    const std::string good = TrackOne();
    std::string with = good;
    with.replace(with.find("\"spawn\""), 0,
                 "\"water\": {\"height\": 0.5}, \"turbines\": [{\"position\": [0, 0, 80], \"speed\": 25}], "
                 "\"springs\": [{\"kind\": \"buoy\", \"position\": [20, 0.5, 40]}, "
                 "{\"kind\": \"balloon\", \"position\": [60, 45, -80], \"swell\": 1.5, \"period\": 9}], "
                 "\"trails\": [{\"kind\": \"boat\", \"centre\": [300, 0.5, 85], \"radius\": 45}, "
                 "{\"kind\": \"plane\", \"centre\": [0, 60, 0], \"radius\": 220, \"speed\": -38, \"start\": 90}], ");
    const std::string road = "\"width\": 10, \"wallHeight\": 1, \"speedKmh\": 100 },";
    with.replace(with.find(road), road.size(), "\"width\": 10, \"wallHeight\": 1, \"speedKmh\": 100, \"embankment\": 0 },");
    auto def = game::ParseLevel(with, "t.json");
    ASSERT_TRUE(def.ok()) << def.error;
    EXPECT_TRUE(def->scenery.water);
    EXPECT_FLOAT_EQ(def->scenery.waterHeight, 0.5f);
    ASSERT_EQ(def->scenery.turbines.size(), 1u);
    EXPECT_FLOAT_EQ(def->scenery.turbines[0].speed, 25);
    EXPECT_FLOAT_EQ(def->scenery.turbines[0].height, 40);  // the default
    EXPECT_TRUE(def->pieces[1].embankment);
    ASSERT_EQ(def->scenery.springs.size(), 2u);
    EXPECT_EQ(def->scenery.springs[0].kind, game::SpringDef::Kind::Buoy);
    EXPECT_FLOAT_EQ(def->scenery.springs[0].swell, 0.5f);  // the defaults
    EXPECT_FLOAT_EQ(def->scenery.springs[0].period, 4);
    EXPECT_EQ(def->scenery.springs[1].kind, game::SpringDef::Kind::Balloon);
    EXPECT_FLOAT_EQ(def->scenery.springs[1].period, 9);
    ASSERT_EQ(def->scenery.trails.size(), 2u);
    EXPECT_EQ(def->scenery.trails[0].kind, game::TrailDef::Kind::Boat);
    EXPECT_FLOAT_EQ(def->scenery.trails[0].speed, 12);  // a boat's default
    EXPECT_EQ(def->scenery.trails[1].kind, game::TrailDef::Kind::Plane);
    EXPECT_FLOAT_EQ(def->scenery.trails[1].speed, -38);
    EXPECT_FLOAT_EQ(def->scenery.trails[1].start, 90);

    const std::vector<session_test::LevelEdit> cases = {
        {"an embankment above its road", "\"embankment\": 0", "\"embankment\": 19.8",
         "t.json: pieces[1].embankment: expected a foot at least 0.5 m below the road's underside"},
        {"an embankment on a platform", "\"thickness\": 1.5, \"drive\": false", "\"thickness\": 1.5, \"drive\": false, \"embankment\": 0",
         "t.json: pieces[0]: unknown field"},
        {"water without a height", "{\"height\": 0.5}", "{}", "t.json: water.height"},
        {"a turbine with a key it does not take", "\"speed\": 25", "\"speed\": 25, \"blades\": 4",
         "t.json: turbines[0]: unknown field"},
        {"a turbine spinning too fast", "\"speed\": 25", "\"speed\": 5000", "t.json: turbines[0].speed"},
        {"a spring of no known kind", "\"kind\": \"buoy\"", "\"kind\": \"kite\"",
         "t.json: springs[0].kind: expected one of buoy, balloon"},
        {"a swell too high", "\"swell\": 1.5", "\"swell\": 50", "t.json: springs[1].swell"},
        {"a trail without its circle", "\"radius\": 45", "\"radius\": 0", "t.json: trails[0].radius"},
        {"a trail of no known kind", "\"kind\": \"plane\"", "\"kind\": \"rocket\"",
         "t.json: trails[1].kind: expected one of boat, plane"},
        {"a trail with a key it does not take", "\"start\": 90", "\"start\": 90, \"smoke\": true",
         "t.json: trails[1]: unknown field"},
    };
    session_test::ExpectEditsRefused(with, cases);
}

}  // namespace
