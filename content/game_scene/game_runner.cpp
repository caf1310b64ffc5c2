#include "content/game_scene/game_runner.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <utility>
#include <vector>

#include "content/game_scene/game_scene.h"
#include "content/home_scene/home_scene.h"
#include "content/levels/level_loader.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/render/camera.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/rect_transform.h"
#include "game/frontend/boot_services.h"
#include "game/frontend/loading_manager.h"
#include "game/economy/daily_reward_popup.h"
#include "game/frontend/main_menu_manager.h"
#include "game/garage/garage_controller.h"
#include "game/frontend/rate_game_popup.h"
#include "game/frontend/track_complete_ui_controller.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/user_data.h"
#include "game/session/session_events.h"
#include "sdk/sdk_registry.h"
#include "sdk/sim/simulated_firebase.h"

namespace game {

bool ParseGameMode(const std::string& text, GameMode& mode) {
    std::string t = text;
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (t == "track") {
        mode = GameMode::Track;
        return true;
    }
    if (t == "vizurivoz") {
        mode = GameMode::VizuRivoz;
        return true;
    }
    return false;
}

namespace {

// The finger the run uses to press interface buttons (the player's fingers are 0..9).
constexpr int kRunnerFinger = 42;
// How long the run looks at a menu screen before it presses (its entry animation has ended by then).
constexpr double kLookSeconds = 1.5;
// The longest a level played at once waits for the analytics module before it loads (real seconds).
constexpr double kAnalyticsWait = 3.0;

bool Shown(engine::GameObject* go) { return go && go->activeInHierarchy(); }

// Interactable and on screen: every canvas group above it lets clicks through.
bool Clickable(engine::GameObject* go) {
    if (!Shown(go)) return false;
    for (engine::Transform* t = go->transform(); t; t = t->parent())
        if (auto* g = t->gameObject()->GetComponent<engine::CanvasGroup>())
            if (!g->interactable || g->alpha < 0.99f) return false;
    return true;
}

// The top-most widget at its centre is it or one of its children (nothing covers it).
bool OnTop(engine::GameObject* go) {
    engine::EventSystem* events = engine::EventSystem::current();
    if (!events) return false;
    const engine::RaycastResult hit = events->RaycastFirst(engine::EventSystem::ScreenCenterOf(go));
    if (!hit.isValid()) return false;
    for (const engine::Transform* t = hit.gameObject->transform(); t; t = t->parent())
        if (t == go->transform()) return true;
    return false;
}

}  // namespace

struct GameRun::State {
    GameRunOptions options;
    std::FILE* out = stdout;
    std::string error;
    bool started = false;
    bool finished = false;
    int exitCode = 2;
    size_t analyticsSeen = 0;
    int cash = 0, diamond = 0;
    bool winShown = false, rateShown = false, unlockShown = false;
    double dailyAt = -1;  // game time the daily reward popup opened, -1 while it is closed
    double winAt = -1, loseAt = -1;
    std::string loseTitle;
    bool homePressed = false;
    int tapStage = 0;  // 0 none, 1 finger down, 2 released
    bool released = false;  // the finger was lifted this frame
    engine::Vector2 tapAt;
    bool levelError = false;
    bool firstLoadPending = false;  // a level played at once, waiting for the analytics module
    double bootAt = 0;
    // From home
    std::vector<std::pair<std::string, bool>> shown;  // screens by name, shown last frame
    engine::Ref<MainMenuManager> homeSeen;
    int stage = 0;  // 0 home, 1 modes, 2 level list, 3 garage, 4 playing
    double stageAt = 0;
    double homeAt = 0;  // game time of the last press of the win screen's Home  // game time the stage began: a player looks at a screen a moment before pressing
    int won = 0;
    engine::Ref<engine::GameObject> pendingTap;

    void Line(const std::string& s) {
        std::fprintf(out, "%s\n", s.c_str());
        std::fflush(out);
    }
    // Starts a player's tap on the widget (down now, up with the next call to Step). False while it cannot be
    // pressed.
    bool Tap(engine::GameObject* go) {
        if (tapStage != 0 || released || !Clickable(go) || !OnTop(go)) return false;
        tapAt = engine::RectTransformUtility::ScreenCenter(static_cast<engine::RectTransform*>(go->transform()));
        engine::Engine::Current().input().QueueTouch(kRunnerFinger, engine::TouchPhase::Began, tapAt);
        tapStage = 1;
        return true;
    }
    // Lifts the finger of a tap begun in the previous frame.
    void ReleaseTap() {
        released = false;
        if (tapStage != 1) return;
        released = true;  // the next tap waits a frame, so the finger is seen lifted
        engine::Engine::Current().input().QueueTouch(kRunnerFinger, engine::TouchPhase::Ended, tapAt);
        tapStage = 0;
    }
    void ResetLevel() {
        winShown = rateShown = unlockShown = homePressed = false;
        winAt = loseAt = -1;
        loseTitle.clear();
    }
    void Finish(int code, const std::string& line) {
        if (finished) return;
        Line(line);
        finished = true;
        exitCode = code;
    }
};

GameRun::GameRun(GameRunOptions options, std::FILE* out) : s_(std::make_unique<State>()) {
    s_->options = std::move(options);
    s_->out = out ? out : stdout;
}

GameRun::~GameRun() { SessionEvents::Clear(); }

bool GameRun::finished() const { return s_->finished; }
int GameRun::exitCode() const { return s_->exitCode; }
const std::string& GameRun::error() const { return s_->error; }

void GameRun::Abandon(const std::string& reason) { s_->Finish(1, fmt::format("result: lose \"{}\"", reason)); }

bool GameRun::Start() {
    State& s = *s_;
    const GameRunOptions& o = s.options;
    if (o.levels < 1) {
        s.error = fmt::format("--levels {}: expected 1 or more", o.levels);
        return false;
    }
    auto cat = LoadLevelCatalogue((std::filesystem::path(o.contentDir) / "levels").string());
    if (!cat.ok()) {
        s.error = cat.error;
        return false;
    }
    const size_t count = o.mode == GameMode::VizuRivoz ? cat->vizuRivoz.size() : cat->track.size();
    if (!o.fromHome && (o.level < 1 || static_cast<size_t>(o.level) > count)) {
        s.error = fmt::format("--level {}: {} has levels 1 to {}", o.level, ToString(o.mode), count);
        return false;
    }
    engine::Engine& eng = engine::Engine::Current();
    GameMode fileMode = o.mode;
    if (!o.levelFile.empty()) {
        auto def = LoadLevelFile(o.levelFile);
        if (!def.ok()) {
            s.error = def.error;
            return false;
        }
        fileMode = def->mode;
        // Home from a player's level ends the run.
        if (!eng.scenes().HasScene(kHomeSceneIndex))
            eng.scenes().Register(kHomeSceneIndex, "Home", [](engine::Scene&) { engine::Application::Quit(); });
    }
    if (!UserData::current) UserData::Load(false);
    UserData& profile = *UserData::current;
    if (!o.levelFile.empty()) {
        profile.currentModeSelected = fileMode;
        profile.currentTrackSelected = 0;
    } else if (!o.fromHome) {
        profile.currentModeSelected = o.mode;
        profile.currentTrackSelected = o.level - 1;
    }
    s.cash = profile.cash;
    s.diamond = profile.diamond;

    SessionEvents::Clear();
    SessionEvents::listeners.push_back([&s](const std::string& kind, const std::string& detail) {
        if (kind == "lose") {
            s.Line(fmt::format("popup lose \"{}\"", detail));
            if (s.loseTitle.empty()) {
                s.loseTitle = detail;
                s.loseAt = engine::Time::time();
            }
        } else if (kind == "level_error") {
            s.Line("error " + detail);
            s.levelError = true;
        } else if (kind == "out_of_range") {
            s.Line("out of range");
        } else if (kind == "win") {
            // the popup poll reports it
        } else {
            s.Line(detail.empty() ? kind : kind + " " + detail);
        }
    });

    // Services that come up at boot and survive loads. A level played at once waits for the analytics
    // module's answer (a fraction of a second, at most kAnalyticsWait), so its level-start event is not dropped.
    if (!o.fromHome) {
        engine::ConstructionBatch batch;
        LoadingManager::Instance();
    }
    StartProcessServices();
    if (!eng.scenes().HasScene(kHomeSceneIndex)) RegisterHomeScene(eng.scenes(), HomeSceneOptions{o.contentDir});
    GameSceneOptions gso;
    gso.contentDir = o.contentDir;
    gso.autoplay = o.autoplay;
    gso.levelFile = o.levelFile;
    gso.gameVersion = o.gameVersion;
    RegisterGameScene(eng.scenes(), gso);
    if (o.fromHome) eng.scenes().LoadScene(kHomeSceneIndex);
    else s.firstLoadPending = true;
    s.bootAt = engine::Time::realtimeSinceStartup();
    s.started = true;
    return true;
}

void GameRun::AfterFrame() {
    State& s = *s_;
    if (!s.started || s.finished) return;
    engine::Engine& eng = engine::Engine::Current();
    if (s.firstLoadPending) {
        if (!AnalyticsAnswered() && engine::Time::realtimeSinceStartup() - s.bootAt < kAnalyticsWait) return;
        s.firstLoadPending = false;
        eng.scenes().LoadScene(kGameSceneIndex);
        return;
    }

    // Analytics events, by name, when asked for (the analytics file in the data folder has them all anyway).
    auto* a = dynamic_cast<engine::sdk::SimulatedAnalytics*>(&engine::sdk::Sdks::Analytics());
    if (a && s.options.printAnalytics) {
        const auto fresh = a->recordsFrom(s.analyticsSeen);
        for (const auto& r : fresh)
            if (r.kind == engine::sdk::SimulatedAnalytics::Record::Kind::Event) s.Line("analytics " + r.name);
        s.analyticsSeen += fresh.size();
    }
    // Balances.
    if (UserData* p = UserData::current) {
        if (p->cash != s.cash || p->diamond != s.diamond) {
            s.Line(fmt::format("reward cash {:+d} diamonds {:+d}", p->cash - s.cash, p->diamond - s.diamond));
            s.cash = p->cash;
            s.diamond = p->diamond;
        }
    }
    if (s.levelError) {
        s.Finish(2, "result: error");
        return;
    }

    const engine::Scene* active = eng.scenes().GetActiveScene();
    const bool inGame = active && active->buildIndex() == kGameSceneIndex;
    UIManager* ui = UIManager::Instance.get();
    if (inGame && ui) {
        if (!s.winShown && ui->popupWin && Shown(ui->popupWin->gameObject())) {
            s.winShown = true;
            s.winAt = engine::Time::time();
            s.Line("popup win");
        }
        if (!s.rateShown && ui->popupRate && Shown(ui->popupRate->gameObject())) {
            s.rateShown = true;
            s.Line("popup rate");
        }
    }
    const bool playerSession = s.options.fromHome && !s.options.autoplay;  // a loss only sends the player home
    if (!playerSession && !s.loseTitle.empty() && engine::Time::time() - s.loseAt >= 1.0) {
        s.Finish(1, fmt::format("result: lose \"{}\"", s.loseTitle));
        return;
    }
    if (s.options.fromHome) {
        SessionFrame();
        return;
    }
    if (!s.winShown) return;
    if (!s.options.autoplay) {
        s.Finish(0, "result: win");
        return;
    }
    // Autoplay leaves through the win screen's Home button once it can be pressed.
    if (!inGame) {
        if (s.homePressed) s.Finish(0, "result: win");
        return;
    }
    const GameSceneBuild& b = LastGameSceneBuild();
    s.ReleaseTap();
    if (ui && ui->popupRate && Shown(ui->popupRate->gameObject())) {
        // The rating request after a win (Track 3's first win asks): not now.
        if (b.ui.rateCloseButton && s.Tap(b.ui.rateCloseButton->gameObject())) s.Line("press rate close");
        return;
    }
    if (!s.homePressed && engine::Time::time() - s.winAt > 1.0 && b.ui.winHomeButton &&
        s.Tap(b.ui.winHomeButton->gameObject())) {
        s.homePressed = true;
        s.Line("press home");
    }
}

// One frame of a run from home: the screens shown, and with autoplay the player's next press.
void GameRun::SessionFrame() {
    State& s = *s_;
    s.ReleaseTap();
    engine::Engine& eng = engine::Engine::Current();
    const engine::Scene* active = eng.scenes().GetActiveScene();
    const int scene = active ? active->buildIndex() : -1;
    MainMenuManager* m = MainMenuManager::Instance.get();
    const HomeSceneBuild& hb = LastHomeSceneBuild();
    const bool homeUp = scene == kHomeSceneIndex && m && m->loadingDone;
    UserData* p = UserData::current;

    // Screens, by name, when they come into view.
    auto screen = [&](const std::string& name, bool on) {
        auto it = std::find_if(s.shown.begin(), s.shown.end(), [&](const auto& e) { return e.first == name; });
        if (it == s.shown.end()) it = s.shown.insert(s.shown.end(), {name, false});
        if (on && !it->second) {
            std::string line = "screen " + name;
            if (name == "home" && p)
                line += fmt::format(" cash {} diamonds {} tracks {}", p->cash, p->diamond,
                                    MainMenuManager::ProgressText(p->numTrackUnlocked));
            if (name == "game" && p)
                line += fmt::format(" {} {}", ToString(p->currentModeSelected), p->currentTrackSelected + 1);
            s.Line(line);
        }
        it->second = on;
    };
    screen("home", homeUp && Shown(m->popupHome.get()));
    screen("modes", homeUp && Shown(m->goScrollMode.get()));
    screen("levels Track", homeUp && Shown(m->goScrollTrack.get()));
    screen("levels VizuRivoz", homeUp && Shown(m->goScrollVizuRivoz.get()));
    screen("garage", homeUp && Shown(m->popupGarage.get()));
    const bool inGame = scene == kGameSceneIndex && UIManager::Instance.get();
    screen("game", inGame);

    // (The win and rating popups of a level are reported by AfterFrame.)
    if (!s.options.autoplay) {
        // A player at the controls: every level is reported, none ends the run.
        if (homeUp) s.ResetLevel();
        return;
    }

    if (inGame) {
        const GameSceneBuild& b = LastGameSceneBuild();
        UIManager* ui = UIManager::Instance.get();
        if (s.winShown && ui->popupRate && Shown(ui->popupRate->gameObject())) {
            // The rating request after a win: not now.
            if (b.ui.rateCloseButton && s.Tap(b.ui.rateCloseButton->gameObject())) s.Line("press rate close");
            return;
        }
        // Home from the win screen, once (an interstitial may show before the home scene loads).
        if (s.winShown && !s.homePressed && engine::Time::time() - s.winAt > 1.0 && b.ui.winHomeButton &&
            s.Tap(b.ui.winHomeButton->gameObject())) {
            s.homePressed = true;
            s.Line("press home");
        }
        return;
    }
    if (!homeUp) return;
    if (m != s.homeSeen.get()) {
        if (s.homePressed) ++s.won;
        s.homeSeen = m;
        s.stage = 0;
        s.stageAt = engine::Time::time();
        s.ResetLevel();
    }
    if (s.won >= s.options.levels) {
        s.Finish(0, "result: win");
        return;
    }
    // The daily reward popup, when it opens: the reward is claimed (the plain claim), and the run goes on once the
    // popup has closed.
    if (DailyRewardPopup* d = m->popupDailyReward.get(); d && Shown(d->gameObject())) {
        if (s.dailyAt < 0) {
            s.dailyAt = engine::Time::time();
            s.Line("popup daily");
        }
        if (engine::Time::time() - s.dailyAt >= kLookSeconds && d->buttonClaim && Shown(d->buttonClaim.get()) &&
            s.Tap(d->buttonClaim.get()))
            s.Line("press daily claim");
        return;
    }
    s.dailyAt = -1;
    if (engine::Time::time() - s.stageAt < kLookSeconds) return;
    const int stageBefore = s.stage;
    switch (s.stage) {
        case 0:
            if (hb.playButton && s.Tap(hb.playButton->gameObject())) s.stage = 1;
            break;
        case 1:
            if (hb.modeTrackButton && s.Tap(hb.modeTrackButton->gameObject())) s.stage = 2;
            break;
        case 2: {
            // The last open level: the one the list scrolls into view.
            const int n = static_cast<int>(m->trackItems.size());
            const int pick = std::clamp(p ? p->numTrackUnlocked - 1 : 0, 0, std::max(n - 1, 0));
            if (pick < n && m->trackItems[static_cast<size_t>(pick)] &&
                s.Tap(m->trackItems[static_cast<size_t>(pick)]->gameObject()))
                s.stage = 3;
            break;
        }
        case 3:
            if (hb.garagePlayButton && s.Tap(hb.garagePlayButton->gameObject())) {
                s.stage = 4;
                s.ResetLevel();
            }
            break;
        default:
            break;
    }
    if (s.stage != stageBefore) s.stageAt = engine::Time::time();
}

int RunHeadlessGame(const GameRunOptions& options, std::FILE* out) {
    GameRun run(options, out);
    if (!run.Start()) {
        std::fprintf(out ? out : stdout, "error %s\nresult: error\n", run.error().c_str());
        return 2;
    }
    engine::Engine& eng = engine::Engine::Current();
    const double start = engine::Time::realtimeSinceStartup();
    const double limit = options.timeLimitSeconds * (options.fromHome ? std::max(1, options.levels) : 1);
    while (!run.finished() && !eng.quitRequested()) {
        eng.RunFrame(1.0 / 60.0);
        run.AfterFrame();
        if (engine::Time::realtimeSinceStartup() - start > limit)
            run.Abandon(fmt::format("NO RESULT WITHIN {:.0f} S", limit));
    }
    return run.exitCode();
}

}  // namespace game
