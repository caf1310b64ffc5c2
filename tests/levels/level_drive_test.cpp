// The shipped levels as the player meets them: their pieces are made by the spline mesh generator (so its
// post-build hook runs on level geometry and the collider is the generated mesh), Track 1 is a stunt track the
// autopilot drives in about a minute (the jump clears its gap, the loop is driven upside down), and VizuRivoz 1
// is won by crashing through its hazards (level_wins_test.cpp shows that a run past them falls short).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include <fmt/format.h>

#include "content/levels/level_loader.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/rigidbody.h"
#include "vehicle/car_controller.h"
#include "engine/render/particle_system.h"
#include "engine/render/renderer.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/session/track_path.h"
#include "session/session_fixture.h"
#include "splines/mesh_generator.h"
#include "splines/mesh_generator_overrider.h"

namespace levels_test {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Counts the generator's post-build calls and marks the mesh, to show the hook runs on a level's pieces.
class CountingOverrider : public engine::MeshGeneratorOverrider {
    STL_COMPONENT(CountingOverrider)
public:
    void ModifyMesh(engine::MeshGenerator& generator) override {
        ++calls;
        seenVertices = generator.generatedMesh()->vertices.size();
    }
    int calls = 0;
    size_t seenVertices = 0;
};

class LevelDrive : public session_test::SessionFixture {
protected:
    // The pieces of the level instantiated in the game scene.
    std::vector<engine::GameObject*> Pieces() {
        std::vector<engine::GameObject*> out;
        engine::Transform* track = gm() ? gm()->tfTrack.get() : nullptr;
        if (!track || track->childCount() == 0) return out;
        engine::Transform* pieces = track->GetChild(0)->Find("Pieces");
        if (!pieces) return out;
        for (int i = 0; i < pieces->childCount(); ++i) out.push_back(pieces->GetChild(i)->gameObject());
        return out;
    }
};

TEST_F(LevelDrive, EveryPieceOfBothLevelsIsMadeByTheGeneratorAndCollidesAsGenerated) {
    for (game::GameMode mode : {game::GameMode::Track, game::GameMode::VizuRivoz}) {
        SCOPED_TRACE(game::ToString(mode));
        LoadLevel(mode, 0, false);
        ASSERT_NE(gm(), nullptr) << build().error;
        Frames(1);
        const auto pieces = Pieces();
        ASSERT_GE(pieces.size(), 2u);
        for (engine::GameObject* piece : pieces) {
            SCOPED_TRACE(piece->name());
            auto* gen = piece->GetComponent<engine::MeshGenerator>();
            ASSERT_NE(gen, nullptr);
            EXPECT_TRUE(gen->built()) << gen->lastError();
            EXPECT_GT(gen->generatedMesh()->GetTriangles(0).size(), 0u) << "a driving surface";
            auto* collider = piece->GetComponent<engine::MeshCollider>();
            ASSERT_NE(collider, nullptr);
            EXPECT_EQ(collider->sharedMesh, gen->generatedMesh()) << "the collider is the generated mesh";
            EXPECT_EQ(piece->GetComponent<engine::MeshFilter>()->sharedMesh, gen->generatedMesh());
        }

        // Nothing changes while the level is played, so nothing is rebuilt (a rebuild also rebuilds the collider).
        std::vector<uint64_t> versions;
        for (engine::GameObject* piece : pieces)
            versions.push_back(piece->GetComponent<engine::MeshGenerator>()->generatedMesh()->version());
        Frames(120);
        for (size_t i = 0; i < pieces.size(); ++i)
            EXPECT_EQ(pieces[i]->GetComponent<engine::MeshGenerator>()->generatedMesh()->version(), versions[i])
                << pieces[i]->name() << " was rebuilt";

        // The post-build hook runs on level geometry: an overrider on a piece is called by the next build.
        engine::GameObject* piece = pieces.front();
        auto* gen = piece->GetComponent<engine::MeshGenerator>();
        auto* counter = piece->AddComponent<CountingOverrider>();
        gen->overriders.emplace_back(counter);
        Frames(1);
        EXPECT_EQ(counter->calls, 1);
        EXPECT_EQ(counter->seenVertices, gen->generatedMesh()->vertices.size());
    }
}

TEST_F(LevelDrive, TheDrivingLineLiesOnTheGeneratedRoad) {
    LoadLevel(game::GameMode::Track, 0, false);
    ASSERT_NE(gm(), nullptr) << build().error;
    Frames(2);
    auto* path = engine::FindObjectOfType<game::TrackPath>();
    ASSERT_NE(path, nullptr);
    // From half a metre above every tenth point of the line, along the road's up, a ray back down meets a
    // track surface right there (upside down at the top of the loop, too).
    int checked = 0;
    for (size_t i = 0; i + 1 < path->points.size(); i += 10) {
        const engine::Vector3 p = path->WorldPoint(i), up = path->WorldUp(i);
        if (car() && (car()->transform()->position() - p).magnitude() < 6) continue;  // the car stands there
        engine::RaycastHit hit;
        ASSERT_TRUE(engine::Physics::Raycast(p + up * 0.5f, up * -1.0f, hit, 1.0f)) << "point " << i << " at (" << p.x
                                                                                  << ", " << p.y << ", " << p.z << ")";
        EXPECT_NEAR(hit.distance, 0.5f, 0.1f) << "point " << i;
        ++checked;
    }
    EXPECT_GT(checked, 60);
}

TEST_F(LevelDrive, TrackOneIsAStuntTrackDrivenInAboutAMinute) {
    LoadLevel(game::GameMode::Track, 0);
    ASSERT_NE(gm(), nullptr) << build().error;
    auto def = game::LoadLevelFile((fs::path(ContentDir()) / "levels" / "track_01.json").string());
    ASSERT_TRUE(def.ok()) << def.error;
    const game::PieceDef* loop = nullptr;
    const game::PieceDef* ramp = nullptr;
    for (const auto& p : def->pieces) {
        if (p.kind == game::PieceKind::Loop) loop = &p;
        if (p.kind == game::PieceKind::Ramp) ramp = &p;
    }
    ASSERT_TRUE(loop && ramp);
    // The loop's circle starts where its entry straight ends; its top is two radii up.
    const float loopFootX = loop->points.front().x + (loop->points[1].x - loop->points.front().x);
    const float roadY = loop->points.front().y;
    const engine::Vector3 lip = ramp->points.back();

    double landingAt = -1;
    float loopEntryKmh = -1, topKmh = -1, topY = -1e9f, upAtTop = 1, jumpFrom = -1, jumpTo = -1, maxAirY = -1e9f;
    int airborneInLoop = 0, loopFrames = 0, airFrames = 0;
    bool inLoop = false, jumping = false;
    const float loopExitX = loop->points.back().x;
    for (int frame = 0; frame < 60 * 120 && landingAt < 0; ++frame) {
        Frames(1);
        if (Happened("landing")) landingAt = engine::Time::time();
        engine::CarController* c = car();
        if (!c || ui()->IsLoseShowing()) break;
        const engine::Vector3 p = c->transform()->position();
        // The loop: from the foot of the circle until the car is back down on its exit side.
        if (!inLoop && loopEntryKmh < 0 && p.x >= loopFootX - 1 && std::abs(p.z) < 5 && p.y < roadY + 2) {
            inLoop = true;
            loopEntryKmh = c->speedKmh();
        }
        if (inLoop) {
            ++loopFrames;
            if (c->groundedWheelCount() == 0) ++airborneInLoop;
            if (p.y > topY) {
                topY = p.y;
                topKmh = c->speedKmh();
                upAtTop = c->transform()->up().y;
            }
            if (p.z < -loop->width * 0.5f - 1 && p.y < roadY + 2 && p.x > loopExitX - loop->radius) inLoop = false;
        }
        // The jump: airborne after the ramp's lip until the wheels are down again.
        if (!jumping && jumpFrom < 0 && p.x > lip.x - 2 && p.x < lip.x + 5 && c->groundedWheelCount() == 0) {
            jumping = true;
            jumpFrom = p.x;
        }
        if (jumping) {
            ++airFrames;
            maxAirY = std::max(maxAirY, p.y);
            if (c->groundedWheelCount() >= 2) {
                jumping = false;
                jumpTo = p.x;
            }
        }
    }
    std::printf("[ measured ] Track 1: landing at %.1f s; jump from x %.1f to %.1f (%.1f m, %.2f s, peak y %.1f); "
                "loop entry %.0f km/h, top %.0f km/h at y %.1f (up.y %.2f), airborne %d of %d frames in the loop\n",
                landingAt, jumpFrom, jumpTo, jumpTo - jumpFrom, airFrames / 60.0, maxAirY, loopEntryKmh, topKmh, topY,
                upAtTop, airborneInLoop, loopFrames);
    ASSERT_GE(landingAt, 0) << "the autopilot reaches the landing platform";
    EXPECT_GT(landingAt, 40.0);
    EXPECT_LT(landingAt, 90.0);
    EXPECT_GT(jumpTo - jumpFrom, 15.0f) << "the jump clears the gap after the ramp";
    EXPECT_GT(topY, roadY + 2 * loop->radius - 1.5f) << "went over the top of the loop";
    EXPECT_LT(upAtTop, -0.9f) << "upside down at the top";
    EXPECT_LE(airborneInLoop, 10) << "the wheels stay on the loop";
    EXPECT_EQ(Count("checkpoint"), 3);

    // After the landing the car brakes to a stop on the deck, on or before the target, and stays there while the
    // win screen comes up (it used to coast on past the target and off the far end).
    const game::BoxDef& deck = def->landing.platform;
    RunUntil([&] { return Happened("win"); }, 5.0);
    EXPECT_TRUE(Happened("win"));
    engine::CarController* c = car();
    ASSERT_NE(c, nullptr);
    const engine::Vector3 rest = c->position();
    EXPECT_LT(c->speedKmh(), 1.0f);
    EXPECT_LT(rest.x, deck.position.x + 1.0f) << "stopped by the target's middle";
    EXPECT_GT(rest.x, deck.position.x - deck.size.x * 0.5f);
    EXPECT_LT(std::abs(rest.z - deck.position.z), deck.size.z * 0.5f);
    EXPECT_GT(rest.y, deck.position.y) << "on the deck, not fallen off it";
}

TEST_F(LevelDrive, VizuRivozOneIsWonByCrashingThroughItsHazards) {
    profile().numTrackVizuRivozUnlocked = 1;
    LoadLevel(game::GameMode::VizuRivoz, 0);
    ASSERT_NE(gm(), nullptr) << build().error;
    std::string trace;
    double landingAt = -1;
    for (int s = 0; s < 150 && !Happened("win") && !ui()->IsLoseShowing(); ++s) {
        RunUntil([&] { return Happened("win") || ui()->IsLoseShowing(); }, 1.0);
        if (landingAt < 0 && Happened("landing")) landingAt = engine::Time::time();
        if (engine::CarController* c = car()) {
            const auto p = c->transform()->position();
            trace += fmt::format("t={:.0f} ({:.0f},{:.1f},{:.0f}) {:.0f}km/h score {} wheels {}/{}\n",
                                 engine::Time::time(), p.x, p.y, p.z, c->speedKmh(), ui()->scoreDamage,
                                 c->groundedWheelCount(), c->attachedWheelCount());
        }
    }
    std::printf("[ measured ] VizuRivoz 1: landing at %.1f s, score %d of %d, %d obstacles broken, pedestrians hit "
                "%d\n",
                landingAt, ui()->scoreDamage, ui()->scoreVizuRivozRequire, Count("break"), gm()->countBonus);
    EXPECT_TRUE(Happened("win")) << trace;
    EXPECT_GE(ui()->scoreDamage, ui()->scoreVizuRivozRequire);
    // Every bar across the road is smashed on the way down (the walkers stand beside the line).
    EXPECT_EQ(Count("break"), 8);
}

TEST(LevelPieces, ShapesAndSettingsOfPiecesAreCheckedWhenTheFileIsRead) {
    const std::string good = Read(testing_support::SourceDir() / "content" / "levels" / "track_01.json");
    ASSERT_TRUE(game::ParseLevel(good, "t.json").ok());
    const std::vector<session_test::LevelEdit> cases = {
        {"loop exit overlapping its entry", "\"offset\": 10,", "\"offset\": 3,",
         "t.json: pieces[6].offset: expected a number from 9"},
        {"ramp without its height", "\"height\": 3.5, ", "", "t.json: pieces[4].height: missing field"},
        {"ramp mixing points and shape", "\"leadIn\": 10,", "\"leadIn\": 10, \"points\": [[0, 0, 0], [1, 0, 0]],",
         "t.json: pieces[4]: unknown field, the 2nd of this object (expected one of kind, points, roll,"},
        {"closed tube too narrow an arc", "\"arc\": 180", "\"arc\": 10", "t.json: pieces[7].arc: expected a number from 30"},
        {"tube has no width", "\"radius\": 6, \"arc\": 180", "\"radius\": 6, \"width\": 8",
         "t.json: pieces[7]: unknown field, the 4th of this object (expected one of kind, points, roll, radius,"},
        {"platform has no walls", "\"thickness\": 1.5,", "\"thickness\": 1.5, \"wallHeight\": 1,",
         "t.json: pieces[0]: unknown field, the 5th of this object (expected one of kind, points, roll, width,"},
        {"points that make no spline", "[[-30, 20, 0], [0, 20, 0]]", "[[0, 20, 0], [0, 20, 0]]",
         "t.json: pieces[0].points: expected points that make a spline"},
        {"unknown look", "\"look\": \"ground\"", "\"look\": \"lava\"",
         "t.json: pieces[10].look: expected one of road, loop, tube, platform, ground"},
        {"unknown hazard kind", "\"kind\": \"block\"", "\"kind\": \"blok\"",
         "t.json: hazards[0].kind: expected one of obstacle, breakable, pedestrian, meteorite, pusher, block"},
    };
    session_test::ExpectEditsRefused(good, cases);

    // Shapes become points in the level: the big ramp rises to its lip, the loop's exit is `offset` to the right
    // of its entry (the car starts facing +X, so right is -Z) and runs on for its exit length.
    auto def = game::ParseLevel(good, "t.json");
    const game::PieceDef& ramp = def->pieces[4];
    EXPECT_NEAR(ramp.points.back().x, 240.0f, 1e-3f);
    EXPECT_NEAR(ramp.points.back().y, 23.5f, 1e-3f);
    const game::PieceDef& loop = def->pieces[6];
    EXPECT_NEAR(loop.points.front().x, 388.0f, 1e-3f);
    EXPECT_NEAR(loop.points.back().x, 430.0f, 1e-3f);  // a 30 m exit straight
    EXPECT_NEAR(loop.points.back().z, -10.0f, 1e-3f);
    float top = 0;
    for (const auto& p : loop.points) top = std::max(top, p.y);
    EXPECT_NEAR(top, 40.0f, 1e-3f);
}

}  // namespace
}  // namespace levels_test

namespace levels_test {
namespace {

// The ground (or the sea) under a level: the top of its ground piece, or the water's height.
float GroundHeight(const game::LevelDefinition& def) {
    if (def.scenery.water) return def.scenery.waterHeight;
    for (const game::PieceDef& p : def.pieces)
        if (p.look == "ground" && !p.points.empty()) return p.points.front().y;
    return 0;
}

// Every level's out-of-range zone lies under its whole course, a clear fall below its lowest road (so no car is
// lost while it can still drive on) and down to the ground or the sea (a car that gets there is lost, however it
// lies: the zone starts at most 1 m above the ground, lower than any car's body reaches).
TEST(LevelOutZones, LieUnderTheWholeCourseWellBelowTheRoadAndReachTheGround) {
    const fs::path dir = testing_support::SourceDir() / "content" / "levels";
    auto cat = game::LoadLevelCatalogue(dir.string());
    ASSERT_TRUE(cat.ok()) << cat.error;
    std::vector<std::string> files = cat->track;
    files.insert(files.end(), cat->vizuRivoz.begin(), cat->vizuRivoz.end());
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        auto def = game::LoadLevelFile((dir / file).string());
        ASSERT_TRUE(def.ok()) << def.error;
        ASSERT_FALSE(def->outZones.empty());
        float lowestRoad = def->landing.platform.position.y + def->landing.platform.size.y * 0.5f;
        for (const game::PieceDef& p : def->pieces)
            if (p.drive)
                for (const engine::Vector3& v : p.points) lowestRoad = std::min(lowestRoad, v.y);
        const float ground = GroundHeight(*def);
        for (const game::BoxDef& z : def->outZones) {
            const float top = z.position.y + z.size.y * 0.5f, bottom = z.position.y - z.size.y * 0.5f;
            EXPECT_LE(top, lowestRoad - 5.0f) << "a clear fall below the lowest road (" << lowestRoad << " m)";
            EXPECT_LE(bottom, ground + 1.0f) << "down to the ground at " << ground << " m";
            EXPECT_GE(top, ground + 2.0f) << "high enough that a car reaching the ground is inside it";
        }
        // One flat zone under the whole course (the generated levels and the hand-made ones alike).
        const game::BoxDef& z = def->outZones.front();
        ASSERT_EQ(z.yaw, 0);
        for (const game::PieceDef& p : def->pieces)
            for (const engine::Vector3& v : p.points) {
                EXPECT_LT(std::abs(v.x - z.position.x), z.size.x * 0.5f) << "x " << v.x;
                EXPECT_LT(std::abs(v.z - z.position.z), z.size.z * 0.5f) << "z " << v.z;
            }
    }
}

// In the game: a car put down beside the lowest stretch of a level (Track 20, a road 9 m up; Track 6, over the
// sea), clear of the rest of the track, falls, and the run is lost once it has fallen clear of the road, before it
// lies on the grass or sinks.
class OutZoneFall : public session_test::SessionFixture {
protected:
    void DropBesideTheLowestRoad(int index, const std::string& file) {
        auto def = game::LoadLevelFile(ContentDir() + "/levels/" + file);
        ASSERT_TRUE(def.ok()) << def.error;
        engine::Vector3 low{0, 1e9f, 0};
        std::vector<engine::Vector3> track;
        for (const game::PieceDef& p : def->pieces) {
            if (p.look == "ground") continue;
            track.insert(track.end(), p.points.begin(), p.points.end());
            if (p.drive)
                for (const engine::Vector3& v : p.points)
                    if (v.y < low.y) low = v;
        }
        // 30 m beside it, where nothing of the track is within 20 m.
        engine::Vector3 spot = low;
        bool found = false;
        for (const engine::Vector3 off : {engine::Vector3(0, 0, 30), engine::Vector3(0, 0, -30),
                                          engine::Vector3(30, 0, 0), engine::Vector3(-30, 0, 0)}) {
            spot = low + off + engine::Vector3(0, 1.0f, 0);
            found = std::all_of(track.begin(), track.end(), [&](const engine::Vector3& v) {
                return std::hypot(v.x - spot.x, v.z - spot.z) > 20.0f;
            });
            if (found) break;
        }
        ASSERT_TRUE(found) << "no clear spot beside the lowest road";

        LoadLevel(game::GameMode::Track, index);
        ASSERT_NE(gm(), nullptr) << build().error;
        ASSERT_TRUE(RunUntil([&] { return car() && car()->canControl(); }, 30.0));
        engine::Rigidbody* body = car()->GetComponent<engine::Rigidbody>();
        body->set_position(spot);
        body->set_velocity({0, 0, 0});
        body->set_angularVelocity({0, 0, 0});
        float lowestSeen = 1e9f;
        const bool lost = RunUntil([&] {
            lowestSeen = std::min(lowestSeen, body->worldCenterOfMass().y);
            return ui()->IsLoseShowing();
        }, 10.0);
        ASSERT_TRUE(lost) << "the car lies at y " << body->worldCenterOfMass().y;
        const float ground = GroundHeight(*def);
        EXPECT_LT(lowestSeen, low.y - 4.0f) << "lost only once it has fallen clear of the road at " << low.y;
        EXPECT_GT(lowestSeen, ground + 0.3f) << "lost before it lies on the ground";
        std::printf("[ measured ] %s: a car dropped beside the road at %.1f m is lost at %.1f m (ground %.1f m)\n",
                    def->name.c_str(), low.y, lowestSeen, ground);
    }
};

TEST_F(OutZoneFall, ACarThatFallsOffALowRoadIsLostAClearDistanceBelowIt) { DropBesideTheLowestRoad(19, "track_20.json"); }

TEST_F(OutZoneFall, ACarThatFallsOffOverTheSeaIsLostBeforeItSinks) { DropBesideTheLowestRoad(5, "track_06.json"); }

// In the game, on the level as built (a copy of its template): Track 6's buoys bob on the swell on their springs
// and its boat runs round its circle laying a wake behind it.
class SceneryInGame : public session_test::SessionFixture {};

TEST_F(SceneryInGame, FloatsBobAndCraftsLayTheirTrails) {
    LoadLevel(game::GameMode::Track, 5);
    ASSERT_NE(gm(), nullptr) << build().error;
    engine::Transform* track = gm()->tfTrack.get();
    ASSERT_TRUE(track && track->childCount() > 0);
    engine::Transform* level = track->GetChild(0);
    engine::Transform* springs = level->Find("Springs");
    engine::Transform* trails = level->Find("Trails");
    ASSERT_NE(springs, nullptr);
    ASSERT_NE(trails, nullptr);
    engine::Transform* buoy = springs->Find("Buoy0Float");
    engine::Transform* boat = trails->Find("Boat0");
    ASSERT_NE(buoy, nullptr);
    ASSERT_NE(boat, nullptr);
    auto* wake = boat->gameObject()->GetComponent<engine::ParticleSystem>();
    ASSERT_NE(wake, nullptr);
    float lo = 1e9f, hi = -1e9f, travelled = 0;
    engine::Vector3 last = boat->position();
    for (int i = 0; i < 60 * 8; ++i) {
        Frames(1);
        lo = std::min(lo, buoy->position().y), hi = std::max(hi, buoy->position().y);
        travelled += (boat->position() - last).magnitude();
        last = boat->position();
    }
    EXPECT_GT(hi - lo, 0.3f) << "the buoy rides the swell";
    EXPECT_NEAR(travelled, 8 * 11, 3) << "the boat runs at its speed";
    EXPECT_GT(wake->particleCount(), 40) << "and lays its wake";
}

}  // namespace
}  // namespace levels_test
