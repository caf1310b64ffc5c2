// stuntline: the game binary.
//
// It loads the deployment settings (config/deployment.json) and the player profile from the per-user data folder
// and prints what it found, then opens the window and runs the frame loop (input and application events from SDL,
// one engine frame, drawing, buffer swap, frame-rate cap) until the window is closed. It plays one level of the
// game scene; until the home screen exists, going home from a level starts the selected level again.
//
//   --mode NAME       Track or VizuRivoz (default Track)
//   --level N         the level to play, counted from 1 (default 1)
//   --autoplay [STYLE] the autopilot drives; the run ends with the level's result (exit status 0 win, 1 lose);
//                     STYLE smooth (default) or keyboard (full steering, gas and brake keys, 0.15 s reaction)
//   --demo            the renderer's demo scene instead of the game
//   --headless        the same loop without a window (drawing offscreen when a GL context can be had), in steps
//                     of 1/60 s as fast as the machine goes; a level run ends with its result
//   --frames N        stop after N frames (through the same quit path as closing the window)
//   --screenshot FILE write the last frame as a PNG
//   --stats           per-frame figures (frame time, renderer CPU time of its thread, draw calls, triangles) and a
//                     summary (which adds the renderer's wall time)
//   --size WxH        window size (default 1280x720)
//   --quality N       graphics quality level 0..2 (default 2)
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "backends/common/system_clock.h"
#include "backends/gl/gl_renderer.h"
#include "backends/sdl/frame_pacer.h"
#include "backends/sdl/sdl_app.h"
#include "backends/sdl/sdl_audio.h"
#include "backends/sdl/sdl_input.h"
#include "content/demo/demo_scene.h"
#include "content/game_scene/game_runner.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/time/time.h"
#include "engine/log/log.h"
#include "engine/render/camera.h"
#include "engine/render/quality_settings.h"
#include "engine/render/texture.h"
#include "engine/storage/data_dir.h"
#include "engine/storage/settings_store.h"
#include "game/profile/serialize_event_handler.h"
#include "game/profile/user_data.h"
#include "game/session/autopilot.h"
#include "sdk/deployment.h"


#ifndef STL_VERSION
#define STL_VERSION "0.0.0"
#endif
#ifndef STL_SOURCE_DIR
#define STL_SOURCE_DIR "."
#endif

namespace {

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

bool ParseSize(const std::string& s, int& w, int& h) {
    unsigned a = 0, b = 0;
    char x = 0, extra = 0;
    if (std::sscanf(s.c_str(), "%u%c%u%c", &a, &x, &b, &extra) != 3 || (x != 'x' && x != 'X')) return false;
    if (a < 16 || b < 16 || a > 8192 || b > 8192) return false;
    w = static_cast<int>(a);
    h = static_cast<int>(b);
    return true;
}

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

}  // namespace

int main(int argc, char** argv) {
    CLI::App cli{"Stuntline: a stunt-driving game"};
    std::string dataDir, screenshot, size = "1280x720";
    std::string modeName = "Track";
    bool version = false, headless = false, stats = false, autoplay = false, demo = false;
    std::string autoplayStyle;
    int frames = 0, quality = 2, level = 1;
    cli.add_option("--data-dir", dataDir, "Folder for the profile and logs (default: $XDG_DATA_HOME/stuntline)");
    cli.add_flag("--version", version, "Print the version and exit");
    cli.add_flag("--headless", headless, "Run the same loop without a window");
    cli.add_option("--frames", frames, "Stop after this many frames")->check(CLI::PositiveNumber);
    cli.add_option("--screenshot", screenshot, "Write the last frame to this PNG file");
    cli.add_flag("--stats", stats, "Print frame time, renderer time, draw calls and triangles per frame");
    cli.add_option("--size", size, "Window size, WIDTHxHEIGHT")->default_str("1280x720");
    cli.add_option("--quality", quality, "Graphics quality level")->check(CLI::Range(0, 2));
    cli.add_option("--mode", modeName, "Game mode: Track or VizuRivoz")->default_str("Track");
    cli.add_option("--level", level, "Level to play, counted from 1")->check(CLI::PositiveNumber)->default_str("1");
    auto* autoplayOption = cli.add_option("--autoplay", autoplayStyle,
                                          "The autopilot drives (smooth, the default, or keyboard: only full steering, "
                                          "gas and brake keys with a human reaction delay); exit status 0 on a win, "
                                          "1 on a loss")
                               ->expected(0, 1);
    cli.add_flag("--demo", demo, "Show the renderer's demo scene instead of the game");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return cli.exit(e);
    }
    if (version) {
        std::printf("stuntline %s\n", STL_VERSION);
        return 0;
    }
    autoplay = autoplayOption->count() > 0;
    if (autoplay) {
        const auto style = game::ParseAutopilotStyle(autoplayStyle.empty() ? "smooth" : autoplayStyle);
        if (!style) {
            std::fprintf(stderr, "stuntline: --autoplay '%s' is not an autopilot style (smooth or keyboard)\n",
                         autoplayStyle.c_str());
            return 2;
        }
        game::Autopilot::startStyle = *style;
    }
    game::GameMode mode = game::GameMode::Track;
    if (!game::ParseGameMode(modeName, mode)) {
        std::fprintf(stderr, "stuntline: --mode '%s' is not a game mode (Track or VizuRivoz)\n", modeName.c_str());
        return 2;
    }
    int width = 1280, height = 720;
    if (!ParseSize(size, width, height)) {
        std::fprintf(stderr, "stuntline: --size '%s' is not WIDTHxHEIGHT (16..8192 each)\n", size.c_str());
        return 2;
    }
    if (!screenshot.empty()) {
        std::filesystem::path parent = std::filesystem::path(screenshot).parent_path();
        std::error_code ec;
        if (!parent.empty() && !std::filesystem::is_directory(parent, ec)) {
            std::fprintf(stderr, "stuntline: cannot write the screenshot '%s': folder '%s' does not exist\n",
                         screenshot.c_str(), parent.string().c_str());
            return 2;
        }
    }

    engine::InstallSystemWallClock();
    if (!dataDir.empty()) engine::SetDataDirOverride(dataDir);
    auto dir = engine::DataDir();
    if (!dir.ok()) {
        std::fprintf(stderr, "stuntline: %s\n", dir.error.c_str());
        return 1;
    }
    auto opened = engine::SqliteSettingsStore::Open(dir.path);
    if (!opened.store) {
        std::fprintf(stderr, "stuntline: %s\n", opened.error.c_str());
        return 1;
    }
    engine::Settings::Install(std::move(opened.store));

    // Video first: without a display there is nothing to do but say how to run without one.
    auto sdl = engine::SdlSystem::Init(headless);
    if (!sdl.system) {
        if (sdl.noDisplay) {
            std::fprintf(stderr,
                         "stuntline: %s.\n"
                         "  To run without a window: stuntline --headless [--frames N] [--screenshot FILE]\n"
                         "  To draw into a virtual display: xvfb-run -a stuntline ...\n",
                         sdl.error.c_str());
            return 3;
        }
        std::fprintf(stderr, "stuntline: %s\n", sdl.error.c_str());
        return 1;
    }

    std::unique_ptr<engine::SdlWindow> window;
    if (sdl.system->videoAvailable()) {
        std::string err;
        engine::WindowOptions wo;
        wo.width = width;
        wo.height = height;
        wo.hidden = headless;
        window = engine::SdlWindow::Create(wo, err);
        if (!window) {
            if (!headless) {
                std::fprintf(stderr, "stuntline: cannot open the window: %s\n", err.c_str());
                return 1;
            }
            engine::Log::Warn("headless: {}; running without drawing", err);
        }
    }

    engine::Engine eng;
    eng.facts().version = STL_VERSION;
    eng.facts().screenWidth = width;
    eng.facts().screenHeight = height;
    if (window) window->UpdateFacts(eng.facts());
    {
        // SDK key, ad unit ids, package id and version. A broken file stops here, naming the file and the field.
        auto deployment = engine::sdk::InstallDeploymentFile(std::filesystem::path(STL_SOURCE_DIR) / "config" /
                                                             "deployment.json");
        if (!deployment.ok()) {
            std::fprintf(stderr, "stuntline: %s\n", deployment.error.c_str());
            return 1;
        }
    }
    engine::QualitySettings::SetQualityLevel(quality);
    eng.SetPlatform(std::make_unique<engine::SdlPlatform>(window.get()));

    engine::GlRenderer* renderer = nullptr;
    if (window) {
        try {
            engine::GlRenderer::Options ro;
            ro.fontDirs = {std::string(STL_SOURCE_DIR) + "/content/fonts"};
            renderer = eng.EmplaceSubsystem<engine::GlRenderer>(ro);
            engine::Log::Info("renderer: {}", renderer->context().Describe());
            // Without a window only the last picture is wanted (for --screenshot).
            if (headless) renderer->set_drawEveryFrame(false);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "stuntline: the renderer cannot start: %s\n", e.what());
            return 1;
        }
    }
    if (!headless) eng.EmplaceSubsystem<engine::SdlAudio>();

    // The profile keeper lives for the whole run, so it saves when the application pauses or quits.
    {
        engine::ConstructionBatch batch;
        engine::GameObject* keeperGo = engine::GameObject::Create("SerializeEventHandler");
        keeperGo->AddComponent<game::SerializeEventHandler>();
        engine::DontDestroyOnLoad(keeperGo);
    }
    std::unique_ptr<game::GameRun> run;
    if (demo) {
        eng.scenes().Register(0, "Demo", [](engine::Scene&) { game::BuildDemoScene(); });
        eng.scenes().LoadImmediately(0);
    } else {
        if (!autoplay && !headless) {
            // Until the home screen exists, "home" goes straight back into the selected level.
            eng.scenes().Register(0, "Home", [](engine::Scene&) {
                engine::GameObject* cam = engine::GameObject::Create("Main Camera");
                cam->set_tag("MainCamera");
                cam->AddComponent<engine::Camera>();
                engine::Engine::Current().scenes().LoadScene(1);
            });
        }
        game::GameRunOptions ro;
        ro.mode = mode;
        ro.level = level;
        ro.autoplay = autoplay;
        ro.contentDir = std::string(STL_SOURCE_DIR) + "/content";
        run = std::make_unique<game::GameRun>(ro, stdout);
        if (!run->Start()) {
            std::fprintf(stderr, "stuntline: %s\n", run->error().c_str());
            return 2;
        }
    }
    // A level run ends with its result when nobody is at the controls.
    const bool endWithResult = run && (autoplay || headless);
    const double timeLimitSeconds = 600;

    engine::SdlEventPump pump(eng, window.get());
    engine::FramePacer pacer;
    FrameFigures figures;
    bool printedProfile = false;
    if (game::UserData::current) {
        PrintProfile(*game::UserData::current, dir.path);
        printedProfile = true;
    }
    int frame = 0;
    bool quitPushed = false;
    for (;;) {
        ++frame;
        if (frames > 0 && frame == frames) {
            // The last frame: leave the way a closed window does, so everything that saves on quit saves.
            engine::SdlEventPump::PushQuit();
            quitPushed = true;
        }
        if (quitPushed && renderer) renderer->DrawNextFrame();
        pump.Pump();
        const engine::ApplicationFacts& f = eng.facts();
        pacer.set_targetFps(f.targetFrameRate > 0 ? f.targetFrameRate : f.refreshRate);
        if (window) window->SetSwapInterval(std::clamp(f.vSyncCount, 0, 4));
        const double dt = headless ? 1.0 / 60.0 : pacer.FrameTime();
        eng.RunFrame(dt);
        if (run && !run->finished()) {
            run->AfterFrame();
            if (endWithResult && !run->finished() && engine::Time::realtimeSinceStartup() > timeLimitSeconds)
                run->Abandon("NO RESULT WITHIN 600 S");
            if (endWithResult && run->finished()) {
                engine::SdlEventPump::PushQuit();
                quitPushed = true;
            }
        }
        if (!printedProfile) {
            if (!game::UserData::current) {
                std::fprintf(stderr, "stuntline: the profile could not be loaded\n");
                return 1;
            }
            PrintProfile(*game::UserData::current, dir.path);
            printedProfile = true;
        }
        const bool last = eng.quitRequested();
        if (renderer) {
            const engine::RenderStats& s = renderer->lastFrameStats();
            figures.frameMs.push_back(dt * 1000.0);
            figures.renderMs.push_back(s.cpuMs);
            figures.renderWallMs.push_back(s.wallMs);
            figures.draws.push_back(s.drawCalls);
            figures.triangles.push_back(s.triangles);
            if (stats)
                std::printf("frame %d: %.2f ms, renderer %.2f ms CPU, %d draw calls, %d triangles\n", frame, dt * 1000.0,
                            s.cpuMs, s.drawCalls, s.triangles);
        } else if (stats) {
            std::printf("frame %d: %.2f ms (not drawing)\n", frame, dt * 1000.0);
        }
        if (last && !screenshot.empty()) {
            if (!renderer) {
                std::fprintf(stderr, "stuntline: cannot write the screenshot '%s': no OpenGL context, nothing was drawn\n",
                             screenshot.c_str());
                return 1;
            }
            std::vector<uint8_t> px;
            int w = 0, h = 0;
            if (!renderer->ReadScreen(px, w, h)) {
                std::fprintf(stderr, "stuntline: cannot read the frame back for '%s'\n", screenshot.c_str());
                return 1;
            }
            // The window's own alpha means nothing on screen: store the picture opaque.
            for (size_t i = 3; i < px.size(); i += 4) px[i] = 255;
            std::string err = engine::WritePNG(screenshot, w, h, px);
            if (!err.empty()) {
                std::fprintf(stderr, "stuntline: %s\n", err.c_str());
                return 1;
            }
            std::printf("screenshot: %s (%dx%d)\n", screenshot.c_str(), w, h);
        }
        if (window) window->Swap();
        if (last) break;
        if (!headless) pacer.Wait();
    }
    if (stats && !figures.frameMs.empty()) {
        auto avg = [](const auto& v) {
            return v.empty() ? 0.0 : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        };
        std::printf("summary: %zu frames, frame %.2f ms avg (p95 %.2f), renderer %.3f ms CPU avg (p95 %.3f, wall %.3f), "
                    "%.1f draw calls, %.0f triangles per frame\n",
                    figures.frameMs.size(), avg(figures.frameMs), Percentile(figures.frameMs, 0.95),
                    avg(figures.renderMs), Percentile(figures.renderMs, 0.95), avg(figures.renderWallMs),
                    avg(figures.draws),
                    avg(figures.triangles));
    }
    std::fflush(stdout);
    return endWithResult && run->finished() ? run->exitCode() : 0;
}
