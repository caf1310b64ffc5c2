// Medals, best times in the settings store, and the stored form of ghosts and replays.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "game/records/byte_codec.h"
#include "game/records/ghost.h"
#include "game/records/level_records.h"
#include "game/records/replay.h"
#include "game/records/run_time.h"
#include "support/test_engine.h"

namespace records_test {
namespace {

using game::Medal;

// Gold at or under timeGold, silver at or under timeSilver, bronze for any other finish, compared in whole
// milliseconds; a level without medal times gives bronze.
TEST(Medals, BoundariesAreAtOrUnderTheDesignerTimes) {
    struct Case {
        double seconds;
        float gold, silver;
        Medal expect;
    } cases[] = {
        {49.0, 49, 62, Medal::Gold},      {48.999, 49, 62, Medal::Gold},  {49.001, 49, 62, Medal::Silver},
        {62.0, 49, 62, Medal::Silver},    {62.001, 49, 62, Medal::Bronze}, {600, 49, 62, Medal::Bronze},
        {49.1, 49.1f, 62, Medal::Gold},   // 49.1 is no float: compared as shown, to the millisecond
        {game::StepsToSeconds(2940), 49, 62, Medal::Gold},   // exactly 49 s of steps
        {game::StepsToSeconds(2941), 49, 62, Medal::Silver},  // one step over
        {10, 0, 0, Medal::Bronze},        // no medal times
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seconds << " s against " << c.gold << " / " << c.silver);
        EXPECT_EQ(game::MedalFor(c.seconds, c.gold, c.silver), c.expect);
    }
}

TEST(RunTimeText, MinutesSecondsAndACutFraction) {
    EXPECT_EQ(game::FormatRunTime(44.317), "0:44.317");
    EXPECT_EQ(game::FormatRunTime(62.5), "1:02.500");
    EXPECT_EQ(game::FormatRunTime(59.999, 2), "0:59.99");  // a clock never rounds up to the next second
    EXPECT_EQ(game::FormatRunTime(0, 2), "0:00.00");
}

// Best times live in the SQLite store under their own keys: a faster run replaces the best (and its ghost), a
// slower one changes nothing, and the record is there after the store is closed and opened again.
TEST(LevelRecords, BestTimeSurvivesARestartAndIsNotReplacedByASlowerRun) {
    testing_support::TempDir dir;
    engine::Engine eng;
    const game::LevelId level{game::GameMode::Track, 2};
    game::GhostTrack fastGhost;
    fastGhost.samples.push_back({{1, 2, 3}, engine::Quaternion::identity(), 5});
    game::GhostTrack slowGhost;
    slowGhost.samples.push_back({{9, 9, 9}, engine::Quaternion::identity(), 0});
    {
        auto open = engine::SqliteSettingsStore::Open(dir.path());
        ASSERT_TRUE(open.store) << open.error;
        engine::Settings::Install(std::move(open.store));
        const auto first = game::RecordFinish(level, 3000, 49, 62, &fastGhost);  // 50 s: silver
        EXPECT_TRUE(first.newBest);
        EXPECT_EQ(first.medal, Medal::Silver);
        ASSERT_TRUE(engine::Settings::Current().Save());
        engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
    }
    auto open = engine::SqliteSettingsStore::Open(dir.path());
    ASSERT_TRUE(open.store) << open.error;
    engine::Settings::Install(std::move(open.store));
    EXPECT_FALSE(engine::Settings::Current().HasKey("user_data")) << "the profile document is not touched";
    auto rec = game::LoadLevelRecord(level);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->bestSteps, 3000);
    EXPECT_EQ(rec->medal, Medal::Silver);

    const auto slower = game::RecordFinish(level, 3800, 49, 62, &slowGhost);
    EXPECT_FALSE(slower.newBest);
    EXPECT_EQ(slower.medal, Medal::Bronze);
    EXPECT_EQ(slower.best.bestSteps, 3000);
    EXPECT_EQ(game::LoadLevelRecord(level)->bestSteps, 3000);
    EXPECT_EQ(game::LoadGhost(level)->samples[0].position.x, 1.0f) << "the ghost of the best run stays";
    EXPECT_EQ(game::LevelRecordText(game::GameMode::Track, 2), "SILVER 0:50.000");

    const auto faster = game::RecordFinish(level, 2900, 49, 62, &slowGhost);
    EXPECT_TRUE(faster.newBest);
    EXPECT_EQ(game::LoadLevelRecord(level)->medal, Medal::Gold);
    EXPECT_EQ(game::LoadGhost(level)->samples[0].position.x, 9.0f);
    EXPECT_FALSE(game::LoadLevelRecord({game::GameMode::Track, 3})) << "other levels have none";
    engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
}

// A damaged record is reported and read as none (so the next finish writes a good one); nothing else is lost.
TEST(LevelRecords, ADamagedRecordIsNamedAndReadAsNone) {
    engine::Engine eng;
    engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
    const game::LevelId level{game::GameMode::VizuRivoz, 0};
    for (const char* bad : {"not json", R"({"version":1,"bestSteps":-4,"medal":"gold"})",
                            R"({"version":1,"bestSteps":100,"medal":"platinum"})"}) {
        SCOPED_TRACE(bad);
        engine::Settings::Current().SetString(game::RecordKey(level), bad);
        engine::LogCapture log;
        EXPECT_FALSE(game::LoadLevelRecord(level));
        EXPECT_TRUE(log.Contains("settings record_VizuRivoz_01"));
    }
    EXPECT_TRUE(game::RecordFinish(level, 100, 0, 0, nullptr).newBest);
    EXPECT_EQ(game::LoadLevelRecord(level)->bestSteps, 100);
}

game::GhostTrack SomeGhost() {
    game::GhostTrack g;
    for (int i = 0; i < 200; ++i) {
        const float t = static_cast<float>(i) * 0.1f;
        g.samples.push_back({{800.0f * std::sin(t * 0.05f) + 0.0037f * static_cast<float>(i), 20.0f + std::sin(t),
                              -3.3333f * t},
                             engine::Quaternion::Euler(10 * std::sin(t), 90 + 30 * t, 5 * std::cos(t)),
                             30.0f * std::sin(t * 3)});
    }
    return g;
}

// Stored and read back, a ghost keeps every sample within 1 cm (and the rotation and wheel turn closely), in far
// fewer bytes than the floats; and between samples it blends.
TEST(GhostFormat, KeepsEverySampleWithinACentimetre) {
    const game::GhostTrack g = SomeGhost();
    const std::string bytes = game::EncodeGhost(g);
    EXPECT_LT(bytes.size(), g.samples.size() * 8 * 4 / 2) << "compressed";
    auto back = game::DecodeGhost(bytes, "ghost");
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back->samples.size(), g.samples.size());
    for (size_t i = 0; i < g.samples.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT((back->samples[i].position - g.samples[i].position).magnitude(), 0.01f);
        EXPECT_LT(engine::Quaternion::Angle(back->samples[i].rotation, g.samples[i].rotation), 0.2f);
        EXPECT_NEAR(back->samples[i].wheelTurn, g.samples[i].wheelTurn, 0.01f);
        EXPECT_LT((back->PoseAt(0.1 * static_cast<double>(i)).position - g.samples[i].position).magnitude(), 0.01f);
    }
    const engine::Vector3 mid = back->PoseAt(0.05).position;
    EXPECT_LT((mid - (g.samples[0].position + g.samples[1].position) * 0.5f).magnitude(), 0.01f);
    EXPECT_EQ(back->PoseAt(1e6).position, back->samples.back().position);
}

// A ghost stored by the first build that stored ghosts (format 1, three samples) still plays.
TEST(GhostFormat, AFirstFormatRecordingStillPlays) {
    game::GhostTrack g;
    g.samples = {{{5, 20.6f, 0}, engine::Quaternion::Euler(0, 90, 0), 0},
                 {{6.25f, 20.6f, 0}, engine::Quaternion::Euler(0, 90, 0), 4.5f},
                 {{8.5f, 20.65f, -0.125f}, engine::Quaternion::Euler(0, 92, 0), -2}};
    const std::string frozen = "U0xHSAEGPAOQTvDBAgAAussCALrLAgDEEwAAAAAAAIQHlCNk+QEA3gUA6QWTCg==";
    EXPECT_EQ(game::Base64Encode(game::EncodeGhost(g)), frozen) << "the stored form of format 1 changed";
    auto back = game::DecodeGhost(*game::Base64Decode(frozen), "old ghost");
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back->samples.size(), 3u);
    EXPECT_LT((back->samples[2].position - engine::Vector3(8.5f, 20.65f, -0.125f)).magnitude(), 0.001f);
    EXPECT_NEAR(back->samples[1].wheelTurn, 4.5f, 1e-4f);
}

// Every corrupt recording is refused with what is wrong, and no count read from it is trusted.
TEST(GhostFormat, CorruptRecordingsAreRefusedWithTheReason) {
    const std::string good = game::EncodeGhost(SomeGhost());
    std::string hugeCount = "SLGH";
    hugeCount += '\x01';
    hugeCount += "\x06\x3c\xff\xff\xff\xff\x0f";  // steps 6, 60 a second, 4294967295 samples
    std::string newer = good;
    newer[4] = 9;
    const struct {
        std::string bytes, expect;
    } cases[] = {
        {"", "not a ghost recording (no SLGH header)"},
        {"JUNKJUNK", "not a ghost recording (no SLGH header)"},
        {newer, "format version 9 is not one this game reads"},
        {good.substr(0, good.size() / 2), "200 samples do not fit in"},
        {good.substr(0, good.size() - 3), "cut off at sample 200 of 200"},
        {good + "xx", "2 bytes after the last sample"},
        {hugeCount, "4294967295 samples: expected at most 36000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        auto r = game::DecodeGhost(c.bytes, "ghost of Track 1");
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error.find("ghost of Track 1: " + c.expect), std::string::npos) << r.error;
    }
}

game::ReplayData SomeReplay() {
    game::ReplayData d;
    d.gameVersion = "1.2.3";
    d.mode = game::GameMode::Track;
    d.levelNumber = 4;
    d.car = 2;
    d.random = {1, 2, 3, 4000000000u};
    d.won = true;
    for (int i = 0; i < 500; ++i) {
        engine::CarInputs in;
        in.throttle = i < 300 ? 1.0f : 0.37f;
        in.steer = i % 50 < 10 ? -0.123456789f : 0.0f;
        in.brake = i > 480 ? 0.5f : 0.0f;
        d.inputs.push_back(in);
    }
    d.steps = 480;
    d.resets = {120, 300};
    d.ghost = SomeGhost();
    return d;
}

// A replay written and read back gives the car the very same numbers, step for step.
TEST(ReplayFormat, InputsComeBackBitExact) {
    const game::ReplayData d = SomeReplay();
    auto back = game::ParseReplay(game::WriteReplay(d), "run.json");
    ASSERT_TRUE(back.ok()) << back.error;
    ASSERT_EQ(back->inputs.size(), d.inputs.size());
    for (size_t i = 0; i < d.inputs.size(); ++i) {
        EXPECT_EQ(std::memcmp(&back->inputs[i], &d.inputs[i], sizeof(engine::CarInputs)), 0) << "step " << i;
    }
    EXPECT_EQ(back->levelNumber, 4);
    EXPECT_EQ(back->car, 2);
    EXPECT_EQ(back->random, d.random);
    EXPECT_EQ(back->resets, d.resets);
    EXPECT_EQ(back->steps, 480);
    EXPECT_TRUE(back->won);
    EXPECT_EQ(back->ghost.samples.size(), d.ghost.samples.size());
    EXPECT_LT(game::EncodeInputs(d.inputs).size(), 500u) << "unchanged steps cost next to nothing";
}

// A broken replay file names the file and the field; counts and sizes in it are bounded.
TEST(ReplayFormat, BrokenFilesNameTheField) {
    const std::string good = game::WriteReplay(SomeReplay());
    auto edit = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos) t.replace(at, from.size(), to);
        return t;
    };
    std::string longInputs = game::EncodeInputs({});
    longInputs[0] = '\x7f';  // 127 steps announced, none there
    const struct {
        std::string text, expect;
    } cases[] = {
        {edit("\"stuntline-replay\"", "\"a-save-game\""), "run.json: format: expected \"stuntline-replay\""},
        {edit("\"number\": 4", "\"number\": 40"), "run.json: level.number: expected a whole number from 1 to 20"},
        {edit("\"result\": \"win\"", "\"result\": \"draw\""), "run.json: result: expected one of win, lose"},
        {edit("\"steps\": 480", "\"steps\": 5000"), "run.json: steps: expected at most the 500 recorded input steps"},
        {edit("\"inputs\": \"", "\"inputs\": \"!"), "run.json: inputs: expected base64 text"},
        {edit("\"car\": 2", "\"car\": 2, \"path\": \"/etc\""), "run.json: (top level)"},
        {edit("4000000000", "-1"), "run.json: random[3]: expected a whole number from 0 to 4294967295"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        auto r = game::ParseReplay(c.text, "run.json");
        ASSERT_FALSE(r.ok());
        EXPECT_NE(r.error.find(c.expect), std::string::npos) << r.error;
    }
    auto cut = game::DecodeInputs(longInputs, "inputs");
    ASSERT_FALSE(cut.ok());
    EXPECT_NE(cut.error.find("inputs: cut off at step 1 of 127"), std::string::npos) << cut.error;
    auto tooMany = game::DecodeInputs(std::string("\xff\xff\xff\xff\x0f", 5), "inputs");
    ASSERT_FALSE(tooMany.ok());
    EXPECT_NE(tooMany.error.find("steps: expected at most 216000"), std::string::npos) << tooMany.error;
}

}  // namespace
}  // namespace records_test
