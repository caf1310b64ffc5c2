/*
 * Builds the game scene's interface in code: widget trees under a few canvases, and the references
 * and click handlers that tie them to their controllers. BuildGameSceneUI makes the HUD canvas
 * with its UIManager, then passes one GameSceneUI through the builders, which store what they make
 * both there and in the controllers' fields. The order counts: `uiManager` must be set before
 * BuildHud, and BuildHud must run before BuildIntro and BuildPause, which use its controls group
 * and pause button. Popups are built complete and left inactive until something shows them.
 * BuildLoadingManager is separate and returns the existing loading screen if there is one.
 */
#include "content/game_scene/ui_builder.h"

#include <functional>
#include <initializer_list>
#include <string>

#include "content/common/ui_kit.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/render/sprite.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/slider.h"
#include "engine/ui/text.h"
#include "game/frontend/loading_manager.h"
#include "game/frontend/rate_game_popup.h"
#include "game/frontend/track_complete_ui_controller.h"
#include "game/frontend/unlock_ramp_mode_popup.h"
#include "game/ingame_ui/hud_pop.h"
#include "game/ingame_ui/key_lights.h"
#include "game/ingame_ui/pause_key.h"
#include "game/ingame_ui/track_screens.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/ui/attention_animation.h"
#include "game/ui/one_shot_ui_audio_handler.h"
#include "game/ui/simple_slider.h"

namespace game {

namespace {

using engine::Button;
using engine::CanvasGroup;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::RectTransform;
using engine::Text;
using engine::TextAnchor;
using engine::Vector2;

using namespace uikit;

// Connects a button to a member function without arguments. The handler keeps a Ref and tests it
// at each click, so a tap does nothing once the Ref yields null. A handler that needs an argument,
// like SelectStar(k), needs a lambda of its own.
template <class T>
void Bind(Button* b, T* target, void (T::*method)()) {
    engine::Ref<T> ref = target;
    b->onClick.AddListener([ref, method] {
        if (T* t = ref.get()) (t->*method)();
    });
}

// Makes a fully transparent, inactive layer over the whole screen object. The lose, win and pause
// builders call it after their other widgets, so it is the last child and lies over them; a widget
// added after it would end up above it.
GameObject* MakeBlocker(GameObject* screen) {
    GameObject* blocker = Fill(screen, "Blocker");
    Paint(blocker, Color(0, 0, 0, 0));
    blocker->SetActive(false);
    return blocker;
}

// The 1920 x 1080 layout scales by the narrower side of the window (the whole reference area always fits): a
// portrait or a very wide window gets more room, never overlapping widgets.
constexpr engine::ScreenMatchMode kGameScaling = engine::ScreenMatchMode::Expand;

// A picture of `h` rows blending from `top` to `bottom`, for the loading panel (tinted white, it shows as drawn).
std::shared_ptr<engine::Sprite> Gradient(const std::string& name, int w, int h, Color top, Color bottom) {
    // Four bytes per pixel in the order red, green, blue, alpha. The factors are widened to size_t
    // before they are multiplied, so the product is not computed in int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (int y = 0; y < h; ++y) {
        // Row 0 gets exactly `top` and the last row exactly `bottom`: with h = 32, row 31 gives 31
        // / 31 = 1. A picture of one row would divide by zero, so it takes t = 0 and shows `top`.
        const float t = h > 1 ? static_cast<float>(y) / static_cast<float>(h - 1) : 0.0f;
        const Color c = Color::Lerp(top, bottom, t);
        for (int x = 0; x < w; ++x) {
            // Rows are packed without padding. With w = 4, the pixel x = 1, y = 2 starts at byte
            // (2 * 4 + 1) * 4 = 36.
            uint8_t* p = &px[(static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)) * 4];
            // Adding 0.5 makes the cast round to the nearest value instead of cutting off: 0.18
            // gives 45.9 + 0.5, stored as 46, and 1.0 gives 255.5, stored as 255. The components
            // must lie in 0..1, since a float outside the byte's range has no defined conversion.
            p[0] = static_cast<uint8_t>(c.r * 255.0f + 0.5f);
            p[1] = static_cast<uint8_t>(c.g * 255.0f + 0.5f);
            p[2] = static_cast<uint8_t>(c.b * 255.0f + 0.5f);
            p[3] = static_cast<uint8_t>(c.a * 255.0f + 0.5f);
        }
    }
    // The pixel buffer is moved into the call, so `px` must not be used after this.
    return engine::Sprite::FromPixels(name, w, h, std::move(px));
}

// ---- HUD ------------------------------------------------------------------------------------------------------

void BuildHud(GameSceneUI& ui, GameObject* root) {
    // The manager must already be in `ui`, because it is dereferenced from here on. Many widgets
    // below are stored twice, in the manager's fields and in `ui`; when a widget is replaced, both
    // references have to follow.
    UIManager* m = ui.uiManager;

    // The driving buttons sit in one group, hidden while the intro overlay shows (UIManager).
    // Shown by the interface manager's start step (so not in the very first frame, before the intro decides).
    GameObject* controls = Fill(root, "Controls");
    // This group is the parent of the driving buttons and of the repair group, so switching it off
    // hides them together. BuildIntro later reads the copy in `ui`.
    m->hudControls = controls;
    ui.hudControls = controls;
    // The pause button gets no click handler here, because its popup does not exist yet;
    // BuildPause adds it. The three buttons in this row are 120 wide and placed 140 apart (x = 90,
    // 230, 370), which leaves gaps of 20.
    ui.pauseButton = MakeButton(controls, "PauseButton", "II", {90, -90}, {120, 120}, Color(0, 0, 0, 0.45f), 54,
                                {0, 1});
    // Reset: the car back on the track at the last checkpoint (also R and a gamepad's Y).
    ui.resetButton = MakeButton(controls, "ResetButton", "", {230, -90}, {120, 120}, Color(0, 0, 0, 0.45f), 54,
                                {0, 1});
    Label(ui.resetButton->gameObject(), "Glyph", "R", 50, {0, 10}, {120, 70});
    Label(ui.resetButton->gameObject(), "Caption", "RESET", 20, {0, -38}, {120, 30});
    Bind(ui.resetButton, m, &UIManager::OnClickResetCar);
    // Restart: the level reloaded, from its last checkpoint (after the restart interstitial).
    ui.restartButton = MakeButton(controls, "RestartButton", "", {370, -90}, {120, 120}, Color(0, 0, 0, 0.45f), 54,
                                  {0, 1});
    Label(ui.restartButton->gameObject(), "Glyph", "|<", 46, {0, 10}, {120, 70});
    Label(ui.restartButton->gameObject(), "Caption", "RESTART", 20, {0, -38}, {120, 30});
    Bind(ui.restartButton, m, &UIManager::OnClickRestart);

    // Damage score of VizuRivoz levels: requirement, score, progress bar.
    GameObject* score = Node(root, "Score", {0.5f, 1}, {0, -110}, {720, 190});
    Paint(score, Color(0, 0, 0, 0.4f), false);
    m->textScoreRequire = Label(score, "Require", "Reach 00", 32, {0, 62}, {700, 44}, kGold);
    // "0" until the first hit writes the score (so it never reads "00" on an empty run).
    m->textScore = Label(score, "Value", "0", 64, {0, 6}, {700, 76});
    // What each scoring hit adds, popping out beside the total and floating off.
    Text* pop = Label(score, "Pop", "", 46, {470, 6}, {300, 70}, kGold);
    // With floatAway set the number drifts off after popping in. The fatality marker uses the same
    // component but leaves that flag alone, because it has to stay in place.
    auto* popAnim = pop->gameObject()->AddComponent<HudPop>();
    popAnim->floatAway = true;
    popAnim->fromScale = 1.6f;
    pop->gameObject()->SetActive(false);
    m->textScorePop = pop;
    GameObject* sliderGo = Centered(score, "Progress", {0, -60}, {640, 26});
    Paint(sliderGo, Color(1, 1, 1, 0.2f), false);
    auto* slider = sliderGo->AddComponent<engine::Slider>();
    // The slider is a display, not a control: it takes no input, and with no transition the
    // non-interactable state does not change its look.
    slider->interactable = false;
    slider->transition = engine::Selectable::Transition::None;
    GameObject* fillArea = Fill(sliderGo, "FillArea");
    GameObject* fill = Fill(fillArea, "Fill");
    Paint(fill, kOrange, false);
    // The fill is assigned before the value is set, so the bar already has something to size when
    // it is put to 0. SetValueWithoutNotify does this without calling change listeners.
    slider->fillRect = Rt(fill);
    slider->SetValueWithoutNotify(0);
    m->sliderScoreVizuRivoz = slider;
    m->goScore = score;
    score->SetActive(false);
    ui.scoreGroup = score;

    // Not written by the game; kept for the designers' damage counter.
    m->textCountDamage = Label(root, "CountDamage", "", 28, {0, 0}, {10, 10});
    m->textCountDamage->gameObject()->SetActive(false);

    // Checkpoint notification: a banner at the top of the screen, well above the car (the score panel of
    // VizuRivoz levels, which have no checkpoints, would sit there).
    GameObject* cp = Node(root, "CheckPointNotification", {0.5f, 1}, {0, -130}, {620, 100});
    Paint(cp, Color(0.1f, 0.55f, 0.95f, 0.85f), false);
    Label(cp, "Text", "CHECKPOINT!", 60, {0, 0}, {600, 92});
    m->checkPointCanvasGroup = Group(cp);
    cp->SetActive(false);
    ui.checkPointNotification = cp;

    // Fatality marker (typed in when a pedestrian is hit): it stays up until the win screen, so it sits in the
    // top-right corner, out of the way of the car, and stamps itself in.
    Text* fatality = Label(root, "Fatality", "", 72, {0, 0}, {520, 100}, kRed);
    {
        // Both anchors go to the top-right corner, so the offset is measured from there and the
        // marker keeps its distance in a window of any shape. Around a centred pivot, the 520 wide
        // label at x = -300 ends 40 units from the right edge.
        RectTransform* rt = Rt(fatality->gameObject());
        rt->set_anchorMin({1, 1});
        rt->set_anchorMax({1, 1});
        rt->set_anchoredPosition({-300, -260});  // below the score panel and its "+10,400" pops
    }
    fatality->gameObject()->AddComponent<HudPop>()->fromScale = 2.2f;
    fatality->gameObject()->SetActive(false);
    m->textFatality = fatality;
    ui.fatalityMarker = fatality->gameObject();

    // Explosion warning of the interface.
    GameObject* warning = Centered(root, "WarningExplosion", {0, 130}, {740, 70});
    Paint(warning, Color(0.75f, 0.08f, 0.08f, 0.85f), false);
    Label(warning, "Text", "WARNING! YOUR CAR IS ABOUT TO EXPLODE", 26, {0, 0}, {730, 60});
    warning->SetActive(false);
    m->uiWarningExplosion = warning;
    ui.warningExplosion = warning;

    // The session manager's warning: a red tint along the screen edges.
    GameObject* edge = Fill(root, "WarningEdge");
    // Four bars make the frame: i = 0 is the bottom edge, 1 the top, 2 the left and 3 the right.
    for (int i = 0; i < 4; ++i) {
        const bool vertical = i >= 2;
        GameObject* bar = GameObject::CreateUI("Edge");
        RectTransform* rt = Rt(bar);
        rt->SetParent(edge->transform(), false);
        // The two anchors of a bar span its whole edge, so it stretches with the window. For i = 3
        // they are (1, 0) and (1, 1), the full height of the right side.
        rt->set_anchorMin(vertical ? Vector2(i == 2 ? 0.0f : 1.0f, 0) : Vector2(0, i == 0 ? 0.0f : 1.0f));
        rt->set_anchorMax(vertical ? Vector2(i == 2 ? 0.0f : 1.0f, 1) : Vector2(1, i == 0 ? 0.0f : 1.0f));
        // Along the stretched axis sizeDelta is added to the anchored length, so 0 means the full
        // edge; across it, it is the thickness of 36. Around a centred pivot half of that, 18
        // units, lies inside the screen.
        rt->set_sizeDelta(vertical ? Vector2(36, 0) : Vector2(0, 36));
        rt->set_anchoredPosition({0, 0});
        Paint(bar, Color(1, 0.1f, 0.1f, 0.35f), false);
    }
    edge->SetActive(false);
    // This tint is handed out through `ui` alone, while the banner above is also given to the
    // manager. The two warnings are separate objects and have to be switched separately.
    ui.gameWarningExplosion = edge;

    // Repair: button (attention pulse, image, icon image as child 0, badge), hint.
    GameObject* repairGroup = Node(controls, "Repair", {1, 0.5f}, {-130, 120}, {200, 200});
    // Its two images are drawn in their sprites and tinted white at rest (the lose, win and repair flows put
    // that tint back), so a tint can flash them without losing their look.
    Button* repair = MakeButton(repairGroup, "ButtonRepair", "", {0, 0}, {160, 160}, Color::white());
    // The colour of an image multiplies its sprite, so the gold to orange blend shows unchanged
    // only while the tint is white. Painting the button orange instead would lose the look as soon
    // as a flow restores white.
    repair->GetComponent<Image>()->sprite = Gradient("RepairButton", 4, 32, kGold, kOrange);
    // The icon is made before the caption and the badge because it is looked up as child 0. A
    // child added to the button ahead of it would shift that index.
    GameObject* icon = Centered(repair->gameObject(), "Icon", {0, 14}, {86, 70});
    // A plain white sprite gives the icon a picture of its own, so it is tinted the same way as
    // the button behind it.
    Paint(icon, Color::white(), false)->sprite = Gradient("RepairIcon", 2, 2, Color::white(), Color::white());
    Label(icon, "Glyph", "+", 64, {0, 0}, {86, 70}, kOrange);
    Label(repair->gameObject(), "Caption", "REPAIR", 28, {0, -52}, {160, 40});
    repair->gameObject()->AddComponent<AttentionAnimation>();
    // The 52 wide badge is centred 66 units right of and above the middle of the button. It
    // reaches to 92 where the button ends at 80, so it overhangs the corner by 12.
    GameObject* badge = Centered(repair->gameObject(), "Badge", {66, 66}, {52, 52});
    Paint(badge, kRed, false);
    Label(badge, "Text", "!", 38, {0, 0}, {52, 52});
    badge->SetActive(false);
    // The hint hangs on the group and not on the button, beside the pulsing object instead of
    // inside it. Its right edge is at -280 + 165 = -115 and the button starts at -80, which leaves
    // a gap of 35.
    GameObject* hint = Centered(repairGroup, "Hint", {-280, 0}, {330, 90});
    Paint(hint, Color(0, 0, 0, 0.55f), false);
    Label(hint, "Text", "TAP TO REPAIR >", 32, {0, 0}, {320, 80}, kGold);
    hint->SetActive(false);
    Bind(repair, m, &UIManager::OnClickRepairCar);
    // The same button is stored as an object here and as a Button component on the next line; both
    // must refer to one widget.
    m->buttonRepair = repair->gameObject();
    m->repairButtonFace = repair;
    // This hides the driving buttons and the repair group at once. The score, the notifications
    // and the warnings hang on `root` and have their own switches, so they do not follow this
    // group.
    controls->SetActive(false);
    m->notiRepair = badge;
    m->tutRepair = hint;
    m->goRepair = repairGroup;
    ui.repairButton = repair;
}

// ---- popups ---------------------------------------------------------------------------------------------------

void BuildIntro(GameSceneUI& ui, GameObject* root) {
    // BuildHud must have run before this, because the HUD's control group is taken from `ui`
    // below.
    GameObject* intro = Fill(root, "PopupIntro");
    for (float y : {0.0f, 1.0f}) {  // cinematic bars
        // A bar is 110 high and its centre is moved 55 inwards, so it sits flush with the top or
        // bottom edge. The double width is needed because the Expand scaling makes the canvas
        // wider than 1920 in a wide window; 3840 units cover windows up to 32:9.
        GameObject* bar = Node(intro, "Bar", {0.5f, y}, {0, y == 0 ? 55.0f : -55.0f}, {1920 * 2, 110});
        Paint(bar, Color(0, 0, 0, 0.85f), false);
    }
    ui.skipIntroButton =
        MakeButton(intro, "SkipButton", "SKIP >>", {-190, 190}, {300, 110}, Color(0, 0, 0, 0.6f), 44, {1, 0});
    Bind(ui.skipIntroButton, ui.uiManager, &UIManager::OnSkipIntro);
    ui.uiManager->popupIntro = intro;
    // While the intro is shown this component keeps the driving controls hidden. It needs its
    // target before the popup is first activated.
    intro->AddComponent<HideWhileShown>()->target = ui.hudControls;
    intro->SetActive(false);
    ui.popupIntro = intro;
}

// Builds the lose screen. The title and the row of buttons get a canvas group each, so the
// controller can fade them one after the other. The buttons call UIManager and not the screen's
// own controller, unlike those of the win screen.
void BuildLose(GameSceneUI& ui, GameObject* root) {
    UIManager* m = ui.uiManager;
    GameObject* go = Fill(root, "PopupLose");
    Paint(go, kDim);
    auto* lose = go->AddComponent<TrackFailUIController>();

    GameObject* title = Centered(go, "Title", {0, 230}, {1600, 260});
    Label(title, "Header", "YOU LOSE", 92, {0, 60}, {1400, 120}, kRed);
    // The reason starts empty, and the manager holds the reference through which it is filled in.
    m->textLoseTitle = Label(title, "Reason", "", 52, {0, -50}, {1600, 90});
    lose->titleCanvasGroup = Group(title);

    GameObject* buttons = Centered(go, "Buttons", {0, -150}, {1500, 360});
    lose->buttonCanvasGroup = Group(buttons);
    ui.loseHomeButton = MakeButton(buttons, "Home", "HOME", {-450, 70}, {380, 130}, kGrey, 46);
    ui.loseRetryButton = MakeButton(buttons, "Retry", "RETRY", {0, 70}, {380, 130}, kBlue, 46);
    ui.loseSkipLevelButton = MakeButton(buttons, "SkipLevel", "SKIP LEVEL", {450, 70}, {380, 130}, kOrange, 42);
    Label(ui.loseSkipLevelButton->gameObject(), "Ad", "AD", 22, {150, 45}, {60, 30}, kGold);

    // Next checkpoint: child 0 marks the free skip, child 1 the rewarded-ad skip.
    Button* next = MakeButton(buttons, "NextCheckpoint", "", {0, -100}, {600, 120}, kGreen);
    // Both marks share one spot, so they would be drawn over each other if both stayed on. They
    // must remain the first two children, in this order, because they are told apart by index; the
    // caption comes after them for that reason.
    Label(next->gameObject(), "Free", "FREE", 26, {-235, 0}, {110, 40}, kGold);
    Label(next->gameObject(), "Ad", "AD", 26, {-235, 0}, {110, 40}, kGold);
    Label(next->gameObject(), "Caption", "NEXT CHECKPOINT", 42, {30, 0}, {520, 110});
    next->gameObject()->SetActive(false);
    ui.loseNextCheckpointButton = next;
    m->buttonNextCheckpoint = next->gameObject();

    Bind(ui.loseHomeButton, m, &UIManager::OnBackHome);
    Bind(ui.loseRetryButton, m, &UIManager::OnClickRetry);
    Bind(ui.loseSkipLevelButton, m, &UIManager::OnSkipLevel);
    Bind(next, m, &UIManager::OnClickNextCP);

    lose->blocker = MakeBlocker(go);
    go->SetActive(false);
    m->popupLose = lose;
    ui.popupLose = lose;
}

// Builds the win screen. Each animated part hands the controller its rect and its canvas group, so
// it can be moved and faded separately. The buttons call this controller, which then takes the
// player onwards.
void BuildWin(GameSceneUI& ui, GameObject* root) {
    GameObject* go = Fill(root, "PopupWin");
    Image* bg = Paint(go, Color(0.02f, 0.04f, 0.1f, 0.7f));
    auto* win = go->AddComponent<TrackCompleteUIController>();
    win->background = bg;
    win->rewardCash = 0;  // base cash; the level adds its own share

    // Laid out below the HUD's score panel (top 210 units), which stays readable over the dimmed run.
    GameObject* image = Centered(go, "TitleImage", {0, 250}, {900, 150});
    Paint(image, kGold, false);
    Label(image, "Text", "LEVEL COMPLETE!", 80, {0, 0}, {880, 136}, Color(0.25f, 0.12f, 0, 1));
    win->imageRectTransform = Rt(image);
    win->imageCanvasGroup = Group(image);
    win->imageDuration = 0.45f;

    // The outer object is animated as one block, while the cash and diamond panels inside it are
    // also passed on as rects of their own.
    GameObject* reward = Centered(go, "Reward", {0, 65}, {980, 180});
    win->rewardRectTransform = Rt(reward);
    win->rewardCanvasGroup = Group(reward);
    win->rewardDuration = 0.4f;
    GameObject* cash = Centered(reward, "Cash", {-220, 0}, {400, 170});
    Paint(cash, kPanel, false);
    Label(cash, "Label", "CASH", 30, {0, 50}, {380, 44}, kGold);
    win->textCashReward = Label(cash, "Value", "0", 66, {0, -20}, {380, 90});
    GameObject* diamond = Centered(reward, "Diamond", {220, 0}, {400, 170});
    Paint(diamond, kPanel, false);
    Label(diamond, "Label", "DIAMONDS", 30, {0, 50}, {380, 44}, Color(0.5f, 0.85f, 1, 1));
    win->textDiamondReward = Label(diamond, "Value", "0", 66, {0, -20}, {380, 90});
    win->cashReward = Rt(cash);
    win->diamondReward = Rt(diamond);

    GameObject* bonus = Centered(go, "Bonus", {0, -75}, {700, 90});
    Paint(bonus, Color(0, 0, 0, 0.4f), false);
    Label(bonus, "Label", "FATALITY BONUS", 30, {-170, 0}, {340, 60}, kRed);
    win->textCountBonus = Label(bonus, "Count", "x0", 48, {60, 0}, {140, 70}, Color(1, 1, 1, 1));
    win->textBonus = Label(bonus, "Cash", "0", 48, {240, 0}, {200, 70}, kGold);
    // The bonus row starts hidden, so a run without a bonus shows no "x0" line unless the
    // controller turns it on.
    bonus->SetActive(false);
    win->goBonus = bonus;

    // The animated X3 object is the parent of the button, not the button itself, so the entrance
    // and the highlight move the button with its caption, value and mark.
    GameObject* x3 = Centered(go, "X3", {0, -200}, {560, 120});
    win->x3RectTransform = Rt(x3);
    win->x3CanvasGroup = Group(x3);
    win->x3Duration = 0.4f;
    win->x3HighlightDuration = 0.5f;
    // One swing to each side: up to 1 at a quarter, back through 0 at the half, down to -1 at
    // three quarters. It starts and ends at 0, so the highlight leaves no offset behind and can be
    // repeated without a jump.
    win->x3HighlightCurve = engine::AnimationCurve({{0, 0}, {0.25f, 1}, {0.5f, 0}, {0.75f, -1}, {1, 0}});
    Button* x3Button = MakeButton(x3, "ButtonX3", "", {0, 0}, {560, 120}, kGreen);
    Label(x3Button->gameObject(), "Caption", "x3", 56, {-190, 0}, {140, 110}, kGold);
    win->textX3Reward = Label(x3Button->gameObject(), "Value", "0", 56, {60, 0}, {320, 110});
    Label(x3Button->gameObject(), "Ad", "AD", 22, {240, 40}, {60, 30}, kGold);
    win->buttonX3Reward = x3Button->gameObject();
    ui.winX3Button = x3Button;

    // Anchored to the middle of the left edge, so it stays at the side of the window however wide
    // that is. The 280 wide button at x = 180 leaves 40 units to the edge.
    Button* side = MakeButton(go, "FreeCash", "", {180, 0}, {280, 280}, kBlue, 40, {0, 0.5f});
    Label(side->gameObject(), "Caption", "FREE CASH", 36, {0, 60}, {260, 60}, kGold);
    // The amount is a fixed text and its label is not kept, so it does not follow a change in what
    // GetFreeRewards pays. Change the two together.
    Label(side->gameObject(), "Value", "+2,000", 50, {0, -20}, {260, 70});
    Label(side->gameObject(), "Ad", "WATCH AD", 24, {0, -90}, {260, 40});
    win->sideRewardRectTransform = Rt(side->gameObject());
    win->sideRewardCanvasGroup = Group(side->gameObject());
    ui.winFreeCashButton = side;

    Button* home = MakeButton(go, "Home", "HOME", {-440, -370}, {360, 130}, kGrey, 46);
    Button* retry = MakeButton(go, "Retry", "REPLAY", {0, -370}, {360, 130}, kBlue, 46);
    // REPLAY and NEXT CAR occupy the same place, and NEXT CAR starts inactive. Whatever shows it
    // has to hide REPLAY, or the two overlap.
    Button* nextChar = MakeButton(go, "NextCharacter", "NEXT CAR", {0, -370}, {360, 130}, kBlue, 46);
    nextChar->gameObject()->SetActive(false);
    Button* nextLevel = MakeButton(go, "NextLevel", "NEXT LEVEL", {440, -370}, {360, 130}, kGreen, 44);
    win->homeRectTransform = Rt(home->gameObject());
    win->homeCanvasGroup = Group(home->gameObject());
    win->retryRectTransform = Rt(retry->gameObject());
    win->retryCanvasGroup = Group(retry->gameObject());
    win->nextCharacterRectTransform = Rt(nextChar->gameObject());
    win->nextCharacterCanvasGroup = Group(nextChar->gameObject());
    win->nextLevelRectTransform = Rt(nextLevel->gameObject());
    win->nextLevelCanvasGroup = Group(nextLevel->gameObject());
    ui.winHomeButton = home;
    ui.winRetryButton = retry;
    ui.winNextLevelButton = nextLevel;

    Bind(x3Button, win, &TrackCompleteUIController::X3RewardButtonClicked);
    Bind(side, win, &TrackCompleteUIController::GetFreeRewards);
    Bind(home, win, &TrackCompleteUIController::BackHome);
    Bind(retry, win, &TrackCompleteUIController::Replay);
    Bind(nextChar, win, &TrackCompleteUIController::NextCharacter);
    Bind(nextLevel, win, &TrackCompleteUIController::NextLevel);

    win->blocker = MakeBlocker(go);
    go->SetActive(false);
    ui.uiManager->popupWin = win;
    ui.popupWin = win;
}

// One volume row: caption, slider (track with a fill bar and a knob), percentage.
SimpleSlider* VolumeRow(GameObject* panel, const std::string& name, const std::string& caption, float y,
                        engine::Ref<Text>& percent, engine::Ref<Image>& bar) {
    // The row is centred on `y` in the panel. The slider is returned, while the percentage text
    // and the fill image go straight into the caller's two references, which BuildPause passes as
    // fields of its controller.
    Label(panel, name + "Caption", caption, 40, {-300, y}, {240, 60}, Color::white(), true, TextAnchor::MiddleLeft);
    GameObject* track = Centered(panel, name + "Slider", {20, y}, {400, 18});
    Paint(track, Color(1, 1, 1, 0.2f), false);
    GameObject* fill = Fill(track, "Fill");
    Image* fillImg = Paint(fill, kBlue, false);
    // A filled image is cut off by its fill amount and not resized, so the bar can keep the full
    // size of the track.
    fillImg->type = Image::Type::Filled;
    fillImg->fillMethod = Image::FillMethod::Horizontal;
    // The knob is 56 high on a track of 18, which gives a finger more to grab. It is created after
    // the fill, so it lies on top of it.
    GameObject* knob = Centered(track, "Knob", {0, 0}, {56, 56});
    Paint(knob, Color::white());
    auto* pointer = knob->AddComponent<SimpleSliderPointer>();
    auto* slider = track->AddComponent<SimpleSlider>();
    // The slider sits on the track and the pointer component on the knob. It needs both rects,
    // because the position of the knob is measured against the track.
    slider->sliderRectTransform = Rt(track);
    slider->pointerRectTransform = Rt(knob);
    slider->pointer = pointer;
    percent = Label(panel, name + "Percent", "100%", 38, {350, y}, {150, 60});
    bar = fillImg;
    return slider;
}

// Builds the pause screen. BuildHud must have run before, because the HUD's pause button receives
// its click handler at the end of this function.
void BuildPause(GameSceneUI& ui, GameObject* root) {
    GameObject* go = Fill(root, "PopupPause");
    Paint(go, kDim);
    auto* pause = go->AddComponent<TrackPauseUIController>();
    pause->isIngame = true;
    GameObject* panel = Centered(go, "Panel", {0, 0}, {900, 720});
    Paint(panel, kPanel);
    Label(panel, "Title", "PAUSED", 72, {0, 280}, {860, 100});

    pause->musicSlider = VolumeRow(panel, "Music", "MUSIC", 150, pause->textMusicVolume, pause->filledImageMusicVolume);
    pause->soundSlider = VolumeRow(panel, "Sound", "SOUND", 40, pause->textSoundVolume, pause->filledImageSoundVolume);

    Label(panel, "GraphicsCaption", "GRAPHICS", 40, {-300, -80}, {240, 60}, Color::white(), true,
          TextAnchor::MiddleLeft);
    Button* quality = MakeButton(panel, "GraphicQuality", "", {120, -80}, {300, 90}, kGrey);
    // The two words cover the same area of the button, and both are active when built. The
    // controller gets both objects, and one of them has to be hidden to keep the text readable.
    GameObject* low = Centered(quality->gameObject(), "Low", {0, 0}, {300, 90});
    Label(low, "Text", "LOW", 40, {0, 0}, {300, 90}, kOrange);
    GameObject* high = Centered(quality->gameObject(), "High", {0, 0}, {300, 90});
    Label(high, "Text", "HIGH", 40, {0, 0}, {300, 90}, kGreen);
    pause->imgGraphicLow = low;
    pause->imgGraphicHigh = high;
    ui.pauseGraphicsButton = quality;

    ui.pauseHomeButton = MakeButton(panel, "Home", "HOME", {-290, -250}, {260, 120}, kGrey, 44);
    ui.pauseRestartButton = MakeButton(panel, "Restart", "RESTART", {0, -250}, {260, 120}, kOrange, 40);
    ui.pauseContinueButton = MakeButton(panel, "Continue", "CONTINUE", {290, -250}, {260, 120}, kGreen, 40);
    // Restart goes to the same UIManager handler as the HUD's restart button, so both behave
    // alike. The other buttons here belong to the pause controller.
    Bind(ui.pauseRestartButton, ui.uiManager, &UIManager::OnClickRestart);
    Bind(quality, pause, &TrackPauseUIController::OnClickGraphicQuality);
    Bind(ui.pauseHomeButton, pause, &TrackPauseUIController::BackHome);
    Bind(ui.pauseContinueButton, pause, &TrackPauseUIController::Continue);

    pause->blocker = MakeBlocker(go);
    go->SetActive(false);
    ui.popupPause = pause;

    // The HUD's pause button opens it.
    engine::Ref<GameObject> popup = go;
    // The handler copies a Ref to the popup and does not capture `ui`, which is a local of
    // BuildGameSceneUI and may be gone when the button is tapped.
    ui.pauseButton->onClick.AddListener([popup] {
        if (popup) popup->SetActive(true);
    });
}

void BuildRate(GameSceneUI& ui, GameObject* root) {
    GameObject* go = Fill(root, "PopupRate");
    Paint(go, kDim);
    auto* rate = go->AddComponent<RateGamePopup>();
    rate->canvasGroup = Group(go);
    GameObject* panel = Centered(go, "Panel", {0, 0}, {1000, 600});
    Paint(panel, kPanel);
    rate->main = panel;
    Label(panel, "Title", "ENJOYING STUNTLINE?", 58, {0, 210}, {960, 90});
    Label(panel, "Line", "Tap a star to rate the game", 34, {0, 130}, {960, 60}, Color(0.8f, 0.85f, 0.95f, 1), false);
    // The stars count from 1, as SelectStar expects, while the arrays count from 0. The offset (k
    // - 3) * 170 centres the row: -340, -170, 0, 170 and 340.
    for (int k = 1; k <= 5; ++k) {
        Button* star = MakeButton(panel, "Star" + std::to_string(k), "", {(k - 3) * 170.0f, 0}, {150, 150},
                                  Color(1, 1, 1, 0.05f));
        GameObject* gray = Centered(star->gameObject(), "Gray", {0, 0}, {150, 150});
        Label(gray, "Glyph", "\xE2\x98\x85", 120, {0, 0}, {150, 150}, kGrey, false);  // U+2605 black star
        // The gold star is made after the grey one in the same place, so it covers it when both
        // are on.
        GameObject* gold = Centered(star->gameObject(), "Gold", {0, 0}, {150, 150});
        Label(gold, "Glyph", "\xE2\x98\x85", 120, {0, 0}, {150, 150}, kGold, false);
        rate->imagesStarGray[k - 1] = gray;
        rate->imagesStarGold[k - 1] = gold;
        engine::Ref<RateGamePopup> ref = rate;
        // Bind takes functions without arguments, so this handler is written out. `k` is captured
        // by value; a reference to the loop variable would dangle after the loop.
        star->onClick.AddListener([ref, k] {
            if (ref) ref->SelectStar(k);
        });
        ui.rateStarButtons[k - 1] = star;
    }
    ui.rateCloseButton = MakeButton(panel, "Close", "CLOSE", {-200, -200}, {320, 110}, kGrey, 44);
    ui.rateSubmitButton = MakeButton(panel, "Submit", "SUBMIT", {200, -200}, {320, 110}, kGreen, 44);
    Bind(ui.rateCloseButton, rate, &RateGamePopup::Close);
    Bind(ui.rateSubmitButton, rate, &RateGamePopup::Submit);
    go->SetActive(false);
    ui.uiManager->popupRate = rate;
    ui.popupRate = rate;
}

void BuildUnlock(GameSceneUI& ui, GameObject* root) {
    GameObject* go = Fill(root, "PopupUnlockNewMode");
    auto* unlock = go->AddComponent<UnlockRampModePopup>();
    // The background image is kept for the controller, in addition to the canvas group of the
    // whole popup.
    unlock->bg = Paint(go, Color(0, 0, 0, 0.72f));
    unlock->canvasGroup = Group(go);
    unlock->showDuration = 0.35f;
    GameObject* panel = Centered(go, "Main", {0, 0}, {1100, 680});
    Paint(panel, kPanel);
    unlock->main = Rt(panel);
    Label(panel, "Title", "NEW MODE UNLOCKED!", 66, {0, 250}, {1060, 100}, kGold);
    GameObject* ramp = Centered(panel, "ImageRampMode", {0, 40}, {760, 260});
    Paint(ramp, kOrange, false);
    Label(ramp, "Text", "VIZURIVOZ", 84, {0, 30}, {740, 120});
    Label(ramp, "Line", "Crash your way down to win", 34, {0, -70}, {740, 60}, Color::white(), false);
    GameObject* fly = Centered(panel, "ImageFlyMode", {0, 40}, {760, 260});
    Paint(fly, kBlue, false);
    Label(fly, "Text", "FLY MODE", 84, {0, 0}, {740, 120});
    // The two mode pictures share one place. The ramp picture is the one shown at first, and
    // whoever switches to the other has to turn this one on and that one off.
    fly->SetActive(false);
    unlock->imageRampMode = ramp;
    unlock->imageFlyMode = fly;
    ui.unlockLaterButton = MakeButton(panel, "Later", "LATER", {-220, -230}, {360, 120}, kGrey, 46);
    ui.unlockPlayNowButton = MakeButton(panel, "PlayNow", "PLAY NOW", {220, -230}, {360, 120}, kGreen, 46);
    Bind(ui.unlockLaterButton, unlock, &UnlockRampModePopup::Later);
    Bind(ui.unlockPlayNowButton, unlock, &UnlockRampModePopup::PlayNow);
    go->SetActive(false);
    ui.uiManager->popupUnlockNewMode = unlock;
    ui.popupUnlockNewMode = unlock;
}

// The fade has its own canvas at order 50, above the HUD (20) and the popups (30) and below the
// loading screen (1000). The controller sits on the canvas and not on the fade image, so it stays
// active while the image is switched off.
void BuildTransition(GameSceneUI& ui) {
    engine::Canvas* canvas = MakeCanvas("TransitionCanvas", 50, kGameScaling);
    auto* transition = canvas->gameObject()->AddComponent<TrackTransitionUIController>();
    GameObject* fade = Fill(canvas->gameObject(), "Fade");
    Image* img = Paint(fade, Color(0, 0, 0, 0), false);
    fade->SetActive(false);
    transition->imageFade = img;
    ui.transition = transition;
}

}  // namespace

// Can be called repeatedly: an existing loading manager is returned as it is, and no second canvas
// is built.
LoadingManager* BuildLoadingManager() {
    if (LoadingManager::IsInstanceExisting()) return LoadingManager::Instance();
    engine::Canvas* canvas = MakeCanvas("LoadingManager", 1000, kGameScaling);
    GameObject* root = canvas->gameObject();
    auto* loading = root->AddComponent<LoadingManager>();

    GameObject* panel = Fill(root, "PanelLoading");
    Image* bg = Paint(panel, Color::white(), false);
    bg->sprite = Gradient("LoadingBackground", 4, 64, Color(0.1f, 0.16f, 0.3f, 1), Color(0.02f, 0.03f, 0.07f, 1));

    GameObject* stripe = Node(panel, "Stripe", {0.5f, 0}, {0, 40}, {1920, 10});
    Image* stripeImg = Paint(stripe, Color::white(), false);
    stripeImg->sprite = Gradient("LoadingStripe", 4, 8, kGold, kOrange);

    GameObject* frame = Centered(panel, "TitleFrame", {0, -150}, {1100, 40});
    Image* frameImg = Paint(frame, Color::white(), false);
    // Both ends of the blend are equal, which gives a flat, faint frame. Its transparency is in
    // the pixels, so the image can stay tinted white like the others on this panel.
    frameImg->sprite = Gradient("LoadingBarFrame", 2, 2, Color(1, 1, 1, 0.18f), Color(1, 1, 1, 0.18f));
    GameObject* bar = Fill(frame, "Title");
    Image* barImg = Paint(bar, Color::white(), false);
    barImg->sprite = Gradient("LoadingBar", 4, 16, kGold, kOrange);
    // The bar fills its frame completely and is revealed from 0 by its fill amount, so progress is
    // shown without changing the layout.
    barImg->type = Image::Type::Filled;
    barImg->fillMethod = Image::FillMethod::Horizontal;
    barImg->set_fillAmount(0);

    GameObject* tipGo = Centered(panel, "TextRecommend", {0, -260}, {1600, 70});
    Text* tip = tipGo->AddComponent<Text>();
    tip->fontName = kFont;
    tip->fontSize = 40;
    tip->alignment = TextAnchor::MiddleCenter;
    tip->color = Color::white();
    // The tip is plain text and must not catch taps or clicks.
    tip->raycastTarget = false;

    // The references are set after the component was added, once the widgets exist, so
    // LoadingManager cannot rely on them at the moment it is created. Unlike the popups, the panel
    // is not switched off here.
    loading->panelLoading = panel;
    loading->imageTitle = barImg;
    loading->textRecommend = tip;
    return loading;
}

// Builds the whole interface and returns its references by value. Everything it creates lives in
// the scene, so the result is a set of handles and not the owner of the widgets.
GameSceneUI BuildGameSceneUI() {
    GameSceneUI ui;
    ui.hudCanvas = MakeCanvas("UIManager", 20, kGameScaling);
    ui.uiManager = ui.hudCanvas->gameObject()->AddComponent<UIManager>();
    BuildHud(ui, ui.hudCanvas->gameObject());

    CreateOneShotUIAudioHandler();
    ui.popupCanvas = MakeCanvas("Popups", 30, kGameScaling);
    GameObject* popups = ui.popupCanvas->gameObject();
    // The popups share one canvas and become its children in this order, so a later one is drawn
    // over an earlier one when two are open: the pause screen ends up on top.
    BuildIntro(ui, popups);
    BuildLose(ui, popups);
    BuildWin(ui, popups);
    BuildUnlock(ui, popups);
    BuildRate(ui, popups);
    BuildPause(ui, popups);
    BuildTransition(ui);
    // Every popup but the intro sounds when it opens; every button clicks (MakeButton).
    for (engine::Component* p : std::initializer_list<engine::Component*>{
             ui.popupLose, ui.popupWin, ui.popupPause, ui.popupRate, ui.popupUnlockNewMode})
        if (p) p->gameObject()->AddComponent<PopupShowSound>();

    // Escape, the back key and a gamepad's Start tap the pause button, or the popup's continue button.
    auto* key = ui.hudCanvas->gameObject()->AddComponent<PauseKey>();
    // These references come from BuildHud and BuildPause, so this step has to stay after both;
    // `popupPause` is used without a null test.
    key->pauseButton = ui.pauseButton;
    key->pausePopup = ui.popupPause->gameObject();
    key->continueButton = ui.pauseContinueButton;
    key->resetButton = ui.resetButton;
    ui.hudCanvas->gameObject()->AddComponent<KeyLights>();
    return ui;
}

}  // namespace game
