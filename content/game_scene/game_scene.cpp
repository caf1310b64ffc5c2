/*
 * Builds the playable game scene for the level that the profile selects and hands back pointers to
 * what it made. The builder first settles the level's data, and any failure there or in the car
 * catalogue leaves through one refusal path before a scene object is created. After that the order
 * follows the references: interface, level template, spawn and zones, camera, then the manager
 * that is wired to them, and last the optional autopilot and the run records. Two function-local
 * statics outlive a build: the last result and the level templates, both reset when the next build
 * starts.
 */
#include "content/game_scene/game_scene.h"

#include <fmt/format.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "content/game_scene/track_textures.h"
#include "content/game_scene/track_visuals.h"
#include "content/records/records_ui.h"
#include "content/levels/level_loader.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/log/log.h"
#include "engine/math/quaternion.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics_world.h"
#include "engine/render/camera.h"
#include "engine/render/light.h"
#include "engine/render/particle_system.h"
#include "engine/ui/event_system.h"
#include "game/frontend/music_player.h"
#include "game/cameras/camera_helpers.h"
#include "game/cameras/camera_rig.h"
#include "game/cameras/drive_camera_controller.h"
#include "game/cameras/level_intro.h"
#include "game/driver/driver_figure.h"
#include "game/frontend/loading_manager.h"
#include "game/frontend/track_complete_ui_controller.h"
#include "game/profile/user_data.h"
#include "game/session/autopilot.h"
#include "game/session/game_manager.h"
#include "game/session/game_vehicle_rules.h"
#include "game/session/session_events.h"
#include "game/session/track_data.h"
#include "vehicle/vehicle_system.h"

namespace game {

namespace {

// Holds the result behind LastGameSceneBuild. That function returns a reference to this same
// object, so a caller that keeps the reference sees it change with the next build. The pointers
// inside do not own the scene objects.
GameSceneBuild& Last() {
    static GameSceneBuild last;
    return last;
}

// The level templates of the previous build: they hold references to that scene's objects, so every build
// makes its own and removes the old ones.
std::vector<engine::Ref<engine::GameObject>>& Templates() {
    static std::vector<engine::Ref<engine::GameObject>> list;
    return list;
}

// Runs before a new template is made. Empty refs are skipped, and the list is cleared only after
// the loop because the loop walks it.
void DropOldTemplates() {
    for (auto& t : Templates())
        if (t) engine::DestroyImmediate(t.get());
    Templates().clear();
}

// Creates one effect object: the preset fills in the particle settings, then playOnAwake is set on
// top so that the preset cannot decide it. The object is returned inactive, so whoever wants the
// effect has to activate it.
engine::GameObject* Effect(const std::string& name, void (*preset)(engine::ParticleSystem&), bool followCar) {
    engine::GameObject* go = engine::GameObject::Create(name);
    auto* ps = go->AddComponent<engine::ParticleSystem>();
    preset(*ps);
    ps->playOnAwake = true;
    if (followCar) go->AddComponent<FollowTarget>();
    go->SetActive(false);
    return go;
}

// Intro chain of a level template: components plus the timings of the level file.
void WireIntro(engine::GameObject* levelTemplate, const LevelDefinition& def, TrackTransitionUIController* fade) {
    engine::Transform* introTf = levelTemplate->transform()->Find("Intro");
    if (!introTf) return;
    LevelIntro* intro = AddLevelIntro(introTf->gameObject());
    if (!intro) return;
    intro->transitionUI = fade;
    for (size_t i = 0; i < def.intro.size(); ++i) {
        // Child 0 of the intro object is not a camera point, hence the offset: intro[0] goes to
        // child 1, intro[1] to child 2. An entry whose child or component is missing is skipped,
        // and the later entries keep their own positions.
        engine::Transform* pt = introTf->GetChild(static_cast<int>(i) + 1);
        auto* cp = pt ? pt->gameObject()->GetComponent<LevelIntroCameraPoint>() : nullptr;
        if (!cp) continue;
        cp->translateDuration = def.intro[i].translateDuration;
        cp->rotateDuration = def.intro[i].rotateDuration;
        cp->endDelayTime = def.intro[i].endDelayTime;
    }
}

struct LoadedLevels {
    std::vector<LevelDefinition> track, vizuRivoz;
    // A slot that was not read also has an empty error, next to a default LevelDefinition. An
    // empty error therefore proves a successful load only for the played slot.
    std::vector<std::string> trackErrors, vizuRivozErrors;  // per entry; empty when it loaded
};

// Refuses the run: nothing of the level is built, the player is told which level failed and sent home.
GameSceneBuild Refuse(GameSceneBuild build, GameMode mode, int levelNumber) {
    engine::Log::Error("Game scene: {}", build.error);
    SessionEvents::Emit("level_error", build.error);
    const std::string msg = LevelLoadFailureMessage(mode, levelNumber);
    LoadingManager::Instance()->ShowMessage(msg);
    engine::SceneManager& scenes = engine::Engine::Current().scenes();
    // Without a registered home scene the refusal ends here, and the error can still be read from
    // the returned build.
    if (scenes.HasScene(kHomeSceneIndex)) scenes.LoadScene(kHomeSceneIndex);
    Last() = build;
    return build;
}

}  // namespace

std::string LevelLoadFailureMessage(GameMode mode, int levelNumber) {
    return fmt::format("Level {} of {} could not be loaded", levelNumber, ToString(mode));
}

void RegisterGameScene(engine::SceneManager& scenes, GameSceneOptions options) {
    // The options are captured by copy, so each load of the scene reuses them after the caller's
    // own object is gone. Their replay member is a plain pointer: the copy shares the ReplayData,
    // which must stay alive as long as the scene can be loaded.
    scenes.Register(kGameSceneIndex, "Game", [options](engine::Scene&) { BuildGameScene(options); });
}

const GameSceneBuild& LastGameSceneBuild() { return Last(); }

GameSceneBuild BuildGameScene(const GameSceneOptions& options) {
    GameSceneBuild build;
    // Cleared before anything can fail, so the pointers of the previous scene are not reported as
    // the current build.
    Last() = {};
    DropOldTemplates();
    if (!UserData::current) UserData::Load(false);
    UserData& profile = *UserData::current;
    const GameMode mode = profile.currentModeSelected;
    const int track = profile.currentTrackSelected;
    const std::filesystem::path content(options.contentDir);
    const std::string levelsDir = (content / "levels").string();

    // Levels.
    auto catalogue = LoadLevelCatalogue(levelsDir);
    if (!catalogue.ok()) {
        build.error = catalogue.error;
        // The profile counts tracks from 0 and the message counts from 1, so track 2 is reported
        // as level 3.
        return Refuse(build, mode, track + 1);
    }
    LoadedLevels levels;
    // Only the played level's file is read (its slot is the only one that gets a template; the home scene's
    // level list reads them all): reading and checking every level file would be most of a scene load.
    const auto& playedFiles = mode == GameMode::VizuRivoz ? catalogue->vizuRivoz : catalogue->track;
    const int fileCount = static_cast<int>(playedFiles.size());
    // Wraps the track number into the list, negative values included, since % keeps the sign in
    // C++. With 5 files, track 7 gives 2, and track -1 gives (-1 + 5) % 5 = 4.
    const size_t played = fileCount > 0 ? static_cast<size_t>(((track % fileCount) + fileCount) % fileCount) : 0;
    auto readAll = [&](const std::vector<std::string>& files, std::vector<LevelDefinition>& defs,
                       std::vector<std::string>& errors, GameMode expected) {
        for (const std::string& f : files) {
            // defs.size() serves as the index of the current file, because each pass adds exactly
            // one entry to both lists. Skipped files must add their blanks too, or the slots would
            // no longer line up with the catalogue.
            if (expected != mode || defs.size() != played) {
                errors.emplace_back();
                defs.emplace_back();
                continue;
            }
            auto def = LoadLevelFile((std::filesystem::path(levelsDir) / f).string());
            // A file that loads but declares the other mode is turned into a failure, so a level
            // cannot be played under the wrong mode's rules because of a catalogue mix-up.
            if (def.ok() && def->mode != expected)
                def = engine::LoadResult<LevelDefinition>::Fail(
                    fmt::format("{}: mode: expected \"{}\" (the catalogue lists it under {})", def->file,
                                ToString(expected), ToString(expected)));
            errors.push_back(def.ok() ? std::string() : def.error);
            defs.push_back(def.ok() ? *def : LevelDefinition{});
            if (!def.ok()) engine::Log::Error("Game scene: {}", def.error);
        }
    };
    readAll(catalogue->track, levels.track, levels.trackErrors, GameMode::Track);
    readAll(catalogue->vizuRivoz, levels.vizuRivoz, levels.vizuRivozErrors, GameMode::VizuRivoz);

    const bool vizu = mode == GameMode::VizuRivoz;
    // For a mode that is neither of the two, readAll has read nothing. Track is passed to the
    // refusal so that the message names a known mode, while build.error keeps the number found.
    if (mode != GameMode::Track && !vizu) {
        build.error = fmt::format("profile: currentModeSelected: expected Track or VizuRivoz, found {}",
                                  static_cast<int>(mode));
        return Refuse(build, GameMode::Track, track + 1);
    }
    auto& defs = vizu ? levels.vizuRivoz : levels.track;
    auto& errors = vizu ? levels.vizuRivozErrors : levels.trackErrors;
    const int count = static_cast<int>(defs.size());
    // Must give the same index as `played` above. The two agree because defs has one entry per
    // catalogue file; if they differed, a blank level would be chosen with no error to stop it.
    const size_t selected = static_cast<size_t>(((track % count) + count) % count);
    if (!options.levelFile.empty() && selected < defs.size()) {
        PlayerLevel own = LoadPlayerLevel(options.levelFile, mode);
        if (!own.error.empty()) {
            build.error = own.error;
            return Refuse(build, mode, track + 1);
        }
        defs[selected] = std::move(own.level);
        // The player's level replaces the slot, so an error from the catalogue's own file no
        // longer matters. This has to happen before the check below, which would otherwise refuse
        // the run.
        errors[selected].clear();
    }
    if (!errors[selected].empty()) {
        build.error = errors[selected];
        return Refuse(build, mode, track + 1);
    }
    // Refers into defs, so the list must not grow or be reassigned from here on.
    const LevelDefinition& level = defs[selected];
    build.levelName = level.name;

    // World.
    engine::Engine& eng = engine::Engine::Current();
    if (!eng.FindSubsystem<engine::EventSystem>()) eng.EmplaceSubsystem<engine::EventSystem>();
    engine::PhysicsWorld::Ensure();
    engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
    // The car catalogue is read only while the vehicle system has no templates, so later loads of
    // the scene skip the disk.
    if (vehicles.templateCount() == 0) {
        auto cars = vehicles.LoadCatalogue((content / "cars").string());
        if (!cars.ok()) {
            build.error = cars.error;
            return Refuse(build, mode, track + 1);
        }
    }
    if (!vehicles.playerRules) vehicles.playerRules = std::make_shared<GameVehicleRules>();
    vehicles.onCarBuilt = [](engine::CarController& car) { SeatDriver(car); };

    engine::RenderSettings::set_ambientLight(engine::Color(0.45f, 0.47f, 0.55f, 1));
    engine::GameObject* sun = engine::GameObject::Create("Sun");
    sun->transform()->set_rotation(engine::Quaternion::Euler(50, -40, 0));
    auto* light = sun->AddComponent<engine::Light>();
    light->intensity = 1.0f;
    engine::RenderSettings::set_sun(light);

    // Interface first: the level templates and the manager refer to its objects.
    build.ui = BuildGameSceneUI();
    CreateMusic(options.contentDir, MusicSet::Level, /*playOnStart=*/true);
    if (build.ui.popupWin) build.ui.popupWin->rewardCash = level.rewards.cash;  // the level's own base cash

    // The level lists of both modes, one slot per level. Only the level being played gets its template: every
    // other level is played through a scene load, which builds this scene anew, so generating their meshes and
    // colliders here would be thrown away. A slot stays empty, too, for a level that failed to load.
    auto makeTemplates = [&](const std::vector<LevelDefinition>& list, const std::vector<std::string>& errs,
                             bool playedMode) {
        std::vector<engine::Ref<engine::GameObject>> out;
        for (size_t i = 0; i < list.size(); ++i) {
            // Empty slots keep the index of a level in the manager's list equal to its index in
            // the catalogue.
            if (!errs[i].empty() || !playedMode || i != selected) {
                out.emplace_back();
                continue;
            }
            engine::GameObject* t = BuildLevelTemplate(list[i]);
            // Pairs child i of "Pieces" with pieces[i] of the definition, so it needs the same
            // definition the template was built from.
            ApplyTrackLook(t, list[i]);
            DressTrackVisuals(t, list[i]);
            WireIntro(t, list[i], build.ui.transition);
            if (auto* tl = t->GetComponent<TrackLevel>()) {
                tl->directionLight = light;
                tl->skyboxMaterial = engine::SkyPresets::Make(list[i].sky);
            }
            // Recorded here as well as in the returned list, so that DropOldTemplates can find the
            // template at the next build.
            Templates().emplace_back(t);
            out.emplace_back(t);
        }
        return out;
    };

    // Scene objects of the session.
    engine::GameObject* spawn = engine::GameObject::Create("SpawnPoint");
    spawn->transform()->set_position(level.spawn);
    // The heading is the same for each level; only the position comes from the level file.
    spawn->transform()->set_rotation(engine::Quaternion::Euler(0, 90, 0));
    engine::GameObject* trackParent = engine::GameObject::Create("Track");
    engine::GameObject* outTrack = engine::GameObject::Create("OutZoneTrack");
    engine::GameObject* outVizu = engine::GameObject::Create("OutZoneVizuRivoz");
    // Both groups exist in each build because the manager refers to both, but only the played
    // mode's group is filled.
    BuildOutZones(level, (vizu ? outVizu : outTrack)->transform());

    // The rig must exist before the mask loop below, which can change only cameras that have
    // already been created.
    DriveCameraController* camera = CreateDriveCameraRig();
    build.driveCamera = camera;
    // The foam rings are seen only by the water's foam capture (track_visuals.h).
    for (engine::Camera* cam : engine::FindObjectsOfType<engine::Camera>(true)) cam->cullingMask &= ~(1 << kFoamLayer);

    engine::GameObject* gmGo = engine::GameObject::Create("GameManager");
    auto* gm = gmGo->AddComponent<GameManager>();
    gm->posSpawn = spawn->transform();
    // The last argument is true for one of the two calls at most, so a single template is built
    // between them.
    gm->arTracks = makeTemplates(levels.track, levels.trackErrors, !vizu);
    gm->arFallTracks = makeTemplates(levels.vizuRivoz, levels.vizuRivozErrors, vizu);
    gm->tfTrack = trackParent->transform();
    gm->goOutZoneTrack = outTrack;
    gm->goOutZoneVizuRivoz = outVizu;
    gm->fxExplosion = Effect("FxExplosion", &engine::ParticlePresets::Explosion, false);
    gm->fxFire = Effect("FxFire", &engine::ParticlePresets::Fire, false);
    gm->fxSmoke1 = Effect("FxSmokeLight", &engine::ParticlePresets::Smoke, true);
    gm->fxSmoke2 = Effect("FxSmokeHeavy", &engine::ParticlePresets::Smoke, true);
    // Both smokes start from the same preset; the heavy one gets 2.5 times the particle rate and
    // darker colours here.
    if (auto* heavy = gm->fxSmoke2->GetComponent<engine::ParticleSystem>()) {
        heavy->rateOverTime *= 2.5f;
        heavy->startColor = engine::Color(0.12f, 0.12f, 0.12f, 0.8f);
        heavy->startColor2 = engine::Color(0.25f, 0.25f, 0.25f, 0.7f);
    }
    gm->uiWarningExplosion = build.ui.gameWarningExplosion;
    gm->driveCamera = camera;
    for (int i = 0; i < engine::SkyPresets::kCount; ++i) gm->arSkyboxMat.push_back(engine::SkyPresets::Make(i));
    // Slippery and springy: a VizuRivoz car slides and tumbles into the obstacles instead of gripping them.
    gm->matVizuRivoz = std::make_shared<engine::PhysicMaterial>(0.25f, 0.3f, 0.35f);
    build.gameManager = gm;

    if (options.autoplay) {
        engine::GameObject* ap = engine::GameObject::Create("Autopilot");
        build.autopilot = ap->AddComponent<Autopilot>();
    }
    build.recorder = AddRunRecords(build.ui, options);
    // Stored last, once the manager, autopilot and recorder pointers are filled in, because Last()
    // receives a copy.
    Last() = build;
    return build;
}

}  // namespace game
