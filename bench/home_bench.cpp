// Home scene figures. Run it under xvfb-run (it draws):
//
//   xvfb-run -a -s "-screen 0 1280x720x24" bench_home_bench
//
//   peak memory   the largest resident set of a headless three-level autoplay session through the menus (home,
//                 modes, level list, garage, drive, win, home, ...), measured first, before anything is drawn
//   cold start    from nothing (SDL, the window and its GL context, the renderer, the engine, the settings store,
//                 the deployment settings, a fresh profile, the home scene built from its data files) to the
//                 first home frame drawn and on screen. The loading sequence's fixed waits (the title fill, the
//                 6 s wait, the fade) come after that frame and are not in it. Target <= 0.5 s.
//   draw calls    of the home panel and of the garage once the loading panel has gone (target <= 150 each)
//
// Exit status 1 when a target is missed, 2 without a display.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "backends/common/desktop_platform.h"
#include "backends/gl/gl_renderer.h"
#include "backends/sdl/sdl_app.h"
#include "content/game_scene/game_runner.h"
#include "content/game_scene/game_scene.h"
#include "content/home_scene/home_scene.h"
#include "engine/app/wall_clock.h"
#include "engine/core/engine.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "game/frontend/main_menu_manager.h"
#include "game/profile/user_data.h"
#include "sdk/deployment.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kFrame = 1.0 / 60.0;

double MsSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) * 1024.0 / 1e6;  // kibibytes on Linux, in megabytes
}

void FreshGame() {
    engine::Settings::Install(std::make_unique<engine::MemorySettingsStore>());
    if (auto d = engine::sdk::InstallDeploymentFile(engine::Io().configDir() / "deployment.json"); !d.ok())
        std::fprintf(stderr, "%s\n", d.error.c_str());
    game::UserData::Unload();
    game::UserData::Load(false);
    game::MainMenuManager::loadRemoteConfigCachedData = false;
    game::MainMenuManager::playSceneLoaded = false;
}

// A three-level session through the menus without a window; false when it was not won.
bool Session(double& peakMb) {
    engine::Engine eng;
    FreshGame();
    game::GameRunOptions o;
    o.fromHome = true;
    o.autoplay = true;
    o.levels = 3;
    o.contentDir = engine::Io().contentRoot().string();
    std::FILE* sink = std::tmpfile();
    const int code = game::RunHeadlessGame(o, sink);
    if (sink) std::fclose(sink);
    peakMb = PeakRssMb();
    game::UserData::Unload();
    return code == 0;
}

// Runs frames (not drawn) until `done`, at most `seconds` of game time.
template <class F>
void RunUntil(engine::Engine& eng, F done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / kFrame) && !done(); ++i) eng.RunFrame(kFrame);
}

int DrawnFrame(engine::Engine& eng, engine::GlRenderer& r, engine::SdlWindow& w) {
    r.DrawNextFrame();
    eng.RunFrame(kFrame);
    w.Swap();
    return r.lastFrameStats().drawCalls;
}

void Tap(engine::Engine& eng, engine::Button* b) {
    const engine::Vector2 at = engine::EventSystem::ScreenCenterOf(b->gameObject());
    eng.input().QueueTouch(5, engine::TouchPhase::Began, at);
    eng.RunFrame(kFrame);
    eng.input().QueueTouch(5, engine::TouchPhase::Ended, at);
    eng.RunFrame(kFrame);
}

}  // namespace

int main() {
    engine::InstallPlatformIO(std::make_shared<engine::DesktopPlatform>());
    engine::Debug::SetLogEnabled(false);
    engine::SetWallClock(std::make_shared<engine::ManualWallClock>(engine::CivilTime{2026, 12, 22, 10, 0, 0}));
    const double rssAtStart = PeakRssMb();
    double sessionPeak = 0;
    const bool won = Session(sessionPeak);

    const auto t0 = Clock::now();
    auto sdl = engine::SdlSystem::Init(false, false);
    if (!sdl.system) {
        std::fprintf(stderr, "home_bench: %s (run it under xvfb-run)\n", sdl.error.c_str());
        return 2;
    }
    std::string err;
    engine::WindowOptions wo;
    auto window = engine::SdlWindow::Create(wo, err);
    if (!window) {
        std::fprintf(stderr, "home_bench: %s\n", err.c_str());
        return 2;
    }
    double coldMs = 0, homeDraws = 0, garageDraws = 0, buildMs = 0;
    {
        engine::Engine eng;
        window->UpdateFacts(eng.facts());
        auto* renderer = eng.EmplaceSubsystem<engine::GlRenderer>();
        renderer->set_drawEveryFrame(false);
        FreshGame();
        const auto tb = Clock::now();
        game::RegisterHomeScene(eng.scenes(), {engine::Io().contentRoot().string()});
        eng.scenes().LoadImmediately(game::kHomeSceneIndex);
        buildMs = MsSince(tb);
        DrawnFrame(eng, *renderer, *window);
        coldMs = MsSince(t0);

        // Past the fixed waits, without drawing them.
        RunUntil(eng, [] { return game::MainMenuManager::Instance && game::MainMenuManager::Instance->loadingDone; }, 15);
        RunUntil(eng, [] { return false; }, 0.7);  // the panel's fade
        DrawnFrame(eng, *renderer, *window);
        homeDraws = DrawnFrame(eng, *renderer, *window);
        Tap(eng, game::LastHomeSceneBuild().garageButton);
        RunUntil(eng, [] { return false; }, 1.5);  // the camera's move
        DrawnFrame(eng, *renderer, *window);
        garageDraws = DrawnFrame(eng, *renderer, *window);
        game::UserData::Unload();
    }

    std::printf("three-level session through the menus: %s; peak memory %.1f MB (%.1f MB at start)\n",
                won ? "won" : "NOT won", sessionPeak, rssAtStart);
    std::printf("cold start to the first home frame: %.0f ms (home scene build %.0f ms; fixed waits excluded; "
                "target <= 500 ms)\n",
                coldMs, buildMs);
    std::printf("draw calls: home panel %.0f, garage %.0f (target <= 150)\n", homeDraws, garageDraws);
    const bool ok = won && coldMs <= 500 && homeDraws <= 150 && garageDraws <= 150;
    return ok ? 0 : 1;
}
