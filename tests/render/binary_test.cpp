// The stuntline binary as a player or a server starts it: the demo capture (sampled pixels of the sky, a mesh,
// the panel, the title text) at both quality levels, the way out (last frame, a termination signal) with exit
// status 0, a clear error without a display, and --headless without one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "backends/sdl/sdl_app.h"
#include "engine/render/texture.h"
#include "support/test_engine.h"

extern char** environ;

namespace {

using engine::Color32;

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

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream f(p);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Starts the game with `args`; `noDisplay` removes the display variables from its environment. When `stopOn` is
// given, SIGTERM is sent once that text shows in the output. Gives up (killing it) after `timeout`.
RunResult RunGame(const std::vector<std::string>& args, const std::filesystem::path& outFile, bool noDisplay = false,
            const std::string& stopOn = "", std::chrono::seconds timeout = std::chrono::seconds(60)) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        if (noDisplay && (v.rfind("DISPLAY=", 0) == 0 || v.rfind("WAYLAND_DISPLAY=", 0) == 0 ||
                          v.rfind("SDL_VIDEODRIVER=", 0) == 0))
            continue;
        env.push_back(v);
    }
    std::vector<std::string> argv = {GameBinary().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> cargv, cenv;
    for (auto& a : argv) cargv.push_back(a.data());
    cargv.push_back(nullptr);
    for (auto& e : env) cenv.push_back(e.data());
    cenv.push_back(nullptr);

    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    RunResult r;
    if (pid < 0) return r;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool signalled = false;
    int st = 0;
    for (;;) {
        pid_t w = waitpid(pid, &st, WNOHANG);
        if (w == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &st, 0);
            r.output = ReadAll(outFile) + "\n[killed after the timeout]";
            return r;
        }
        if (!stopOn.empty() && !signalled && ReadAll(outFile).find(stopOn) != std::string::npos) {
            kill(pid, SIGTERM);
            signalled = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.output = ReadAll(outFile);
    return r;
}

class BinaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::filesystem::exists(GameBinary())) GTEST_FAIL() << "no game binary at " << GameBinary();
    }
    std::string data() const { return (dir_.path() / "data").string(); }
    std::filesystem::path out() const { return dir_.path() / "out.txt"; }
    testing_support::TempDir dir_;
};

bool White(Color32 c) { return c.r > 225 && c.g > 225 && c.b > 225; }
bool Dark(Color32 c) { return c.r < 50 && c.g < 50 && c.b < 50; }

TEST_F(BinaryTest, DemoCaptureShowsSkyMeshPanelAndText) {
    if (!engine::SdlSystem::DisplayConfigured()) GTEST_SKIP() << "no display (run under xvfb-run)";
    for (int quality : {2, 0}) {
        SCOPED_TRACE("quality " + std::to_string(quality));
        const std::string png = (dir_.path() / ("demo" + std::to_string(quality) + ".png")).string();
        RunResult r = RunGame({"--demo", "--data-dir", data(), "--frames", "60", "--screenshot", png, "--quality",
                         std::to_string(quality), "--stats"},
                        out());
        ASSERT_EQ(r.status, 0) << r.output;
        EXPECT_NE(r.output.find("summary: 60 frames"), std::string::npos) << r.output;
        auto loaded = engine::Texture2D::Load(png);
        ASSERT_TRUE(loaded.texture) << loaded.error;
        const engine::Texture2D& t = *loaded.texture;
        ASSERT_EQ(t.width(), 1280);
        ASSERT_EQ(t.height(), 720);
        // Rows from the bottom; the interface is the 1920 x 1080 layout at two thirds.
        const Color32 sky = t.GetPixel32(1200, 690);
        EXPECT_TRUE(sky.b > 170 && sky.b > sky.r + 40) << "sky " << int(sky.r) << "," << int(sky.g) << "," << int(sky.b);
        // The spinning red cube in the middle: lit or shaded faces, but red.
        int red = 0;
        for (int x = 600; x < 680; ++x) {
            const Color32 c = t.GetPixel32(x, 360);
            red += (c.r > 90 && c.r > 3 * c.g && c.r > 3 * c.b) ? 1 : 0;
        }
        EXPECT_GE(red, 76) << "red pixels across the cube";
        const Color32 ground = t.GetPixel32(1200, 100);
        EXPECT_TRUE(ground.g > ground.r + 20 && ground.g > ground.b + 20)
            << "ground " << int(ground.r) << "," << int(ground.g) << "," << int(ground.b);
        const Color32 panel = t.GetPixel32(187, 467);  // reference (280, 700): panel between its children
        EXPECT_TRUE(panel.r < 70 && panel.b > panel.r + 20 && panel.b < 130)
            << "panel " << int(panel.r) << "," << int(panel.g) << "," << int(panel.b);
        const Color32 button = t.GetPixel32(220, 440);
        EXPECT_TRUE(button.r > 220 && button.g > 110 && button.g < 170 && button.b < 70)
            << "button " << int(button.r) << "," << int(button.g) << "," << int(button.b);
        // The title "STUNTLINE": white letters with a dark outline in reference x 300..740, y 900..1000.
        int white = 0, dark = 0;
        for (int y = 600; y < 667; ++y)
            for (int x = 200; x < 493; ++x) {
                white += White(t.GetPixel32(x, y)) ? 1 : 0;
                dark += Dark(t.GetPixel32(x, y)) ? 1 : 0;
            }
        EXPECT_GT(white, 1500);
        EXPECT_GT(dark, 300);
    }
}

TEST_F(BinaryTest, TerminationSignalLeavesLikeAClosedWindowWithStatusZero) {
    if (!engine::SdlSystem::DisplayConfigured()) GTEST_SKIP() << "no display (run under xvfb-run)";
    RunResult r = RunGame({"--data-dir", data()}, out(), false, "profile:");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data()) / "settings.db"));
}

TEST_F(BinaryTest, WithoutADisplayItPointsAtHeadlessAndFails) {
    RunResult r = RunGame({"--data-dir", data(), "--frames", "3"}, out(), true);
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_NE(r.status, -1) << r.output;
    EXPECT_NE(r.output.find("--headless"), std::string::npos) << r.output;
}

TEST_F(BinaryTest, HeadlessRunsTheLoopWithoutADisplay) {
    RunResult r = RunGame({"--data-dir", data(), "--headless", "--frames", "5", "--stats"}, out(), true);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("profile:"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("frame 5:"), std::string::npos) << r.output;
    // A second run finds the profile the first one saved.
    RunResult again = RunGame({"--data-dir", data(), "--headless", "--frames", "2"}, out(), true);
    EXPECT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("session 2"), std::string::npos) << again.output;
}

TEST_F(BinaryTest, BadOptionsAreNamed) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    } cases[] = {
        {{"--size", "12x9000"}, "--size"},
        {{"--quality", "7"}, "--quality"},
        {{"--screenshot", "/nonexistent-folder/x.png", "--headless"}, "nonexistent-folder"},
        {{"--frames", "-3"}, "--frames"},
        {{"--headless", "--mode", "Rally"}, "--mode"},
        {{"--headless", "--level", "99"}, "--level 99"},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = {"--data-dir", data()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunGame(args, out(), true);
        EXPECT_NE(r.status, 0) << c.mentions << ": " << r.output;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
    }
}

// A whole level without a window: the autopilot drives Track 1 to the platform, the run prints its events and
// its result, credits the reward and exits 0; the next run finds the second level unlocked.
TEST_F(BinaryTest, HeadlessAutoplayWinsTheFirstLevelAndSavesTheProfile) {
    RunResult r = RunGame({"--data-dir", data(), "--headless", "--autoplay"}, out(), true);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"spawn Sedan", "checkpoint 3", "landing", "popup win", "reward cash +", "analytics "})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    EXPECT_EQ(r.output.substr(r.output.rfind("result:")), "result: win\n");
    RunResult again = RunGame({"--data-dir", data(), "--headless", "--frames", "2"}, out(), true);
    EXPECT_NE(again.output.find("Track levels open 2"), std::string::npos) << again.output;
}

}  // namespace
