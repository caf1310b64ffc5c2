/*
 * Builds the widgets that show a run's timing and binds them to one RunRecorder. AddRunRecords
 * creates the recorder, copies the run's options into it, then lets each builder store its label
 * and button pointers in the recorder's fields. From there control runs the other way: button
 * presses and the win popup's showing call back into the recorder. LoadPlayerLevel stands apart
 * and turns a level file into either a level or an error text.
 */
#include "content/records/records_ui.h"

#include <fmt/format.h>

#include "content/home_scene/home_ui_kit.h"
#include "engine/core/game_object.h"
#include "engine/platform/platform.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/frontend/track_complete_ui_controller.h"
#include "game/ingame_ui/track_screens.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/records/byte_codec.h"
#include "game/records/run_recorder.h"

namespace game {

namespace {

using engine::Color;
using engine::GameObject;
using engine::Text;
using engine::Vector2;
using homeui::kBlue;
using homeui::kGold;
using homeui::kGrey;
using homeui::kPanel;
using homeui::Label;
using homeui::Node;
using homeui::Paint;

// The texts set here are only starting values. The recorder gets both label pointers, and the best
// line stays blank until something writes to it.
void BuildHudTimer(RunRecorder* r, GameObject* hud) {
    GameObject* box = Node(hud, "RunTimer", {1, 1}, {-190, -75}, {340, 120});
    Paint(box, Color(0, 0, 0, 0.4f), false);
    r->hudTime = Label(box, "Time", "0:00.00", 56, {0, 14}, {320, 70});
    r->hudBest = Label(box, "Best", "", 26, {0, -38}, {320, 36}, kGold);
}

void BuildWinPanel(RunRecorder* r, TrackCompleteUIController* win) {
    GameObject* panel = Node(win->gameObject(), "RunRecord", {1, 0.5f}, {-230, 40}, {400, 420});
    Paint(panel, kPanel, false);
    Label(panel, "Caption", "TIME", 30, {0, 170}, {380, 44}, kGold);
    r->winTime = Label(panel, "Time", "0:00.000", 60, {0, 115}, {380, 76});
    r->winBest = Label(panel, "Best", "", 30, {0, 60}, {380, 44}, Color(0.8f, 0.9f, 1, 1));
    GameObject* badge = Node(panel, "Medal", {0.5f, 0.5f}, {0, -20}, {300, 90});
    r->winMedalBadge = Paint(badge, kGold, false);
    r->winMedal = Label(badge, "Text", "", 50, {0, 0}, {290, 84}, Color(0.15f, 0.1f, 0.02f, 1));
    engine::Button* save = homeui::MakeButton(panel, "SaveReplay", "", {0, -140}, {340, 100}, kBlue);
    r->winSaveReplay = save;
    r->winSaveReplayCaption = Label(save->gameObject(), "Caption", "SAVE REPLAY", 36, {0, 0}, {330, 90});
    // Both callbacks below capture this Ref and test it before calling, so an empty Ref makes the
    // press or the popup do nothing.
    engine::Ref<RunRecorder> ref = r;
    save->onClick.AddListener([ref] {
        if (ref) ref->SaveReplay();
    });
    // This is an assignment, not an added listener, so it takes the place of a handler set on the
    // popup earlier.
    win->OnShowing = [ref] {
        if (ref) ref->OnWinScreen();
    };
}

void BuildGhostSwitch(RunRecorder* r, TrackPauseUIController* pause) {
    GameObject* row = Node(pause->gameObject(), "GhostRow", {0.5f, 0.5f}, {0, -430}, {900, 110});
    Paint(row, kPanel, false);
    Label(row, "Caption", "GHOST", 40, {-300, 0}, {240, 60}, Color::white(), true, engine::TextAnchor::MiddleLeft);
    engine::Button* toggle = homeui::MakeButton(row, "GhostSwitch", "", {120, 0}, {300, 84}, kGrey);
    r->pauseGhostState = Label(toggle->gameObject(), "State", "ON", 40, {0, 0}, {290, 80}, Color(0.55f, 0.85f, 1, 1));
    engine::Ref<RunRecorder> ref = r;
    toggle->onClick.AddListener([ref] {
        if (ref) ref->ToggleGhost();
    });
}

}  // namespace

RunRecorder* AddRunRecords(GameSceneUI& ui, const GameSceneOptions& options) {
    GameObject* go = GameObject::Create("RunRecorder");
    auto* r = go->AddComponent<RunRecorder>();
    // Records are kept only for a shipped level driven live: a level file or a replay, either one
    // alone, turns them off.
    r->keepRecords = options.levelFile.empty() && !options.replay;
    r->replay = options.replay;
    r->gameVersion = options.gameVersion;
    if (!options.levelFile.empty()) {
        // Only the file name is kept, so "/tmp/loop.json" becomes "loop.json", while the hash
        // covers the file's full contents. If the read fails, levelHash keeps the value it had and
        // nothing is reported here.
        r->levelFile = std::filesystem::path(options.levelFile).filename().string();
        if (auto bytes = engine::Io().ReadFile(options.levelFile); bytes.ok()) r->levelHash = ContentHash(*bytes);
    }
    // Each part of the interface is optional. Where a canvas or popup is null its builder is
    // skipped, and the recorder's pointers for that part are not set here.
    if (ui.hudCanvas) BuildHudTimer(r, ui.hudCanvas->gameObject());
    if (ui.popupWin) BuildWinPanel(r, ui.popupWin);
    if (ui.popupPause) BuildGhostSwitch(r, ui.popupPause);
    return r;
}

// Callers must look at error before using level: on both failure paths level is still
// default-constructed. The mode is compared before the definition is moved out, so a well-formed
// file for another mode is refused too.
PlayerLevel LoadPlayerLevel(const std::string& path, GameMode mode) {
    PlayerLevel out;
    auto def = LoadLevelFile(path);
    if (!def.ok()) {
        out.error = def.error;
        return out;
    }
    if (def->mode != mode) {
        out.error = fmt::format("{}: mode: expected \"{}\"", path, ToString(mode));
        return out;
    }
    out.level = std::move(*def);
    return out;
}

}  // namespace game
