// Every level as a new user runs it without a window: the game binary, started afresh, plays the level with the
// autopilot from start to result (`--headless --autoplay --mode M --level N`, steady 1/60 s frames), one
// process per level. Reports each level's game seconds per wall second of the whole process (start-up, level
// load, intro, the drive, the win screen and the way home included; target >= 200) and, apart, the cold start
// to the first frame (`--frames 1`, the best of a few; target <= 0.5 s). At the end: the slowest level.
// With a display (run it under xvfb-run), also the peak resident memory of Track 1 played in a window for 600
// frames (the game, SDL and the GL driver together; target <= 130 MB).
//
//   build/release/bench/bench_level_bench [--benchmark_filter=VizuRivoz]
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The game sits at the top of the build folder, this program in its bench/ folder.
fs::path GameBinary() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "stuntline";
}

struct Run {
    int status = -1;
    double wallSeconds = 0;
    double peakMb = 0;  // the process's largest resident set
    std::string output;
};

Run RunGame(std::vector<std::string> args) {
    const fs::path dir = fs::temp_directory_path() / ("stl-level-bench-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    args.insert(args.begin(), GameBinary().string());
    args.insert(args.end(), {"--data-dir", (dir / "data").string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const fs::path out = dir / "output.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run r;
    pid_t pid = -1;
    const auto start = Clock::now();
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
        int st = 0;
        struct rusage use {};
        wait4(pid, &st, 0, &use);
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        r.peakMb = static_cast<double>(use.ru_maxrss) * 1024.0 / 1e6;  // kibibytes on Linux, in megabytes
    }
    r.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    std::ifstream f(out);
    std::stringstream s;
    s << f.rdbuf();
    r.output = s.str();
    fs::remove_all(dir);
    return r;
}

// "frames: N, game time X s", the run's last line before it exits.
double GameSeconds(const std::string& output) {
    const size_t at = output.rfind("game time ");
    return at == std::string::npos ? 0 : std::atof(output.c_str() + at + 10);
}

struct Level {
    std::string mode;
    int number;
};

struct Figure {
    std::string name;
    double factor;
};
std::vector<Figure> figures;

void BM_Level(benchmark::State& state, Level level) {
    for (auto _ : state) {
        const Run r = RunGame({"--headless", "--autoplay", "--mode", level.mode, "--level",
                               std::to_string(level.number), "--frame-time", "0.0166667"});
        const double game = GameSeconds(r.output);
        const bool won = r.output.find("result: win") != std::string::npos;
        if (!won || game <= 0) {
            state.SkipWithError(("not won: " + r.output.substr(r.output.rfind('\n', r.output.size() - 2) + 1)).c_str());
            return;
        }
        const double factor = game / r.wallSeconds;
        state.counters["game_s"] = game;
        state.counters["wall_s"] = r.wallSeconds;
        state.counters["x_real_time"] = factor;
        figures.push_back({level.mode + " " + std::to_string(level.number), factor});
    }
}

void BM_ColdStart(benchmark::State& state) {
    double best = 1e9;
    for (auto _ : state) {
        const Run r = RunGame({"--headless", "--autoplay", "--mode", "VizuRivoz", "--level", "1", "--frames", "1"});
        if (r.status != 0 && r.status != 1) state.SkipWithError("the game did not start");
        best = std::min(best, r.wallSeconds);
    }
    state.counters["best_s"] = best;
}

// The peak moves by a few MB from run to run (how far the windowed run gets in its frames, what the driver
// has binned at the worst frame): the figure is the median of five runs.
void BM_WindowedMemory(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> peaks;
        for (int i = 0; i < 5; ++i) {
            const Run r = RunGame({"--autoplay", "--mode", "Track", "--level", "1", "--frames", "600"});
            if (r.status != 0 && r.status != 1) {
                state.SkipWithError("the game did not run in a window");
                return;
            }
            peaks.push_back(r.peakMb);
        }
        std::sort(peaks.begin(), peaks.end());
        const double median = peaks[peaks.size() / 2];
        state.counters["peak_MB"] = median;
        std::printf("windowed Track 1, 600 frames: peak memory %.1f MB, median of %zu runs (%.1f .. %.1f; target "
                    "<= 130 MB)\n",
                    median, peaks.size(), peaks.front(), peaks.back());
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (!fs::exists(GameBinary())) {
        std::fprintf(stderr, "%s is not built\n", GameBinary().c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("ColdStart/VizuRivoz1", BM_ColdStart)->Iterations(5)->Unit(benchmark::kMillisecond);
    for (int n = 1; n <= 20; ++n)
        benchmark::RegisterBenchmark(("Level/Track" + std::to_string(n)).c_str(), BM_Level, Level{"Track", n})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    for (int n = 1; n <= 4; ++n)
        benchmark::RegisterBenchmark(("Level/VizuRivoz" + std::to_string(n)).c_str(), BM_Level, Level{"VizuRivoz", n})
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    if (std::getenv("DISPLAY"))
        benchmark::RegisterBenchmark("WindowedMemory/Track1", BM_WindowedMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!figures.empty()) {
        const auto slowest = std::min_element(figures.begin(), figures.end(),
                                              [](const Figure& a, const Figure& b) { return a.factor < b.factor; });
        std::printf("slowest level: %s at %.0fx real time (target >= 200x)\n", slowest->name.c_str(), slowest->factor);
    }
    return 0;
}
