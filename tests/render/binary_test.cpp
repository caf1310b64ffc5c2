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

#include <sqlite3.h>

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

// A started game: its process id and the file its output goes to.
struct Started {
    pid_t pid = -1;
    std::filesystem::path outFile;
};

// Starts the game with `args`; `noDisplay` removes the display variables from its environment.
Started StartGame(const std::vector<std::string>& args, const std::filesystem::path& outFile, bool noDisplay) {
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

    Started started{-1, outFile};
    started.pid = fork();
    if (started.pid == 0) {
        int fd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            dup2(fd, 1);
            dup2(fd, 2);
            close(fd);
        }
        execve(cargv[0], cargv.data(), cenv.data());
        _exit(127);
    }
    return started;
}

// Waits for a started game. When `stopOn` is given, `stopSignal` is sent once that text shows in the output.
// Gives up (killing it) after `timeout`. The status is -1 when the game did not exit normally (a crash, a
// signal), with the signal's name in the output.
RunResult WaitGame(const Started& game, const std::string& stopOn = "", int stopSignal = SIGTERM,
                   std::chrono::seconds timeout = std::chrono::seconds(60)) {
    RunResult r;
    if (game.pid < 0) return r;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool signalled = false;
    int st = 0;
    for (;;) {
        pid_t w = waitpid(game.pid, &st, WNOHANG);
        if (w == game.pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            kill(game.pid, SIGKILL);
            waitpid(game.pid, &st, 0);
            r.output = ReadAll(game.outFile) + "\n[killed after the timeout]";
            return r;
        }
        if (!stopOn.empty() && !signalled && ReadAll(game.outFile).find(stopOn) != std::string::npos) {
            kill(game.pid, stopSignal);
            signalled = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.output = ReadAll(game.outFile);
    if (WIFSIGNALED(st)) r.output += std::string("\n[ended by signal ") + strsignal(WTERMSIG(st)) + "]";
    return r;
}

// Starts the game and waits for it (see StartGame and WaitGame).
RunResult RunGame(const std::vector<std::string>& args, const std::filesystem::path& outFile, bool noDisplay = false,
                  const std::string& stopOn = "", std::chrono::seconds timeout = std::chrono::seconds(60)) {
    return WaitGame(StartGame(args, outFile, noDisplay), stopOn, SIGTERM, timeout);
}

// Waits until `text` shows in a running game's output (false when it ended or did not show it in time).
bool WaitForOutput(const Started& game, const std::string& text,
                   std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ReadAll(game.outFile).find(text) != std::string::npos) return true;
        int st = 0;
        if (waitpid(game.pid, &st, WNOHANG) == game.pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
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

// Every usage error exits 2 and says what the option expects; nothing is started or written.
TEST_F(BinaryTest, BadOptionsAreNamedWithWhatWasExpected) {
    struct Case {
        std::vector<std::string> args;
        std::string mentions;
    } cases[] = {
        {{"--size", "12x9000"}, "--size 12x9000: expected WIDTHxHEIGHT with each from 16 to 8192"},
        {{"--size", "1280x"}, "--size 1280x: expected WIDTHxHEIGHT"},
        {{"--quality", "7"}, "--quality 7: expected a graphics quality level 0, 1 or 2"},
        {{"--screenshot", "/nonexistent-folder/x.png", "--headless"}, "nonexistent-folder"},
        {{"--screenshot", ""}, "--screenshot: expected a PNG file name, got an empty value"},
        {{"--frames", "-3"}, "--frames -3: expected a number of frames, 1 or more"},
        {{"--frames", "0"}, "--frames 0: expected a number of frames, 1 or more"},
        {{"--headless", "--mode", "Rally"}, "--mode Rally: expected Track or VizuRivoz"},
        {{"--headless", "--level", "0"}, "--level 0: expected a level number from 1 to 20 for Track"},
        {{"--headless", "--level", "-1"}, "--level -1: expected a level number from 1 to 20 for Track"},
        {{"--headless", "--level", "x"}, "--level x: expected a level number from 1 to 20 for Track"},
        {{"--headless", "--level", "99999999999999999999"}, "expected a level number from 1 to 20"},
        {{"--headless", "--mode", "VizuRivoz", "--level", "5"},
         "--level 5: expected a level number from 1 to 4 for VizuRivoz"},
        {{"--level", "--headless"},
         "--level needs a value (a level number from 1 to 20 for Track), but the next word is the option --headless"},
        {{"--headless", "--level"}, "--level"},
        {{"--headless", "--level", "99"}, "--level 99"},
        {{"--headless", "--frobnicate"}, "--frobnicate"},
    };
    for (auto& c : cases) {
        std::vector<std::string> args = {"--data-dir", data()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunResult r = RunGame(args, out(), true);
        EXPECT_EQ(r.status, 2) << c.mentions << ": " << r.output;
        EXPECT_NE(r.output.find(c.mentions), std::string::npos) << r.output;
        EXPECT_EQ(r.output.find("1797693"), std::string::npos) << r.output;
    }
    // An empty folder name is refused, not taken for the default folder.
    RunResult empty = RunGame({"--data-dir", "", "--headless", "--frames", "2"}, out(), true);
    EXPECT_EQ(empty.status, 2) << empty.output;
    EXPECT_NE(empty.output.find("--data-dir: expected a folder name, got an empty value"), std::string::npos)
        << empty.output;
    EXPECT_FALSE(std::filesystem::exists(data()));
}

// A capture sequence without a window: each written frame is drawn (not left black because only the last
// frame of a run without a window is normally drawn).
TEST_F(BinaryTest, HeadlessCaptureSequenceDrawsEveryWrittenFrame) {
    if (!engine::SdlSystem::DisplayConfigured()) GTEST_SKIP() << "no display (run under xvfb-run)";
    const std::string png = (dir_.path() / "seq.png").string();
    RunResult r = RunGame({"--demo", "--data-dir", data(), "--headless", "--frames", "25", "--screenshot", png,
                           "--screenshot-every", "10", "--size", "320x180"},
                          out());
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* frame : {"seq-000010.png", "seq-000020.png", "seq.png"}) {
        SCOPED_TRACE(frame);
        auto loaded = engine::Texture2D::Load((dir_.path() / frame).string());
        ASSERT_TRUE(loaded.texture) << loaded.error;
        const Color32 sky = loaded.texture->GetPixel32(300, 170);
        EXPECT_TRUE(sky.b > 170 && sky.b > sky.r + 40) << "sky " << int(sky.r) << "," << int(sky.g) << "," << int(sky.b);
    }
}

// A whole level without a window: the autopilot drives Track 1 to the platform, the run prints its events and
// its result, credits the reward and exits 0; the next run finds the second level unlocked.
TEST_F(BinaryTest, HeadlessAutoplayWinsTheFirstLevelAndSavesTheProfile) {
    RunResult r = RunGame({"--data-dir", data(), "--headless", "--autoplay"}, out(), true);
    ASSERT_EQ(r.status, 0) << r.output;
    for (const char* line : {"spawn Sedan", "checkpoint 3", "landing", "popup win", "reward cash +"})
        EXPECT_NE(r.output.find(line), std::string::npos) << line << "\n" << r.output;
    // Analytics events go to their file; the terminal shows them only when asked.
    EXPECT_EQ(r.output.find("analytics "), std::string::npos) << r.output;
    EXPECT_NE(ReadAll(std::filesystem::path(data()) / "analytics.jsonl").find("level_status"), std::string::npos);
    EXPECT_EQ(r.output.substr(r.output.rfind("result:")), "result: win\n");
    RunResult again = RunGame({"--data-dir", data(), "--headless", "--frames", "2"}, out(), true);
    EXPECT_NE(again.output.find("Track levels open 2"), std::string::npos) << again.output;
}

// ---- the profile across processes ---------------------------------------------------------------------------

// One process per data folder: a second start on the same folder says the profile is in use, names the folder
// and exits 4 without touching the store; once the first has gone (even killed, its lock file left behind),
// the folder is free again.
TEST_F(BinaryTest, ASecondProcessOnTheSameFolderIsRefused) {
    const std::filesystem::path firstOut = dir_.path() / "first.txt";
    Started first = StartGame({"--data-dir", data(), "--headless", "--frames", "100000000"}, firstOut, true);
    ASSERT_TRUE(WaitForOutput(first, "profile:")) << ReadAll(firstOut);
    RunResult second = RunGame({"--data-dir", data(), "--headless", "--frames", "2"}, out(), true);
    EXPECT_EQ(second.status, 4) << second.output;
    EXPECT_NE(second.output.find("the profile in " + data() + " is in use by another stuntline process (process " +
                                 std::to_string(first.pid) + ")"),
              std::string::npos)
        << second.output;
    EXPECT_EQ(second.output.find("profile:"), std::string::npos) << second.output;
    kill(first.pid, SIGTERM);
    RunResult firstEnd = WaitGame(first);
    EXPECT_EQ(firstEnd.status, 0) << firstEnd.output;

    // A killed holder leaves its lock file, and it blocks nothing.
    Started killed = StartGame({"--data-dir", data(), "--headless", "--frames", "100000000"}, firstOut, true);
    ASSERT_TRUE(WaitForOutput(killed, "profile:")) << ReadAll(firstOut);
    kill(killed.pid, SIGKILL);
    WaitGame(killed);
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(data()) / "stuntline.lock"));
    RunResult after = RunGame({"--data-dir", data(), "--headless", "--frames", "2"}, out(), true);
    EXPECT_EQ(after.status, 0) << after.output;
    EXPECT_NE(after.output.find("session 2"), std::string::npos) << after.output;  // the first run's quit save
}

// A process the system kills keeps what it had earned: the win and its reward are saved when they are credited.
TEST_F(BinaryTest, AKilledProcessKeepsTheWonLevelAndItsReward) {
    RunResult r = WaitGame(StartGame({"--data-dir", data(), "--headless", "--autoplay"}, out(), true), "reward cash +",
                           SIGKILL);
    ASSERT_EQ(r.status, -1) << r.output;  // killed, no quit path
    ASSERT_NE(r.output.find("reward cash +"), std::string::npos) << r.output;
    RunResult again = RunGame({"--data-dir", data(), "--headless", "--frames", "2"}, out(), true);
    EXPECT_NE(again.output.find("Track levels open 2"), std::string::npos) << again.output;
    EXPECT_EQ(again.output.find("cash 0,"), std::string::npos) << again.output;
}

// Another program holds the settings file's write lock (a backup tool, say) from `lockAt` on.
class LockHolder {
  public:
    explicit LockHolder(const std::filesystem::path& db) {
        if (sqlite3_open(db.c_str(), &db_) != SQLITE_OK) return;
        sqlite3_busy_timeout(db_, 5000);
        locked_ = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~LockHolder() { Release(); }
    bool locked() const { return locked_; }
    void Release() {
        if (locked_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        locked_ = false;
        if (db_) sqlite3_close(db_);
        db_ = nullptr;
    }

  private:
    sqlite3* db_ = nullptr;
    bool locked_ = false;
};

// The last save fails (the file is locked all the while): the game retries, says plainly what is not saved,
// and exits normally instead of crashing on the way out. When the lock goes while it retries, the save lands.
TEST_F(BinaryTest, ASaveFailingAtQuitIsRetriedAndNamedWithoutACrash) {
    const std::filesystem::path db = std::filesystem::path(data()) / "settings.db";
    RunResult first = RunGame({"--data-dir", data(), "--headless", "--frames", "3"}, out(), true);
    ASSERT_EQ(first.status, 0) << first.output;
    {
        LockHolder holder(db);
        ASSERT_TRUE(holder.locked());
        RunResult locked = RunGame({"--data-dir", data(), "--headless", "--frames", "3"}, out(), true);
        EXPECT_EQ(locked.status, 0) << locked.output;
        EXPECT_NE(locked.output.find("locked"), std::string::npos) << locked.output;
        EXPECT_NE(locked.output.find("NOT SAVED: settings.db could not be written after 4 attempts"),
                  std::string::npos)
            << locked.output;
        EXPECT_NE(locked.output.find("This session's progress (levels, cash, diamonds, cars) since the last "
                                     "successful save is lost."),
                  std::string::npos)
            << locked.output;
    }
    // What was said is what happened: that run's session is not in the profile.
    RunResult check = RunGame({"--data-dir", data(), "--headless", "--frames", "3"}, out(), true);
    EXPECT_NE(check.output.find("session 2"), std::string::npos) << check.output;

    // The lock goes away while the game retries: the session is saved after all.
    {
        LockHolder holder(db);
        ASSERT_TRUE(holder.locked());
        Started game = StartGame({"--data-dir", data(), "--headless", "--frames", "3"}, out(), true);
        EXPECT_TRUE(WaitForOutput(game, "failed"));
        holder.Release();
        RunResult released = WaitGame(game);
        EXPECT_EQ(released.status, 0) << released.output;
        EXPECT_EQ(released.output.find("NOT SAVED"), std::string::npos) << released.output;
    }
    RunResult last = RunGame({"--data-dir", data(), "--headless", "--frames", "2"}, out(), true);
    EXPECT_NE(last.output.find("session 4"), std::string::npos) << last.output;
}

// A damaged settings file does not stop the game: it is moved aside, the last good copy comes back, and the
// player is told.
TEST_F(BinaryTest, ADamagedStoreIsSetAsideAndTheProfileRestored) {
    RunResult first = RunGame({"--data-dir", data(), "--headless", "--frames", "3"}, out(), true);
    ASSERT_EQ(first.status, 0) << first.output;
    const std::filesystem::path db = std::filesystem::path(data()) / "settings.db";
    {
        std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(4096);  // the second page (the table's) all garbage
        const std::string junk(4096, '\x5a');
        f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
    }
    RunResult damaged = RunGame({"--data-dir", data(), "--headless", "--frames", "3"}, out(), true);
    EXPECT_EQ(damaged.status, 0) << damaged.output;
    EXPECT_NE(damaged.output.find("notice: The saved game " + db.string() + " is damaged"), std::string::npos)
        << damaged.output;
    EXPECT_NE(damaged.output.find("The last good copy of the saved game was restored."), std::string::npos)
        << damaged.output;
    EXPECT_NE(damaged.output.find("session 2"), std::string::npos) << damaged.output;
    bool kept = false;
    for (const auto& e : std::filesystem::directory_iterator(data()))
        kept = kept || e.path().filename().string().rfind("settings.db.damaged-", 0) == 0;
    EXPECT_TRUE(kept);
}

// A real full disk: the data folder is a 2 MB memory file system (in a mount namespace of its own, where the
// machine allows one), filled up while the game runs. The game plays on, says "disk full" naming the folder,
// retries at quit, names what was not saved and exits normally.
TEST_F(BinaryTest, AFullDiskIsNamedAndTheGameKeepsRunning) {
    const std::filesystem::path script = dir_.path() / "full_disk.sh";
    std::ofstream(script) << R"(B=$1; D=$2; O=$3
mkdir -p "$D"
mount -t tmpfs -o size=2m tmpfs "$D" || { echo "cannot mount" > "$O/skip"; exit 0; }
"$B" --data-dir "$D" --headless --frames 3 > "$O/first.txt" 2>&1
"$B" --data-dir "$D" --headless --frames 100000000 > "$O/full.txt" 2>&1 &
pid=$!
for i in $(seq 1 1500); do grep -q "profile:" "$O/full.txt" && break; sleep 0.02; done
dd if=/dev/zero of="$D/filler" bs=4k 2>/dev/null
sleep 0.2
kill -0 $pid && echo "running" > "$O/running"
kill -TERM $pid
wait $pid
echo $? > "$O/status"
)";
    const std::string command = "unshare -rm sh " + script.string() + " " + GameBinary().string() + " " + data() +
                                " " + dir_.path().string() + " > " + (dir_.path() / "unshare.txt").string() + " 2>&1";
    if (std::system(command.c_str()) != 0 || std::filesystem::exists(dir_.path() / "skip"))
        GTEST_SKIP() << "no private tmpfs here: " << ReadAll(dir_.path() / "unshare.txt");
    const std::string full = ReadAll(dir_.path() / "full.txt");
    EXPECT_TRUE(std::filesystem::exists(dir_.path() / "running")) << full;
    EXPECT_EQ(ReadAll(dir_.path() / "status"), "0\n") << full;
    EXPECT_NE(full.find("disk full: no room left in folder " + data()), std::string::npos) << full;
    EXPECT_NE(full.find("toast: Progress not saved: disk full"), std::string::npos) << full;
    EXPECT_NE(full.find("NOT SAVED: settings.db could not be written after 4 attempts (disk full"), std::string::npos)
        << full;
}

}  // namespace
