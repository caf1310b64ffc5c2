// The game binary as a player starts it from the home screen: a session through the menus without a window,
// and the usage errors of --levels.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_engine.h"

namespace {

// The game is built at the top of the build folder and this program sits in its tests/ folder; STL_BINARY_DIR,
// when set, names another build folder.
std::filesystem::path GameBinary() {
    if (const char* dir = std::getenv("STL_BINARY_DIR"); dir && *dir) {
        std::filesystem::path p = std::filesystem::path(dir) / "stuntline";
        if (std::filesystem::exists(p)) return p;
    }
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "stuntline";
}

std::string Quote(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Result {
    int status = -1;
    std::string output;
};

// Runs the binary without a display (DISPLAY cleared), stdout and stderr together.
Result RunGame(const std::vector<std::string>& args) {
    std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY " + Quote(GameBinary().string());
    for (const auto& a : args) cmd += " " + Quote(a);
    cmd += " 2>&1";
    Result r;
    std::FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.output.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

class HomeBinary : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(GameBinary())) GTEST_SKIP() << "the game binary is not built";
    }
    std::string data() const { return (dir_.path() / "data").string(); }
    testing_support::TempDir dir_;
};

TEST_F(HomeBinary, AutoplayFromAFreshProfileWinsThreeLevelsThroughTheMenus) {
    Result r = RunGame({"--data-dir", data(), "--headless", "--autoplay", "--levels", "3", "--print-analytics"});
    ASSERT_EQ(r.status, 0) << r.output;
    // Asked for, the analytics events show among the screens.
    EXPECT_NE(r.output.find("analytics level_status"), std::string::npos) << r.output;
    size_t at = 0;
    // In this order: the home screen, the menus, level 1, home with the reward and the day's daily reward (the
    // first home start of the first session opens none), the menus, level 2, home, level 3 (with the rating
    // request after its win), home.
    for (const char* line : {"screen home cash 0 diamonds 0 tracks 1/20", "screen modes", "screen levels Track",
                             "screen garage", "screen game Track 1", "popup win", "press home",
                             "screen home cash 770 diamonds 5 tracks 2/20", "popup daily", "press daily claim",
                             "screen garage", "screen game Track 2", "popup win",
                             "screen home cash 3130 diamonds 15 tracks 3/20", "screen game Track 3", "popup rate",
                             "press rate close", "press home", "screen home cash 4990 diamonds 30 tracks 4/20",
                             "result: win"}) {
        const size_t next = r.output.find(line, at);
        ASSERT_NE(next, std::string::npos) << "'" << line << "' missing after offset " << at << "\n" << r.output;
        at = next;
    }
    Result again = RunGame({"--data-dir", data(), "--headless", "--frames", "2"});
    EXPECT_NE(again.output.find("Track levels open 4"), std::string::npos) << again.output;
}

TEST_F(HomeBinary, LevelsIsAUsageErrorWithALevelOrAWrongCount) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    } cases[] = {
        {{"--levels", "0"}, "--levels 0: expected a number of levels from 1 to 1000"},
        {{"--levels", "x"}, "--levels x: expected a number of levels from 1 to 1000"},
        {{"--levels", "2", "--level", "3"}, "--levels 2: expected no --mode or --level with it"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"--data-dir", data(), "--headless", "--autoplay"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Result r = RunGame(args);
        EXPECT_EQ(r.status, 2) << r.output;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
    }
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(data()) / "settings.db"));
}

}  // namespace
