// Every shipped level is won by the autopilot, and every Track level also by the keyboard autopilot (only full
// steering, gas and brake keys, with a person's reaction delay), so a person at a keyboard can win it. Each run
// is its own test (its own ctest entry), so the levels run side by side.
//
// Lap time: from the moment the car can be driven (after the intro) to the landing platform's win contact.
#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "content/levels/level_loader.h"
#include "engine/core/transform.h"
#include "game/frontend/loading_manager.h"
#include "game/session/autopilot.h"
#include "game/session/track_data.h"
#include "session/session_fixture.h"
#include "support/test_engine.h"

namespace levels_test {
namespace {

namespace fs = std::filesystem;

fs::path LevelsDir() { return testing_support::SourceDir() / "content" / "levels"; }

struct LevelRun {
    game::GameMode mode;
    int index;  // in the mode's catalogue list
    game::AutopilotStyle style;
    std::string file;
};

void PrintTo(const LevelRun& run, std::ostream* os) { *os << run.file; }

// One run per level and style, from the shipped catalogue (a broken catalogue gives no runs, and the catalogue
// test below says why).
std::vector<LevelRun> Runs() {
    std::vector<LevelRun> runs;
    auto cat = game::LoadLevelCatalogue(LevelsDir().string());
    if (!cat.ok()) return runs;
    for (size_t i = 0; i < cat->track.size(); ++i)
        for (auto style : {game::AutopilotStyle::Smooth, game::AutopilotStyle::Keyboard})
            runs.push_back({game::GameMode::Track, static_cast<int>(i), style, cat->track[i]});
    for (size_t i = 0; i < cat->vizuRivoz.size(); ++i)
        runs.push_back({game::GameMode::VizuRivoz, static_cast<int>(i), game::AutopilotStyle::Smooth, cat->vizuRivoz[i]});
    return runs;
}

std::string RunName(const testing::TestParamInfo<LevelRun>& info) {
    return fmt::format("{}{:02d}_{}", game::ToString(info.param.mode), info.param.index + 1,
                       info.param.style == game::AutopilotStyle::Keyboard ? "Keyboard" : "Autopilot");
}

class LevelWin : public session_test::SessionFixture, public testing::WithParamInterface<LevelRun> {};

TEST_P(LevelWin, IsWon) {
    const LevelRun& run = GetParam();
    auto def = game::LoadLevelFile((LevelsDir() / run.file).string());
    ASSERT_TRUE(def.ok()) << def.error;
    // A player who got this far: the level and the ones before it are unlocked.
    if (run.mode == game::GameMode::Track) profile().numTrackUnlocked = run.index + 1;
    else profile().numTrackVizuRivozUnlocked = run.index + 1;
    LoadLevel(run.mode, run.index);
    ASSERT_NE(gm(), nullptr) << build().error;
    ASSERT_NE(build().autopilot, nullptr);
    build().autopilot->style = run.style;

    double driveFrom = -1, landingAt = -1;
    std::string trace;
    int frame = 0;
    const bool ended = RunUntil(
        [&] {
            engine::CarController* c = car();
            if (driveFrom < 0 && c && c->canControl()) driveFrom = engine::Time::time();
            if (landingAt < 0 && Happened("landing")) landingAt = engine::Time::time();
            if (c && ++frame % 120 == 0) {
                const auto p = c->transform()->position();
                trace += fmt::format("t={:.0f} ({:.0f},{:.1f},{:.0f}) {:.0f}km/h line {} wheels {}\n",
                                     engine::Time::time() - driveFrom, p.x, p.y, p.z, c->speedKmh(),
                                     build().autopilot->progress, c->groundedWheelCount());
            }
            return Happened("win") || ui()->IsLoseShowing();
        },
        400.0);
    const double lap = landingAt >= 0 && driveFrom >= 0 ? landingAt - driveFrom : -1;
    std::printf("[ measured ] %s %s: lap %.1f s, checkpoints %d of %zu, hits %d, score %d\n", def->name.c_str(),
                run.style == game::AutopilotStyle::Keyboard ? "keyboard" : "autopilot", lap, Count("checkpoint"),
                def->checkpoints.size(), Count("hit"), ui()->scoreDamage);
    ASSERT_TRUE(ended) << "neither a win nor a loss in 400 s\n" << trace;
    std::string last;
    for (size_t i = events.size() > 8 ? events.size() - 8 : 0; i < events.size(); ++i) last += events[i] + "; ";
    ASSERT_TRUE(Happened("win")) << "last events: " << last << "\n" << trace;
    EXPECT_EQ(Count("checkpoint"), static_cast<int>(def->checkpoints.size())) << "every checkpoint is passed";
    if (run.mode == game::GameMode::VizuRivoz) {
        EXPECT_GE(ui()->scoreDamage, def->scoreRequire);
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, LevelWin, testing::ValuesIn(Runs()), RunName);

// A retry from each checkpoint of a Track level makes it to the next checkpoint (or the landing, from the last
// one) with the keyboard autopilot: every checkpoint leaves a person the run-up the next stunt needs.
class CheckpointRetry : public session_test::SessionFixture, public testing::WithParamInterface<LevelRun> {};

std::vector<LevelRun> TrackKeyboardRuns() {
    std::vector<LevelRun> out;
    for (const LevelRun& r : Runs())
        if (r.mode == game::GameMode::Track && r.style == game::AutopilotStyle::Keyboard) out.push_back(r);
    return out;
}

TEST_P(CheckpointRetry, EveryCheckpointLeadsOnToTheNext) {
    const LevelRun& run = GetParam();
    auto def = game::LoadLevelFile((LevelsDir() / run.file).string());
    ASSERT_TRUE(def.ok()) << def.error;
    profile().numTrackUnlocked = run.index + 1;
    for (size_t k = 0; k < def->checkpoints.size(); ++k) {
        SCOPED_TRACE(fmt::format("retry from checkpoint {}", k + 1));
        game::LoadingManager* loading = game::LoadingManager::Instance();
        loading->checkpointIndex = static_cast<int>(k);
        loading->isIngame = true;
        events.clear();
        LoadLevel(game::GameMode::Track, run.index);
        ASSERT_NE(gm(), nullptr) << build().error;
        build().autopilot->style = run.style;
        const bool last = k + 1 == def->checkpoints.size();
        ASSERT_TRUE(RunUntil([&] { return Count("checkpoint") > 0 || Happened("landing") || ui()->IsLoseShowing(); },
                             200.0));
        std::string all;
        for (const auto& e : events) all += e + "; ";
        EXPECT_TRUE(last ? Happened("landing") : Count("checkpoint") > 0) << all;
        EXPECT_FALSE(ui()->IsLoseShowing()) << all;
        const engine::Vector3 cp = def->checkpoints[k].position;
        EXPECT_NE(all.find(fmt::format("spawn Sedan at ({:.1f}, {:.1f}, {:.1f})", cp.x, cp.y, cp.z)),
                  std::string::npos)
            << "put back at the checkpoint: " << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, CheckpointRetry, testing::ValuesIn(TrackKeyboardRuns()), RunName);

// A VizuRivoz level without its hazards: the same descent, driven past nothing, falls short of the requirement
// (what the descent scores on its own, its hard landings included, is not enough).
class VizuRivozClean : public session_test::SessionFixture, public testing::WithParamInterface<LevelRun> {};

std::vector<LevelRun> VizuRivozRuns() {
    std::vector<LevelRun> out;
    for (const LevelRun& r : Runs())
        if (r.mode == game::GameMode::VizuRivoz) out.push_back(r);
    return out;
}

TEST_P(VizuRivozClean, FallsShortWithoutItsHazards) {
    const LevelRun& run = GetParam();
    testing_support::TempDir tmp;
    const fs::path src = testing_support::SourceDir() / "content";
    fs::copy(src / "levels", tmp.path() / "levels");
    fs::copy(src / "cars", tmp.path() / "cars");
    const fs::path file = tmp.path() / "levels" / run.file;
    std::ifstream in(file);
    auto doc = nlohmann::ordered_json::parse(in);
    in.close();
    const int require = doc["scoreRequire"].get<int>();
    doc["hazards"] = nlohmann::ordered_json::array();
    std::ofstream(file) << doc.dump(2);

    profile().numTrackVizuRivozUnlocked = run.index + 1;
    LoadLevel(game::GameMode::VizuRivoz, run.index, true, tmp.str());
    ASSERT_NE(gm(), nullptr) << build().error;
    ASSERT_TRUE(RunUntil([&] { return Happened("landing") || ui()->IsLoseShowing(); }, 300.0));
    ASSERT_TRUE(Happened("landing")) << "the empty descent is driven to the platform";
    ASSERT_TRUE(RunUntil([&] { return ui()->IsLoseShowing() || Happened("win"); }, 6.0));
    std::printf("[ measured ] %s without hazards: score %d of %d\n", doc["name"].get<std::string>().c_str(),
                ui()->scoreDamage, require);
    EXPECT_LT(ui()->scoreDamage, require);
    EXPECT_FALSE(Happened("win"));
    EXPECT_EQ(profile().numTrackVizuRivozUnlocked, run.index + 1);
}

INSTANTIATE_TEST_SUITE_P(Levels, VizuRivozClean, testing::ValuesIn(VizuRivozRuns()), RunName);

// The catalogue lists each level file once, in level order, and every level is its own course with the
// rewards of its place in the list and medal times.
TEST(LevelCatalogue, EveryLevelIsItsOwnCourseWithItsRewards) {
    auto cat = game::LoadLevelCatalogue(LevelsDir().string());
    ASSERT_TRUE(cat.ok()) << cat.error;
    EXPECT_EQ(cat->track.size(), 20u);
    EXPECT_EQ(cat->vizuRivoz.size(), 4u);
    std::set<std::string> files, layouts;
    int lastScore = 0;
    for (game::GameMode mode : {game::GameMode::Track, game::GameMode::VizuRivoz}) {
        const auto& list = mode == game::GameMode::Track ? cat->track : cat->vizuRivoz;
        for (size_t i = 0; i < list.size(); ++i) {
            SCOPED_TRACE(list[i]);
            EXPECT_TRUE(files.insert(list[i]).second) << "listed twice";
            auto def = game::LoadLevelFile((LevelsDir() / list[i]).string());
            ASSERT_TRUE(def.ok()) << def.error;
            EXPECT_EQ(def->mode, mode);
            EXPECT_EQ(def->name, fmt::format("{} {}", game::ToString(mode), i + 1));
            // Its own layout: no two levels share their pieces.
            std::string layout;
            for (const auto& p : def->pieces)
                for (const auto& q : p.points) layout += fmt::format("{:.1f},{:.1f},{:.1f};", q.x, q.y, q.z);
            EXPECT_TRUE(layouts.insert(layout).second) << "the same track as another level";
            const int level = static_cast<int>(i) + 1;
            EXPECT_EQ(def->rewards.cash, game::TrackCommonData::GetRewardCashForLevel(level));
            EXPECT_EQ(def->rewards.diamond, mode == game::GameMode::Track ? 5 * level : 5 * level + 25);
            EXPECT_GT(def->rewards.timeGold, 0);
            EXPECT_GT(def->rewards.timeSilver, def->rewards.timeGold);
            if (mode == game::GameMode::VizuRivoz) {
                EXPECT_GT(def->scoreRequire, lastScore) << "each VizuRivoz level asks for more destruction";
                lastScore = def->scoreRequire;
            }
        }
    }
}

// The reward and medal-time fields are read as strictly as the rest of the file, and a level without them gets
// the defaults (no medal times).
TEST(LevelRewardFields, AreCheckedWhenTheFileIsRead) {
    std::ifstream in(LevelsDir() / "track_02.json");
    const std::string good{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto def = game::ParseLevel(good, "t.json");
    ASSERT_TRUE(def.ok()) << def.error;
    EXPECT_EQ(def->rewards.cash, 360);
    EXPECT_EQ(def->rewards.diamond, 10);
    const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(good);
    struct Case {
        const char* what;
        const char* key;
        nlohmann::ordered_json value;
        const char* expect;
    };
    const Case cases[] = {
        {"negative cash", "rewardCash", -5, "t.json: rewardCash: expected a whole number from 0"},
        {"fractional diamonds", "rewardDiamond", 2.5, "t.json: rewardDiamond: expected a whole number"},
        {"medal time as text", "timeGold", "fast", "t.json: timeGold: expected a number"},
        {"medal time over an hour", "timeGold", 4000, "t.json: timeGold: expected a number from 0"},
        {"silver faster than gold", "timeSilver", doc["timeGold"].get<double>() - 1,
         "t.json: timeSilver: expected at least timeGold"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nlohmann::ordered_json edited = doc;
        edited[c.key] = c.value;
        auto r = game::ParseLevel(edited.dump(), "t.json");
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.expect), std::string::npos) << r.error;
    }

    nlohmann::ordered_json bareDoc = doc;
    for (const char* key : {"rewardCash", "rewardDiamond", "timeGold", "timeSilver"}) bareDoc.erase(key);
    auto bare = game::ParseLevel(bareDoc.dump(), "t.json");
    ASSERT_TRUE(bare.ok()) << bare.error;
    EXPECT_EQ(bare->rewards.cash, 200);
    EXPECT_EQ(bare->rewards.diamond, 0);
    EXPECT_EQ(bare->rewards.timeGold, 0);
    EXPECT_EQ(bare->rewards.timeSilver, 0);
}

}  // namespace
}  // namespace levels_test
