// The same game at every frame rate: the game binary plays Track 1 and VizuRivoz 1 with the autopilot, without a
// window, at 20, 30, 60 and 144 frames per second and with frames whose time varies (a fixed seed), and must win
// each time. One test case per run, so they run side by side. A smash level (VizuRivoz 2: fourteen bars that
// shatter into pieces the car ploughs on through) must play exactly the same at 20, 60 and 144: the same events in
// the same order and the same run time to the physics step. The new frame options' usage errors too.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine/storage/settings_store.h"
#include "support/test_engine.h"

extern char** environ;

namespace {

// The game is built at the top of the build folder and this program sits in its tests/ folder; STL_BINARY_DIR,
// when set, names another build folder.
std::filesystem::path GameBinary() {
    if (const char* dir = std::getenv("STL_BINARY_DIR"); dir && *dir) {
        std::filesystem::path p = std::filesystem::path(dir) / "stuntline";
        if (std::filesystem::exists(p)) return p;
    }
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return self.parent_path().parent_path() / "stuntline";
}

struct RunResult {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string output;
};

// Runs the game with `args` to its end (the runs here end by themselves: a result, or the game's own time
// limit), its output and errors into one file of the temporary folder.
// `env` adds NAME=VALUE entries to the game's environment.
RunResult RunGame(const std::vector<std::string>& args, const std::filesystem::path& folder,
                  const std::vector<std::string>& env = {}) {
    std::vector<std::string> envs(env);
    for (char** e = environ; *e; ++e) envs.emplace_back(*e);
    std::vector<char*> cenv;
    for (auto& e : envs) cenv.push_back(e.data());
    cenv.push_back(nullptr);
    std::vector<std::string> argv = {GameBinary().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::filesystem::path out = folder / "output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = -1;
    RunResult r;
    const int err = posix_spawn(&pid, cargv[0], &actions, nullptr, cargv.data(), cenv.data());
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        r.output = fmt::format("cannot start {}: error {}", cargv[0], err);
        return r;
    }
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(out);
    std::stringstream s;
    s << f.rdbuf();
    r.output = s.str();
    return r;
}

struct Pace {
    const char* name;
    const char* frameTime;
    const char* jitter;  // null: steady frames
};

struct Play {
    const char* mode;
    Pace pace;
};

void PrintTo(const Play& p, std::ostream* os) {
    *os << p.mode << " 1 at " << p.pace.frameTime << " s" << (p.pace.jitter ? " ± " : "")
        << (p.pace.jitter ? p.pace.jitter : "");
}

class FrameRate : public ::testing::TestWithParam<Play> {};

TEST_P(FrameRate, AutoplayWinsTheLevel) {
    const Play& p = GetParam();
    ASSERT_TRUE(std::filesystem::exists(GameBinary())) << GameBinary() << " is not built";
    testing_support::TempDir dir;
    std::vector<std::string> args = {"--headless", "--autoplay", "--mode",       p.mode,
                                     "--level",    "1",          "--frame-time", p.pace.frameTime,
                                     "--data-dir", (dir.path() / "data").string()};
    if (p.pace.jitter) {
        args.insert(args.end(), {"--frame-jitter", p.pace.jitter, "--frame-seed", "1"});
    }
    const RunResult r = RunGame(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("result: win"), std::string::npos) << r.output;
    if (std::string(p.mode) == "Track") {
        // Every checkpoint on the way, in order.
        EXPECT_NE(r.output.find("checkpoint 3"), std::string::npos) << r.output;
    }
}

constexpr Pace kPaces[] = {
    {"Fps20", "0.05", nullptr},     {"Fps30", "0.0333333", nullptr}, {"Fps60", "0.0166667", nullptr},
    {"Fps144", "0.0069444", nullptr}, {"Jitter20to50ms", "0.035", "0.43"}, {"Jitter60Half", "0.0166667", "0.5"},
};

std::vector<Play> AllPlays() {
    std::vector<Play> plays;
    for (const char* mode : {"Track", "VizuRivoz"})
        for (const Pace& pace : kPaces) plays.push_back({mode, pace});
    return plays;
}

INSTANTIATE_TEST_SUITE_P(Levels, FrameRate, ::testing::ValuesIn(AllPlays()),
                         [](const ::testing::TestParamInfo<Play>& play) {
                             return fmt::format("{}1{}", play.param.mode, play.param.pace.name);
                         });

// What a run leaves that must not depend on the frame rate: the lines it printed (events and result), without
// the profile's folder and the frame count, and the level's record (the run time in physics steps).
struct Outcome {
    std::string lines;
    std::string record;
};

Outcome PlaySmashLevel(const char* frameTime, const std::vector<std::string>& env = {}) {
    testing_support::TempDir dir;
    const std::filesystem::path data = dir.path() / "data";
    const RunResult r = RunGame({"--headless", "--autoplay", "--mode", "VizuRivoz", "--level", "2", "--frame-time",
                                 frameTime, "--data-dir", data.string()},
                                dir.path(), env);
    EXPECT_EQ(r.status, 0) << frameTime << "\n" << r.output;
    Outcome o;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("profile:", 0) != 0 && line.rfind("frames:", 0) != 0) o.lines += line + "\n";
    auto opened = engine::SqliteSettingsStore::OpenFile(data / engine::SqliteSettingsStore::kFileName);
    EXPECT_TRUE(opened.store) << opened.error;
    if (opened.store) o.record = opened.store->GetString("record_VizuRivoz_02");
    return o;
}

TEST(FrameRateSameGame, ASmashLevelPlaysTheSameAt20And60And144Fps) {
    ASSERT_TRUE(std::filesystem::exists(GameBinary())) << GameBinary() << " is not built";
    const Outcome at60 = PlaySmashLevel("0.0166667");
    EXPECT_NE(at60.lines.find("result: win"), std::string::npos) << at60.lines;
    EXPECT_NE(at60.lines.find("break "), std::string::npos) << "nothing was broken:\n" << at60.lines;
    EXPECT_NE(at60.record.find("\"bestSteps\":"), std::string::npos) << at60.record;
    for (const char* ft : {"0.05", "0.0069444"}) {
        const Outcome o = PlaySmashLevel(ft);
        EXPECT_EQ(o.lines, at60.lines) << "at " << ft << " s a frame";
        EXPECT_EQ(o.record, at60.record) << "at " << ft << " s a frame";
    }
}

// Nothing in a run may follow where things happen to lie in memory (pairs of colliders were once put in the
// order of their addresses): the same level with the allocator reusing freed memory differently plays the same.
TEST(FrameRateSameGame, ASmashLevelPlaysTheSameWhateverTheHeapLayout) {
    ASSERT_TRUE(std::filesystem::exists(GameBinary())) << GameBinary() << " is not built";
    const Outcome plain = PlaySmashLevel("0.0166667");
    EXPECT_NE(plain.lines.find("break "), std::string::npos) << "nothing was broken:\n" << plain.lines;
    const Outcome other = PlaySmashLevel("0.0166667", {"GLIBC_TUNABLES=glibc.malloc.tcache_count=0"});
    EXPECT_EQ(other.lines, plain.lines);
    EXPECT_EQ(other.record, plain.record);
}

// A wrong frame option stops before anything starts, naming the option and what it expects.
TEST(FrameOptions, WrongValuesAreUsageErrors) {
    ASSERT_TRUE(std::filesystem::exists(GameBinary())) << GameBinary() << " is not built";
    struct Case {
        std::vector<std::string> args;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--headless", "--frame-time", "0"}, "--frame-time 0: expected seconds per frame"},
        {{"--headless", "--frame-time", "fast"}, "--frame-time fast: expected seconds per frame"},
        {{"--headless", "--frame-time", "0.5"}, "--frame-time 0.5: expected seconds per frame"},
        {{"--headless", "--frame-time", "0.05s"}, "--frame-time 0.05s: expected"},
        {{"--headless", "--frame-jitter", "1.5"}, "--frame-jitter 1.5: expected a fraction"},
        {{"--headless", "--frame-jitter", "-0.1"}, "--frame-jitter -0.1: expected a fraction"},
        {{"--headless", "--frame-seed", "x"}, "--frame-seed x: expected a whole number"},
        {{"--frame-time", "0.05"}, "--frame-time: expected --headless as well"},
        {{"--frame-jitter", "0.2"}, "--frame-jitter: expected --headless as well"},
    };
    for (const Case& c : cases) {
        testing_support::TempDir dir;
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--data-dir", (dir.path() / "data").string()});
        const RunResult r = RunGame(args, dir.path());
        EXPECT_EQ(r.status, 2) << fmt::format("{}", fmt::join(c.args, " ")) << "\n" << r.output;
        EXPECT_NE(r.output.find(c.said), std::string::npos) << fmt::format("{}", fmt::join(c.args, " ")) << "\n"
                                                             << r.output;
    }
}

}  // namespace
