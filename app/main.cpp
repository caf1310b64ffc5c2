// stuntline: the game binary.
//
// It loads the deployment settings (config/deployment.json) and the player profile from the per-user data folder
// and prints what it found, then opens the window and runs the frame loop (input and application events from SDL,
// one engine frame, drawing, buffer swap, frame-rate cap) until the window is closed. It boots into the home
// screen; with --mode or --level it jumps straight into that level (and going home from it opens the home
// screen).
//
//   --mode NAME       play a level of this mode: Track or VizuRivoz (default Track)
//   --level N         play this level, counted from 1 (default 1): 1 to 20 in Track, 1 to 4 in VizuRivoz
//   --autoplay [STYLE] the autopilot drives; the run ends with the level's result (exit status 0 win, 1 lose);
//                     STYLE smooth (default) or keyboard (full steering, gas and brake keys, 0.15 s reaction).
//                     From the home screen it plays through the menus as a player would (Play, the Track mode,
//                     the last open level, the garage's Play, drive, the win screen's Home) level after level
//   --levels N        from the home screen with --autoplay: the levels to win before the run ends (default 1)
//   --demo            the renderer's demo scene instead of the game
//   --capture KIND    write the car pictures (cars) or the level pictures (tracks) as PNG files with a transparent
//                     background into <data folder>/Art/Sprites/Tracks/, then end (needs OpenGL drawing)
//   --headless        the same loop without a window (drawing offscreen, for --screenshot or --stats, when a GL
//                     context can be had), in steps of 1/60 s as fast as the machine goes; a level run ends with
//                     its result
//   --frame-time S    headless: each frame lasts S seconds of the clocks (default 1/60; 0.05 plays as 20 fps);
//                     the run ends with a line of its frames and game time
//   --frame-jitter F  headless: each frame's time varies by up to ±F of the frame time (0 to 0.9), from a fixed
//                     seed, so a run repeats exactly
//   --frame-seed N    the seed of the jitter (default 1)
//   --frames N        stop after N frames (through the same quit path as closing the window)
//   --screenshot FILE write the last frame as a PNG
//   --screenshot-every N  also write every N-th frame, as FILE with "-<frame>" before its extension
//   --print-analytics also print each analytics event as the game sends it (they always go to analytics.jsonl
//                     in the data folder; the terminal stays quiet without this)
//   --stats           per-frame figures (frame time, renderer CPU time of its thread, draw calls, triangles) and a
//                     summary (which adds the renderer's wall time)
//   --size WxH        window size (default 1280x720)
//   --quality N       graphics quality level 0..2 (default 2)
//   --data-dir DIR    the folder for the profile and logs (default: $STUNTLINE_DATA_DIR, $XDG_DATA_HOME/stuntline,
//                     then ~/.local/share/stuntline)
//   --content-dir DIR the game's content (default: $STUNTLINE_CONTENT_DIR, else found beside the binary; see
//                     backends/common/desktop_platform.h)
//   --level-file PATH play a level file of your own (content/levels/README.md, "Making your own level"); the
//                     profile is read but nothing of the run is saved, and leaving the level ends the game
//   --check-level PATH check a level file and let both autopilots try it headless: can it be won, the laps,
//                     suggested medal times (exit status 0 when it can be won, 1 when not or when it is broken)
//   --replay FILE     re-simulate a saved replay headless and say whether it reproduces its result and time
//                     (0 it does, 1 it does not, 2 the replay cannot be read); a replay of a level file needs
//                     --level-file PATH too
//
// Exit status: 0 a clean end (or a won level), 1 a lost level or a failure named on stderr, 2 a usage error (a
// wrong option or value, named with what was expected), 3 no display to open a window on, 4 the data folder is
// in use by another stuntline process (one process per data folder: two would save over each other's progress).
//
// At the end the profile is saved; a save that fails then (a full disk, a file locked by another program) is
// retried a few times with short pauses, and what could not be saved is said plainly on stderr.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "backends/common/desktop_platform.h"
#include "backends/common/process_lock.h"
#include "backends/common/system_clock.h"
#include "backends/gl/gl_renderer.h"
#include "backends/sdl/frame_pacer.h"
#include "backends/sdl/sdl_app.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/sdl/sdl_input.h"
#include "content/capture/capture_run.h"
#include "content/demo/demo_scene.h"
#include "content/records/level_check.h"
#include "content/game_scene/game_runner.h"
#include "engine/audio/audio_clip.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"
#include "engine/render/camera.h"
#include "engine/render/quality_settings.h"
#include "engine/render/texture.h"
#include "engine/storage/settings_store.h"
#include "engine/time/time.h"
#include "game/profile/constants.h"
#include "game/profile/serialize_event_handler.h"
#include "game/profile/user_data.h"
#include "game/session/autopilot.h"
#include "sdk/deployment.h"
#include "sdk/toast.h"

#ifndef STL_VERSION
#define STL_VERSION "0.0.0"
#endif

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr int kExitNoDisplay = 3;
constexpr int kExitProfileInUse = 4;

// ---- options -----------------------------------------------------------------------------------------------

struct Options {
    std::string dataDir;     // empty: the default folder
    std::string contentDir;  // empty: the default lookup
    std::string screenshot;
    game::GameMode mode = game::GameMode::Track;
    int level = 1;
    bool fromHome = true;  // no --mode / --level: boot into the home screen
    int levels = 1;
    int frames = 0;  // 0: until the window closes (or the level's result)
    int screenshotEvery = 0;  // 0: the last frame only
    int quality = 2;
    bool qualityGiven = false;  // --quality was typed: it wins over the profile's choice for this run
    int width = 1280, height = 720;
    double frameTime = 1.0 / 60.0;  // headless: the clocks' time of each frame
    double frameJitter = 0;         // headless: ± this fraction of frameTime, from frameSeed
    unsigned frameSeed = 1;
    bool frameReport = false;       // --frame-time given: the run's frames and game time are printed at its end
    bool headless = false, stats = false, autoplay = false, demo = false;
    bool printAnalytics = false;
    std::optional<game::CaptureKind> capture;  // --capture: the pictures to write
    std::string levelFile, checkLevel, replayFile;  // a player's level file; the tools' inputs
};

// A whole decimal number in [lo, hi], nothing else.
std::optional<int> WholeNumber(const std::string& text, int lo, int hi) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || value < lo || value > hi) return std::nullopt;
    return value;
}

// A decimal number in [lo, hi], nothing else.
std::optional<double> DecimalNumber(const std::string& text, double lo, double hi) {
    double value = 0;
    const char* end = text.data() + text.size();
    auto [p, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || p != end || !(value >= lo && value <= hi)) return std::nullopt;
    return value;
}

bool ParseSize(const std::string& s, int& w, int& h) {
    const size_t x = s.find_first_of("xX");
    if (x == std::string::npos) return false;
    auto a = WholeNumber(s.substr(0, x), 16, 8192);
    auto b = WholeNumber(s.substr(x + 1), 16, 8192);
    if (!a || !b) return false;
    w = *a;
    h = *b;
    return true;
}

int UsageError(const std::string& option, const std::string& value, const std::string& expected) {
    if (value.empty())
        std::fprintf(stderr, "stuntline: %s: expected %s, got an empty value\n", option.c_str(), expected.c_str());
    else if (value.rfind("--", 0) == 0)
        std::fprintf(stderr, "stuntline: %s needs a value (%s), but the next word is the option %s\n",
                     option.c_str(), expected.c_str(), value.c_str());
    else
        std::fprintf(stderr, "stuntline: %s %s: expected %s\n", option.c_str(), value.c_str(), expected.c_str());
    std::fprintf(stderr, "Run 'stuntline --help' for the options.\n");
    return kExitUsage;
}

// The values as typed. Every one is read as text and checked by CheckValues, so each wrong one is named with
// what was expected.
struct TypedValues {
    std::string size = "1280x720", mode = "Track", level = "1", frames, quality = "2", levels = "1", every;
    bool dataDirGiven = false, contentDirGiven = false, screenshotGiven = false, framesGiven = false;
    bool levelChosen = false, levelsGiven = false, everyGiven = false;
    std::string autoplayStyle;
    bool autoplayGiven = false;
    std::string capture;
    bool captureGiven = false;
    bool levelFileGiven = false, checkLevelGiven = false, replayGiven = false;
    std::string frameTime, frameJitter = "0", frameSeed = "1";
    bool frameTimeGiven = false, frameJitterGiven = false, frameSeedGiven = false;
};

std::optional<int> CheckValues(const TypedValues& t, Options& o);

// Reads the command line into `o`. Returns an exit status when the run ends here (help, version, a usage error).
std::optional<int> ParseOptions(int argc, char** argv, Options& o) {
    CLI::App cli{"Stuntline: a stunt-driving game"};
    TypedValues t;
    bool version = false;
    auto* dataDir = cli.add_option("--data-dir", o.dataDir,
                                   "Folder for the profile and logs (default: $XDG_DATA_HOME/stuntline)")
                       ->type_name("DIR");
    auto* contentDir =
        cli.add_option("--content-dir", o.contentDir,
                       "Folder with the game's content (default: $STUNTLINE_CONTENT_DIR, else beside the binary)")
            ->type_name("DIR");
    cli.add_flag("--version", version, "Print the version and exit");
    cli.add_flag("--headless", o.headless, "Run the same loop without a window");
    auto* frames = cli.add_option("--frames", t.frames, "Stop after this many frames")->type_name("N");
    auto* screenshot =
        cli.add_option("--screenshot", o.screenshot, "Write the last frame to this PNG file")->type_name("FILE");
    auto* everyOpt = cli.add_option("--screenshot-every", t.every,
                                    "Also write every N-th frame (FILE-<frame>.png), for a capture sequence")
                         ->type_name("N");
    cli.add_flag("--print-analytics", o.printAnalytics,
                 "Also print each analytics event (always written to analytics.jsonl in the data folder)");
    cli.add_flag("--stats", o.stats, "Print frame time, renderer time, draw calls and triangles per frame");
    cli.add_option("--size", t.size, "Window size, WIDTHxHEIGHT")->default_str("1280x720")->type_name("WxH");
    auto* quality =
        cli.add_option("--quality", t.quality, "Graphics quality level 0, 1 or 2 (wins over the saved setting)")
            ->default_str("2")
            ->type_name("N");
    auto* mode = cli.add_option("--mode", t.mode, "Play a level of this mode: Track or VizuRivoz (default Track)")
                     ->type_name("NAME");
    auto* level = cli.add_option("--level", t.level, "Play this level, counted from 1 (default 1)")->type_name("N");
    auto* levels = cli.add_option("--levels", t.levels,
                                  "From the home screen with --autoplay: levels to win before the end (default 1)")
                       ->type_name("N");
    auto* autoplay = cli.add_option("--autoplay", t.autoplayStyle,
                                    "The autopilot drives (smooth, the default, or keyboard: only full steering, "
                                    "gas and brake keys with a human reaction delay); exit status 0 on a win, "
                                    "1 on a loss")
                         ->expected(0, 1)
                         ->type_name("[STYLE]");
    auto* frameTime = cli.add_option("--frame-time", t.frameTime, "Headless: seconds of game clock per frame")
                          ->type_name("SECONDS");
    auto* frameJitter =
        cli.add_option("--frame-jitter", t.frameJitter, "Headless: vary each frame's time by up to this fraction")
            ->type_name("FRACTION");
    auto* frameSeed = cli.add_option("--frame-seed", t.frameSeed, "Seed of the frame-time jitter")->type_name("N");
    cli.add_flag("--demo", o.demo, "Show the renderer's demo scene instead of the game");
    auto* capture = cli.add_option("--capture", t.capture,
                                   "Write the car (cars) or level (tracks) pictures as PNG files into the data "
                                   "folder's Art/Sprites/Tracks, then end")
                        ->type_name("KIND");
    auto* levelFile = cli.add_option("--level-file", o.levelFile,
                                     "Play this level file of your own (nothing of the run is saved)")
                          ->type_name("PATH");
    auto* checkLevel = cli.add_option("--check-level", o.checkLevel,
                                      "Check a level file and let the autopilots try it headless")
                           ->type_name("PATH");
    auto* replay = cli.add_option("--replay", o.replayFile,
                                  "Re-simulate a saved replay headless: does it reproduce its result and time?")
                       ->type_name("FILE");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return cli.exit(e);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "stuntline: %s\nRun 'stuntline --help' for the options.\n", e.what());
        return kExitUsage;
    }
    if (version) {
        std::printf("stuntline %s\n", STL_VERSION);
        return kExitOk;
    }
    t.dataDirGiven = dataDir->count() > 0;
    t.contentDirGiven = contentDir->count() > 0;
    t.screenshotGiven = screenshot->count() > 0;
    t.everyGiven = everyOpt->count() > 0;
    t.framesGiven = frames->count() > 0;
    t.autoplayGiven = autoplay->count() > 0;
    t.levelChosen = mode->count() > 0 || level->count() > 0;
    t.levelsGiven = levels->count() > 0;
    o.qualityGiven = quality->count() > 0;
    t.captureGiven = capture->count() > 0;
    t.levelFileGiven = levelFile->count() > 0;
    t.checkLevelGiven = checkLevel->count() > 0;
    t.replayGiven = replay->count() > 0;
    t.frameTimeGiven = frameTime->count() > 0;
    t.frameJitterGiven = frameJitter->count() > 0;
    t.frameSeedGiven = frameSeed->count() > 0;
    return CheckValues(t, o);
}

// --frame-time, --frame-jitter, --frame-seed: only for a run without a window (a window's frames take what they
// take).
std::optional<int> CheckFrameTiming(const TypedValues& t, Options& o) {
    if (t.frameTimeGiven) {
        o.frameReport = true;
        if (auto s = DecimalNumber(t.frameTime, 0.001, 0.25))
            o.frameTime = *s;
        else
            return UsageError("--frame-time", t.frameTime, "seconds per frame from 0.001 to 0.25 (0.05 is 20 fps)");
    }
    if (auto f = DecimalNumber(t.frameJitter, 0.0, 0.9))
        o.frameJitter = *f;
    else
        return UsageError("--frame-jitter", t.frameJitter, "a fraction of the frame time from 0 to 0.9");
    if (auto n = WholeNumber(t.frameSeed, 0, INT_MAX))
        o.frameSeed = static_cast<unsigned>(*n);
    else
        return UsageError("--frame-seed", t.frameSeed, "a whole number, 0 or more");
    if (!o.headless) {
        const char* given = t.frameTimeGiven ? "--frame-time" : t.frameJitterGiven ? "--frame-jitter"
                            : t.frameSeedGiven ? "--frame-seed" : nullptr;
        if (given) {
            std::fprintf(stderr, "stuntline: %s: expected --headless as well (a window's frames take what they take)\n"
                         "Run 'stuntline --help' for the options.\n", given);
            return kExitUsage;
        }
    }
    return std::nullopt;
}

std::optional<int> CheckValues(const TypedValues& t, Options& o) {
    if (t.dataDirGiven && o.dataDir.empty()) return UsageError("--data-dir", "", "a folder name");
    if (o.dataDir.rfind("--", 0) == 0) return UsageError("--data-dir", o.dataDir, "a folder name");
    if (t.contentDirGiven && o.contentDir.empty()) return UsageError("--content-dir", "", "a folder name");
    if (o.contentDir.rfind("--", 0) == 0) return UsageError("--content-dir", o.contentDir, "a folder name");
    if (t.screenshotGiven && o.screenshot.empty()) return UsageError("--screenshot", "", "a PNG file name");
    if (o.screenshot.rfind("--", 0) == 0) return UsageError("--screenshot", o.screenshot, "a PNG file name");
    o.autoplay = t.autoplayGiven;
    if (o.autoplay) {
        const auto style = game::ParseAutopilotStyle(t.autoplayStyle.empty() ? "smooth" : t.autoplayStyle);
        if (!style) return UsageError("--autoplay", t.autoplayStyle, "an autopilot style, smooth or keyboard");
        game::Autopilot::startStyle = *style;
    }
    if (!game::ParseGameMode(t.mode, o.mode)) return UsageError("--mode", t.mode, "Track or VizuRivoz");
    const int levels = o.mode == game::GameMode::VizuRivoz ? game::Constants::MAX_LEVEL_FALL_BREAK
                                                           : game::Constants::MAX_LEVEL_TRACK;
    if (auto n = WholeNumber(t.level, 1, levels))
        o.level = *n;
    else
        return UsageError("--level", t.level,
                          "a level number from 1 to " + std::to_string(levels) + " for " + game::ToString(o.mode));
    o.fromHome = !t.levelChosen;
    if (auto n = WholeNumber(t.levels, 1, 1000))
        o.levels = *n;
    else
        return UsageError("--levels", t.levels, "a number of levels from 1 to 1000");
    if (t.levelsGiven && !o.fromHome)
        return UsageError("--levels", t.levels, "no --mode or --level with it (it counts levels played from home)");
    if (t.framesGiven) {
        if (auto n = WholeNumber(t.frames, 1, INT_MAX))
            o.frames = *n;
        else
            return UsageError("--frames", t.frames, "a number of frames, 1 or more");
    }
    if (auto failed = CheckFrameTiming(t, o)) return failed;
    if (auto n = WholeNumber(t.quality, 0, 2))
        o.quality = *n;
    else
        return UsageError("--quality", t.quality, "a graphics quality level 0, 1 or 2");
    if (t.everyGiven) {
        if (auto n = WholeNumber(t.every, 1, INT_MAX))
            o.screenshotEvery = *n;
        else
            return UsageError("--screenshot-every", t.every, "a number of frames, 1 or more");
        if (o.screenshot.empty()) return UsageError("--screenshot-every", t.every, "--screenshot FILE as well");
    }
    // A player's level file and the two tools.
    for (auto [given, value, option, what] :
         {std::tuple{t.levelFileGiven, &o.levelFile, "--level-file", "a level file (.json)"},
          std::tuple{t.checkLevelGiven, &o.checkLevel, "--check-level", "a level file (.json)"},
          std::tuple{t.replayGiven, &o.replayFile, "--replay", "a replay file"}}) {
        if (!given) continue;
        if (value->empty() || value->rfind("--", 0) == 0) return UsageError(option, *value, what);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(*value, ec))
            return UsageError(option, *value, std::string(what) + " that exists");
    }
    if (t.checkLevelGiven && (t.replayGiven || t.levelFileGiven || t.levelChosen))
        return UsageError("--check-level", o.checkLevel, "no --replay, --level-file, --mode or --level with it");
    if (t.levelFileGiven && (t.levelChosen || t.levelsGiven))
        return UsageError("--level-file", o.levelFile, "no --mode, --level or --levels with it (the file is the level)");
    if (t.replayGiven && t.levelChosen)
        return UsageError("--replay", o.replayFile, "no --mode or --level with it (the replay names its level)");
    if (t.levelFileGiven) o.fromHome = false;
    if (t.captureGiven) {
        o.capture = game::ParseCaptureKind(t.capture);
        if (!o.capture) return UsageError("--capture", t.capture, "cars or tracks");
        if (!o.fromHome || o.autoplay || o.demo || t.checkLevelGiven || t.replayGiven)
            return UsageError("--capture", t.capture,
                              "no --mode, --level, --level-file, --check-level, --replay, --autoplay or --demo with it");
    }
    if (!ParseSize(t.size, o.width, o.height))
        return UsageError("--size", t.size, "WIDTHxHEIGHT with each from 16 to 8192 (for example 1280x720)");
    if (!o.screenshot.empty()) {
        std::filesystem::path parent = std::filesystem::path(o.screenshot).parent_path();
        std::error_code ec;
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
            std::fprintf(stderr, "stuntline: cannot write the screenshot '%s': folder '%s' does not exist\n",
                         o.screenshot.c_str(), parent.string().c_str());
            return kExitUsage;
        }
    }
    return std::nullopt;
}

// ---- the data folder and the profile's store ---------------------------------------------------------------

struct ProfileStore {
    std::filesystem::path dir;
    std::unique_ptr<engine::ProcessLock> lock;  // held for the whole run
    std::unique_ptr<engine::SettingsStore> store;
    std::string notice;  // what was repaired on the way in, for the player
};

// The wall clock and the platform; files, folders and the environment go through the platform from here on.
// Null (the problem said on stderr) when there is no content to play.
std::shared_ptr<engine::DesktopPlatform> InstallPlatform(const Options& o) {
    engine::InstallSystemWallClock();
    auto platform =
        std::make_shared<engine::DesktopPlatform>(engine::DesktopPlatformOptions{o.contentDir, o.dataDir, {}});
    engine::InstallPlatformIO(platform);
    if (platform->contentRoot().empty()) {
        std::fprintf(stderr, "stuntline: %s\n", platform->contentProblem().c_str());
        return nullptr;
    }
    return platform;
}

// Finds the data folder, takes its lock and opens the settings store (repairing a damaged one).
std::optional<int> OpenProfileStore(const Options& o, ProfileStore& p) {
    auto platform = InstallPlatform(o);
    if (!platform) return kExitFailed;
    auto dir = platform->DataDir();
    if (!dir.ok()) {
        std::fprintf(stderr, "stuntline: %s\n", dir.error.c_str());
        return kExitFailed;
    }
    p.dir = dir.path;
    auto locked = engine::ProcessLock::Acquire(p.dir);
    if (!locked.lock) {
        std::fprintf(stderr, "stuntline: %s\n", locked.error.c_str());
        if (!locked.heldElsewhere) return kExitFailed;
        std::fprintf(stderr, "  Quit the other one first, or give this one a folder of its own with --data-dir.\n");
        return kExitProfileInUse;
    }
    p.lock = std::move(locked.lock);
    auto opened = engine::SqliteSettingsStore::Open(p.dir);
    if (!opened.store) {
        std::fprintf(stderr, "stuntline: %s\n", opened.error.c_str());
        return kExitFailed;
    }
    p.store = std::move(opened.store);
    p.notice = std::move(opened.notice);
    return std::nullopt;
}

void PrintProfile(const game::UserData& u, const std::filesystem::path& dir) {
    std::printf("profile: %s\n", (dir / "settings.db").string().c_str());
    std::printf("  name %s, session %d, active days %d, last saved %s\n", u.name.c_str(), u.session, u.dayActive,
                u.lastActiveTime.empty() ? "never" : u.lastActiveTime.c_str());
    std::printf("  cash %d, diamonds %d\n", u.cash, u.diamond);
    std::printf("  Track levels open %d, VizuRivoz levels open %d, selected car %d\n", u.numTrackUnlocked,
                u.numTrackVizuRivozUnlocked, u.currentCarSelected);
    std::printf("  cars owned %zu, daily reward %s\n", u.carData.carIds.size(),
                u.tempData.IsDailyRewardAvailable() ? "available" : "claimed today");
    std::fflush(stdout);
}

// ---- the window (or none) ------------------------------------------------------------------------------------

struct Display {
    std::unique_ptr<engine::SdlSystem> sdl;
    std::unique_ptr<engine::SdlWindow> window;  // null when headless without a GL context
};

std::optional<int> OpenDisplay(const Options& o, Display& d) {
    // Video first: without a display there is nothing to do but say how to run without one.
    auto sdl = engine::SdlSystem::Init(o.headless);
    if (!sdl.system) {
        if (sdl.noDisplay) {
            std::fprintf(stderr,
                         "stuntline: %s.\n"
                         "  To run without a window: stuntline --headless [--frames N] [--screenshot FILE]\n"
                         "  To draw into a virtual display: xvfb-run -a stuntline ...\n",
                         sdl.error.c_str());
            return kExitNoDisplay;
        }
        std::fprintf(stderr, "stuntline: %s\n", sdl.error.c_str());
        return kExitFailed;
    }
    d.sdl = std::move(sdl.system);
    if (!d.sdl->videoAvailable()) return std::nullopt;
    // Without a window nothing is drawn unless a picture or the draw figures are asked for: no GL context, no
    // shaders compiled, no last frame drawn for nobody (most of a short headless run's time otherwise).
    if (o.headless && o.screenshot.empty() && !o.stats && !o.capture) return std::nullopt;
    std::string err;
    engine::WindowOptions wo;
    wo.width = o.width;
    wo.height = o.height;
    wo.hidden = o.headless;
    d.window = engine::SdlWindow::Create(wo, err);
    if (!d.window) {
        if (!o.headless) {
            std::fprintf(stderr, "stuntline: cannot open the window: %s\n", err.c_str());
            return kExitFailed;
        }
        engine::Log::Warn("headless: {}; running without drawing", err);
    }
    return std::nullopt;
}

// ---- the engine and what runs in it ----------------------------------------------------------------------------

struct Game {
    engine::GlRenderer* renderer = nullptr;  // owned by the engine; null when nothing is drawn
    std::unique_ptr<game::GameRun> run;      // null for the demo
    std::unique_ptr<game::CaptureRun> capture;  // --capture
};

std::optional<int> StartSubsystems(const Options& o, Display& d, engine::Engine& eng, Game& g);
std::optional<int> StartPlay(const Options& o, const ProfileStore& profile, engine::Engine& eng, Game& g);

// Facts, the store, deployment settings, renderer, audio, the profile keeper, and the scene that is played.
std::optional<int> SetUpEngine(const Options& o, ProfileStore& profile, Display& d, engine::Engine& eng, Game& g) {
    eng.facts().version = STL_VERSION;
    eng.facts().screenWidth = o.width;
    eng.facts().screenHeight = o.height;
    // No window and no picture asked for: no frame is ever drawn.
    eng.facts().framesDrawn = d.window != nullptr;
    if (d.window) d.window->UpdateFacts(eng.facts());
    engine::Settings::Install(std::move(profile.store));
    {
        // SDK key, ad unit ids, package id and version. A broken file stops here, naming the file and the field.
        auto deployment = engine::sdk::InstallDeploymentFile(engine::Io().configDir() / "deployment.json");
        if (!deployment.ok()) {
            std::fprintf(stderr, "stuntline: %s\n", deployment.error.c_str());
            return kExitFailed;
        }
    }
    engine::QualitySettings::SetQualityLevel(o.quality);
    eng.SetPlatform(std::make_unique<engine::SdlPlatform>(d.window.get()));
    if (auto failed = StartSubsystems(o, d, eng, g)) return failed;
    return StartPlay(o, profile, eng, g);
}

// The renderer (when there is a window) and the audio (when there is a player).
std::optional<int> StartSubsystems(const Options& o, Display& d, engine::Engine& eng, Game& g) {
    if (d.window) {
        try {
            engine::GlRenderer::Options ro;
            g.renderer = eng.EmplaceSubsystem<engine::GlRenderer>(ro);
            engine::Log::Info("renderer: {}", g.renderer->context().Describe());
            // Without a window only the last picture is wanted (for --screenshot).
            if (o.headless) g.renderer->set_drawEveryFrame(false);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "stuntline: the renderer cannot start: %s\n", e.what());
            return kExitFailed;
        }
    }
    if (!o.headless) eng.EmplaceSubsystem<engine::SdlAudio>();
    return std::nullopt;
}

// The profile keeper, what was repaired on the way in, and the scene that is played.
std::optional<int> StartPlay(const Options& o, const ProfileStore& profile, engine::Engine& eng, Game& g) {
    // The profile keeper lives for the whole run, so it saves when the application pauses or quits.
    {
        engine::ConstructionBatch batch;
        engine::GameObject* keeperGo = engine::GameObject::Create("SerializeEventHandler");
        keeperGo->AddComponent<game::SerializeEventHandler>();
        engine::DontDestroyOnLoad(keeperGo);
    }
    if (!profile.notice.empty()) {
        std::printf("notice: %s\n", profile.notice.c_str());
        engine::sdk::Toast::Show(profile.notice, engine::sdk::Toast::Length::Long);
    }
    if (o.demo) {
        eng.scenes().Register(0, "Demo", [](engine::Scene&) { game::BuildDemoScene(); });
        eng.scenes().LoadImmediately(0);
        return std::nullopt;
    }
    if (o.headless && !o.autoplay && o.frames == 0 && !o.capture)
        std::fprintf(stderr,
                     "stuntline: --headless without --autoplay: nobody drives or presses a button, so "
                     "the run goes nowhere (add --autoplay to let the autopilot play, or --frames N to stop)\n");
    game::GameRunOptions ro;
    ro.levelFile = o.levelFile;
    ro.gameVersion = STL_VERSION;
    ro.mode = o.mode;
    ro.level = o.level;
    ro.autoplay = o.autoplay;
    ro.fromHome = o.fromHome;
    ro.levels = o.levels;
    ro.printAnalytics = o.printAnalytics;
    ro.contentDir = engine::Io().contentRoot().string();
    g.run = std::make_unique<game::GameRun>(ro, stdout);
    if (!g.run->Start()) {
        std::fprintf(stderr, "stuntline: %s\n", g.run->error().c_str());
        return kExitUsage;
    }
    if (o.capture) g.capture = std::make_unique<game::CaptureRun>(*o.capture, ro.contentDir, stdout);
    return std::nullopt;
}

// ---- the frame loop ----------------------------------------------------------------------------------------

struct FrameFigures {
    std::vector<double> frameMs, renderMs, renderWallMs;
    std::vector<int> draws, triangles;
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

void RecordFrame(const Options& o, const Game& g, int frame, double dt, FrameFigures& figures) {
    if (g.renderer) {
        const engine::RenderStats& s = g.renderer->lastFrameStats();
        figures.frameMs.push_back(dt * 1000.0);
        figures.renderMs.push_back(s.cpuMs);
        figures.renderWallMs.push_back(s.wallMs);
        figures.draws.push_back(s.drawCalls);
        figures.triangles.push_back(s.triangles);
        if (o.stats)
            std::printf("frame %d: %.2f ms, renderer %.2f ms CPU, %d draw calls, %d triangles\n", frame, dt * 1000.0,
                        s.cpuMs, s.drawCalls, s.triangles);
    } else if (o.stats) {
        std::printf("frame %d: %.2f ms (not drawing)\n", frame, dt * 1000.0);
    }
}

// Writes the frame on screen to the --screenshot file. Returns an exit status on failure.
std::optional<int> WriteScreenshot(const Game& g, const std::string& file) {
    if (!g.renderer) {
        std::fprintf(stderr, "stuntline: cannot write the screenshot '%s': no OpenGL context, nothing was drawn\n",
                     file.c_str());
        return kExitFailed;
    }
    std::vector<uint8_t> px;
    int w = 0, h = 0;
    if (!g.renderer->ReadScreen(px, w, h)) {
        std::fprintf(stderr, "stuntline: cannot read the frame back for '%s'\n", file.c_str());
        return kExitFailed;
    }
    // The window's own alpha means nothing on screen: store the picture opaque.
    for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
    std::string err = engine::WritePNG(file, w, h, px);
    if (!err.empty()) {
        std::fprintf(stderr, "stuntline: %s\n", err.c_str());
        return kExitFailed;
    }
    std::printf("screenshot: %s (%dx%d)\n", file.c_str(), w, h);
    return std::nullopt;
}

// The frame times of a run without a window: --frame-time, varied by ±--frame-jitter from a fixed seed (a small
// generator of its own, so the same seed gives the same frames with any standard library).
class HeadlessFrames {
public:
    explicit HeadlessFrames(const Options& o) : base_(o.frameTime), jitter_(o.frameJitter), state_(o.frameSeed) {}
    double Next() {
        const double dt = Draw();
        total_ += dt;
        ++count_;
        return dt;
    }
    double total() const { return total_; }
    long count() const { return count_; }

private:
    double Draw() {
        if (jitter_ <= 0) return base_;
        // splitmix64
        state_ += 0x9E3779B97F4A7C15ull;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        const double u = static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0);  // [0, 1)
        return base_ * (1.0 + jitter_ * (2.0 * u - 1.0));
    }

    double base_, jitter_;
    uint64_t state_;
    double total_ = 0;
    long count_ = 0;
};

// Runs frames until the quit path ends the loop. Returns an exit status when the run fails inside it.
std::optional<int> RunFrames(const Options& o, const std::filesystem::path& dir, Display& d, engine::Engine& eng,
                             Game& g, FrameFigures& figures) {
    // A level run ends with its result when nobody is at the controls; a session from home only under autoplay.
    const bool endWithResult = g.run && (o.autoplay || (o.headless && !o.fromHome));
    // Ten minutes of game time a level (a session from home plays --levels of them).
    const double timeLimitSeconds = 600.0 * (o.fromHome ? o.levels : 1);
    engine::SdlEventPump pump(eng, d.window.get());
    engine::FramePacer pacer;
    HeadlessFrames headlessFrames(o);
    bool printedProfile = false;
    if (game::UserData::current) {
        PrintProfile(*game::UserData::current, dir);
        printedProfile = true;
    }
    bool quitPushed = false;
    // A --quality typed on the command line holds for the run: the loading manager applies the profile's setting
    // when it starts, so the typed level is put back after it, until the player picks one in the pause menu.
    int profileQuality = -1;  // the profile's setting when it was first seen
    bool qualityPinned = o.qualityGiven;
    for (int frame = 1;; ++frame) {
        if (o.frames > 0 && frame == o.frames) {
            // The last frame: leave the way a closed window does, so everything that saves on quit saves.
            engine::SdlEventPump::PushQuit();
            quitPushed = true;
        }
        if (quitPushed && g.renderer) g.renderer->DrawNextFrame();
        // Without a window only the frames that are written are drawn: the last one and every N-th.
        if (g.renderer && o.screenshotEvery > 0 && frame % o.screenshotEvery == 0) g.renderer->DrawNextFrame();
        pump.Pump();
        const engine::ApplicationFacts& f = eng.facts();
        pacer.set_targetFps(f.targetFrameRate > 0 ? f.targetFrameRate : f.refreshRate);
        if (d.window) d.window->SetSwapInterval(std::clamp(f.vSyncCount, 0, 4));
        const double dt = o.headless ? headlessFrames.Next() : pacer.FrameTime();
        eng.RunFrame(dt);
        if (qualityPinned && game::UserData::current) {
            if (profileQuality < 0) profileQuality = game::UserData::current->graphicQuality;
            if (game::UserData::current->graphicQuality != profileQuality)
                qualityPinned = false;  // the player's own choice from now on
            else if (engine::QualitySettings::GetQualityLevel() != o.quality)
                engine::QualitySettings::SetQualityLevel(o.quality);
        }
        if (g.run && !g.run->finished()) {
            g.run->AfterFrame();
            if (endWithResult && !g.run->finished() && engine::Time::realtimeSinceStartup() > timeLimitSeconds)
                g.run->Abandon("NO RESULT WITHIN " + std::to_string(static_cast<int>(timeLimitSeconds)) + " S");
            if (endWithResult && g.run->finished()) {
                engine::SdlEventPump::PushQuit();
                quitPushed = true;
            }
        }
        if (g.capture && !quitPushed) {
            g.capture->AfterFrame();
            if (g.capture->finished()) {
                engine::SdlEventPump::PushQuit();
                quitPushed = true;
            }
        }
        if (!printedProfile) {
            if (!game::UserData::current) {
                std::fprintf(stderr, "stuntline: the profile could not be loaded\n");
                return kExitFailed;
            }
            PrintProfile(*game::UserData::current, dir);
            printedProfile = true;
        }
        const bool last = eng.quitRequested();
        RecordFrame(o, g, frame, dt, figures);
        if (last && !o.screenshot.empty())
            if (auto failed = WriteScreenshot(g, o.screenshot)) return failed;
        if (!last && o.screenshotEvery > 0 && frame % o.screenshotEvery == 0) {
            const std::filesystem::path shot(o.screenshot);
            char number[16];
            std::snprintf(number, sizeof number, "-%06d", frame);
            const std::string file =
                (shot.parent_path() / (shot.stem().string() + number + shot.extension().string())).string();
            if (auto failed = WriteScreenshot(g, file)) return failed;
        }
        if (d.window) d.window->Swap();
        if (last && o.frameReport)
            std::printf("frames: %ld, game time %.2f s\n", headlessFrames.count(), headlessFrames.total());
        if (last) return std::nullopt;
        if (!o.headless) pacer.Wait();
    }
}

// ---- shutdown ----------------------------------------------------------------------------------------------

// What the quit path left unsaved gets a few more tries; what still fails is said plainly.
void FinishSaving() {
    const auto result = engine::Settings::SaveBeforeExit({}, engine::PauseRealTime);
    if (result.saved) return;
    const bool profile = std::find(result.unsavedKeys.begin(), result.unsavedKeys.end(),
                                   game::UserData::kSettingsKey) != result.unsavedKeys.end();
    std::fprintf(stderr,
                 "stuntline: NOT SAVED: %s could not be written after %d attempts (%s). %s since the last "
                 "successful save is lost.\n",
                 engine::SqliteSettingsStore::kFileName, result.attempts, result.error.c_str(),
                 profile ? "This session's progress (levels, cash, diamonds, cars)" : "A change to the settings");
}

void PrintSummary(const FrameFigures& figures) {
    auto avg = [](const auto& v) {
        return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
    };
    std::printf("summary: %zu frames, frame %.2f ms avg (p95 %.2f), renderer %.3f ms CPU avg (p95 %.3f, wall %.3f), "
                "%.1f draw calls, %.0f triangles per frame\n",
                figures.frameMs.size(), avg(figures.frameMs), Percentile(figures.frameMs, 0.95),
                avg(figures.renderMs), Percentile(figures.renderMs, 0.95), avg(figures.renderWallMs),
                avg(figures.draws), avg(figures.triangles));
}

// The phases in order. Objects go in the reverse order of their making: the engine (its objects, then the
// settings store) before the window, the data folder's lock last.
// --check-level and --replay: headless runs in engines of their own, with the player's data left alone.
std::optional<int> RunTool(const Options& o) {
    if (o.checkLevel.empty() && o.replayFile.empty()) return std::nullopt;
    auto platform = InstallPlatform(o);
    if (!platform) return kExitFailed;
    const std::string content = platform->contentRoot().string();
    if (!o.checkLevel.empty()) return game::CheckLevelFile(o.checkLevel, content, stdout, stderr);
    return game::CheckReplayFile(o.replayFile, o.levelFile, content, stdout, stderr);
}

int Run(int argc, char** argv) {
    Options options;
    if (auto done = ParseOptions(argc, argv, options)) return *done;
    // Without a window nothing is heard (no mixer is opened): the sounds keep their lengths, not their making.
    if (options.headless || !options.checkLevel.empty() || !options.replayFile.empty())
        engine::SoundSynth::SetSilent(true);
    if (auto done = RunTool(options)) return *done;
    ProfileStore profile;
    if (auto failed = OpenProfileStore(options, profile)) return *failed;
    if (!options.levelFile.empty()) {
        // A player's level pays nothing into the profile: the run plays on a copy of it in memory.
        auto copy = std::make_unique<engine::MemorySettingsStore>();
        for (const std::string& key : profile.store->Keys())
            if (auto v = profile.store->Get(key))
                std::visit([&](const auto& x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, int>) copy->SetInt(key, x);
                    else if constexpr (std::is_same_v<T, float>) copy->SetFloat(key, x);
                    else copy->SetString(key, x);
                }, *v);
        copy->Save();
        profile.store = std::move(copy);
        std::printf("level file %s: nothing of this run is saved to the profile\n", options.levelFile.c_str());
    }
    Display display;
    if (auto failed = OpenDisplay(options, display)) return *failed;
    engine::Engine eng;
    Game g;
    if (auto failed = SetUpEngine(options, profile, display, eng, g)) return *failed;
    FrameFigures figures;
    const auto failed = RunFrames(options, profile.dir, display, eng, g, figures);
    FinishSaving();
    if (failed) return *failed;
    if (options.stats && !figures.frameMs.empty()) PrintSummary(figures);
    std::fflush(stdout);
    if (g.capture) return g.capture->finished() ? g.capture->exitCode() : kExitFailed;
    const bool endWithResult = g.run && (options.autoplay || (options.headless && !options.fromHome));
    return endWithResult && g.run->finished() ? g.run->exitCode() : kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return Run(argc, argv); }
