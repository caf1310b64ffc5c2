// Level files: the shipped levels load, broken ones are refused with the file, the field and what was
// expected, and a refused level sends the player home with the profile untouched.
#include <filesystem>
#include <fstream>

#include "content/game_scene/game_runner.h"
#include "content/levels/level_loader.h"
#include "game/session/track_controller.h"
#include "game/session/track_path.h"
#include "game/session/car_volumes.h"
#include "sdk/toast.h"
#include "session_fixture.h"

namespace session_test {
namespace {

namespace fs = std::filesystem;

// Tests level loading from the parser up to a whole played run. The first tests read the shipped
// files, then parse copies of one good text with a single edit each. The scene tests load a level
// through the fixture, one of them from a temporary copy of the content with a damaged file, and
// look at the scene, the toast and the profile. The last two play a level with the headless runner
// and check the lines it printed to a temporary file.
std::string Read(const fs::path& p) {
    std::ifstream in(p);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
// The temporary stream closes at the end of the statement, so the text is on file before the next
// line loads it. Existing content is replaced.
void Write(const fs::path& p, const std::string& s) { std::ofstream(p) << s; }

TEST(LevelFiles, ShippedLevelsLoadWithWhatTheirModesNeed) {
    const fs::path dir = testing_support::SourceDir() / "content" / "levels";
    auto cat = game::LoadLevelCatalogue(dir.string());
    ASSERT_TRUE(cat.ok()) << cat.error;
    ASSERT_GE(cat->track.size(), 1u);
    ASSERT_GE(cat->vizuRivoz.size(), 1u);
    // Catalogue entries are file names relative to the levels folder; the size checks above make
    // index 0 valid.
    auto track = game::LoadLevelFile((dir / cat->track[0]).string());
    ASSERT_TRUE(track.ok()) << track.error;
    EXPECT_EQ(track->mode, game::GameMode::Track);
    EXPECT_EQ(track->checkpoints.size(), 3u);
    auto has = [&](game::PieceKind k) {
        for (auto& p : track->pieces)
            if (p.kind == k) return true;
        return false;
    };
    EXPECT_TRUE(has(game::PieceKind::Ramp) && has(game::PieceKind::Loop) && has(game::PieceKind::Road));
    // One non-zero roll value in any piece is enough to count the track as banked.
    bool banked = false;
    for (auto& p : track->pieces)
        for (float r : p.roll) banked = banked || r != 0;
    EXPECT_TRUE(banked);
    auto vizu = game::LoadLevelFile((dir / cat->vizuRivoz[0]).string());
    ASSERT_TRUE(vizu.ok()) << vizu.error;
    EXPECT_EQ(vizu->mode, game::GameMode::VizuRivoz);
    EXPECT_GT(vizu->scoreRequire, 0);
    int pedestrians = 0, breakables = 0;
    for (auto& h : vizu->hazards) {
        pedestrians += h.kind == game::HazardDef::Kind::Pedestrian;
        breakables += h.kind == game::HazardDef::Kind::Breakable;
    }
    EXPECT_GE(pedestrians, 1);
    EXPECT_GE(breakables, 1);
}

TEST(LevelFiles, BrokenFilesAreRefusedNamingFileFieldAndExpectation) {
    // The edits match this file's raw text, spacing included, so reformatting track_01.json can
    // break the cases below without any change in the parser.
    const std::string good = Read(testing_support::SourceDir() / "content" / "levels" / "track_01.json");
    // Each row gives a label, the text to find, its replacement and a part of the expected error.
    // Just the first match is replaced, which fixes the indices: the first ramp is the third
    // piece, hence pieces[2]. Likewise "colour" goes in right after "name", hence "the 2nd of this
    // object".
    const std::vector<session_test::LevelEdit> cases = {
        {"missing field", "\"spawn\": [5, 20.6, 0],", "", "t.json: spawn: missing field"},
        {"wrong type", "\"sky\": 0", "\"sky\": \"blue\"", "t.json: sky: expected a whole number"},
        {"out of range", "\"sky\": 0", "\"sky\": 7", "t.json: sky: expected a whole number from 0 to 3"},
        {"unknown kind", "\"kind\": \"ramp\"", "\"kind\": \"rampp\"",
         "t.json: pieces[2].kind: expected one of road, ramp, loop, tube, platform"},
        {"short vector", "\"position\": [140, 21, 0]", "\"position\": [140, 21]",
         "t.json: checkpoints[0].position: expected an array of 3 numbers"},
        {"unknown key", "\"name\": \"Track 1\",", "\"name\": \"Track 1\", \"colour\": 3,",
         "t.json: (top level): unknown field, the 2nd of this object (expected one of name, mode,"},
        {"not JSON", "{", "", "t.json: not valid JSON"},
        {"score outside VizuRivoz", "\"sky\": 0,", "\"sky\": 0, \"scoreRequire\": 5,",
         "t.json: scoreRequire: only VizuRivoz levels"},
    };
    session_test::ExpectEditsRefused(good, cases);
    // The unedited text must parse, which shows that the refusals above come from the edits and
    // not from the file itself.
    EXPECT_TRUE(game::ParseLevel(good, "t.json").ok());
}

// Adds nothing to the fixture; it also groups the scene and runner tests whose levels load well.
class LevelRefusal : public SessionFixture {};

TEST_F(LevelRefusal, ABrokenLevelSendsThePlayerHomeNamingTheLevelAndLeavesTheProfileAlone) {
    testing_support::TempDir tmp;
    const fs::path src = testing_support::SourceDir() / "content";
    // Works on a copy so that the edit below leaves the shipped content alone. The cars are copied
    // too, because the whole content folder is swapped for this one.
    fs::copy(src / "levels", tmp.path() / "levels");
    fs::copy(src / "cars", tmp.path() / "cars");
    std::string text = Read(tmp.path() / "levels" / "track_01.json");
    // The 9 characters replaced are the 7 letters of the key and its two quotes.
    text.replace(text.find("\"landing\""), 9, "\"landings\"");
    Write(tmp.path() / "levels" / "track_01.json", text);

    // Taken before LoadLevel, so whatever the failed load changes in the saved form of the profile
    // shows up as a different JSON text.
    const std::string profileBefore = profile().ToJson();
    LoadLevel(game::GameMode::Track, 0, true, tmp.str());
    const std::string err = build().error;
    // The match stops before the field's position, so moving "landing" within the file does not
    // break the test.
    EXPECT_NE(err.find("track_01.json: (top level): unknown field, the "), std::string::npos) << err;
    EXPECT_NE(err.find("did you mean \"landing\"?"), std::string::npos) << err;
    EXPECT_EQ(gm(), nullptr) << "no run starts";
    // The message counts levels from 1, so index 0 reads as "Level 1".
    EXPECT_EQ(engine::sdk::Toast::visibleMessage(), "Level 1 of Track could not be loaded");
    // The refusal's move to the home scene is given two frames; homeLoads then shows that home was
    // entered exactly once.
    Frames(2);
    EXPECT_EQ(activeScene(), game::kHomeSceneIndex);
    EXPECT_EQ(homeLoads, 1);
    EXPECT_EQ(profile().ToJson(), profileBefore);

    // The other mode's level still plays.
    LoadLevel(game::GameMode::VizuRivoz, 0, true, tmp.str());
    // The folder still holds the broken track file, so a bad level must not block the others in
    // the same catalogue.
    EXPECT_NE(gm(), nullptr) << build().error;
}

TEST_F(LevelRefusal, TheLevelTemplateHoldsCheckpointsInDrivingOrderAndADrivingLine) {
    LoadLevel(game::GameMode::Track, 0, false);
    ASSERT_NE(gm(), nullptr) << build().error;
    auto* tc = game::TrackController::Instance();
    ASSERT_NE(tc, nullptr);
    ASSERT_EQ(tc->listCheckpoints.size(), 3u);
    float lastX = -1e9f;
    for (int i = 0; i < 3; ++i) {
        // The order field must equal the list index: 0, 1, 2.
        EXPECT_EQ(tc->listCheckpoints[static_cast<size_t>(i)]->order, i);
        EXPECT_TRUE(tc->listCheckpoints[static_cast<size_t>(i)]->gameObject()->activeSelf());
        lastX = std::max(lastX, tc->listCheckpoints[static_cast<size_t>(i)]->transform()->position().x);
    }
    auto* path = engine::FindObjectOfType<game::TrackPath>();
    ASSERT_NE(path, nullptr);
    // The distance at the last point is the length of the whole driving line; the next check ties
    // its first point to within 10 units of the spawn.
    EXPECT_GT(path->DistanceAt(path->points.size() - 1), 600.0f);
    EXPECT_LT((path->WorldPoint(0) - gm()->posSpawn->position()).magnitude(), 10.0f);
}

TEST_F(LevelRefusal, HeadlessRunnerPrintsEventsAndEndsWithTheResult) {
    game::GameRunOptions o;
    o.mode = game::GameMode::Track;
    // Counted from 1, unlike the index that LoadLevel takes.
    o.level = 1;
    o.autoplay = true;
    o.contentDir = ContentDir();
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const int code = game::RunHeadlessGame(o, out);
    // The runner leaves the position at the end of what it wrote; without going back, the loop
    // below would read nothing.
    std::rewind(out);
    std::string text;
    // A read takes at most 511 characters, but the pieces are appended, so longer lines come out
    // whole.
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    std::fclose(out);
    EXPECT_EQ(code, 0) << text;
    EXPECT_NE(text.find("spawn Sedan"), std::string::npos) << text;
    EXPECT_NE(text.find("checkpoint 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("landing\n"), std::string::npos) << text;
    EXPECT_NE(text.find("popup win\n"), std::string::npos) << text;
    EXPECT_NE(text.find("reward cash +770 diamonds +5\n"), std::string::npos) << text;  // base 270 + 500
    // Compares the last 12 characters, so nothing may be printed after the result.
    EXPECT_EQ(text.substr(text.size() - std::string("result: win\n").size()), "result: win\n") << text;

    // A level number outside the catalogue is refused before anything starts.
    o.level = 21;
    std::FILE* bad = std::tmpfile();
    // Code 2 marks the refusal, against 0 for the won run above.
    EXPECT_EQ(game::RunHeadlessGame(o, bad), 2);
    std::fclose(bad);
}

// A level played straight from the command line whose win asks for a rating (the third Track level, first
// won): the runner closes the request and leaves through Home, as it does from the menus (it used to wait there
// until its time limit).
TEST_F(LevelRefusal, HeadlessRunnerClosesTheRatingRequestAfterAWin) {
    profile().numTrackUnlocked = 3;
    game::GameRunOptions o;
    o.mode = game::GameMode::Track;
    o.level = 3;
    o.autoplay = true;
    o.contentDir = ContentDir();
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    const int code = game::RunHeadlessGame(o, out);
    std::rewind(out);
    std::string text;
    char buf[512];
    while (std::fgets(buf, sizeof buf, out)) text += buf;
    std::fclose(out);
    EXPECT_EQ(code, 0) << text;
    size_t at = 0;
    // Each search starts where the previous line was found, so the five must appear in this order,
    // though others may stand between them.
    for (const char* line : {"popup win\n", "popup rate\n", "press rate close\n", "press home\n", "result: win\n"}) {
        const size_t next = text.find(line, at);
        ASSERT_NE(next, std::string::npos) << "'" << line << "' missing after offset " << at << "\n" << text;
        at = next;
    }
}

}  // namespace
}  // namespace session_test
