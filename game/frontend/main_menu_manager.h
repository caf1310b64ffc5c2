// The home scene's manager (build index 0): it starts the scene behind the loading panel, shows the balances,
// the progress ("m/20") and the version, offers the mode list and the two level lists (20 Track, 4 VizuRivoz)
// with lock states and rewards, takes the player through the garage to the start of a level, and gives the two
// rewarded-ad gifts. `MainMenuManager::Instance` is the manager of the loaded home scene.
//
// Panels (a small state machine): home panel -> Play -> level-list popup with the mode list -> a mode frame ->
// that level list -> a level -> the garage (isInGarageHome false) -> Play -> the game scene. The home panel's
// Garage button opens the garage with isInGarageHome true; Back goes back one step everywhere.
//
// Start-up, once per home start: the loading sequence runs on the game clock: the title bar of the loading
// panel fills over 5.7 s after 0.3 s (first start of the process only), a fixed 6 s wait, the start-up ad
// ("show_open_ads_loading"; it reports done in every case), the panel fades out and the banner shows, 0.5 s
// later the music starts and the daily reward popup opens when one is due (from the second session on, and
// while fewer than seven were claimed); the marker on the home panel's reward button shows whether one is due.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/vector.h"
#include "engine/time/scheduler.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"
#include "game/profile/constants.h"

namespace game {

class GarageCameraController;
class GarageController;
class ShopUIController;
class DailyRewardPopup;

// One level list item.
class TrackUIController : public engine::Component {
    STL_COMPONENT(TrackUIController)
public:
    engine::Ref<engine::RectTransform> rectTransform;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    engine::Ref<engine::Button> buttonSelect;
    engine::Ref<engine::Text> textTrack;
    engine::Ref<engine::Image> imageScreenshot;
    engine::Ref<engine::GameObject> goLock;
    int rewardCash = 0;
    int rewardDiamond = 0;
    engine::Ref<engine::Text> textRewardCash, textRewardDiamond;
    // The level's medal and best time ("GOLD 0:44.317"); its object is hidden before the first finish.
    engine::Ref<engine::Text> textRecord;
};

// One frame of the mode list.
class ModeUIFrame : public engine::Component {
    STL_COMPONENT(ModeUIFrame)
public:
    engine::Ref<engine::GameObject> progressObject, lockObject;
    engine::Ref<engine::Image> mainImage;
    engine::Ref<engine::Text> textLevelUnlock;
    engine::Ref<engine::RectTransform> rectTransform;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    engine::Ref<engine::Text> textProgress;
    engine::Ref<engine::Image> imageProgress;
    engine::Ref<engine::Text> textHeight;
    bool isComingSoon = false;
    // A locked frame's picture is dimmed by this tint (standing for the grey-scale material).
    engine::Color lockedTint{0.3f, 0.3f, 0.3f, 1};

    void Lock(int levelToUnlock);
    void Unlock();
    void SetData(int completedLevel, int totalLevel);
    void SetHighestHighRecord(float height);

private:
    void TakeColor();
    engine::Color imageColor_ = engine::Color::white();
    bool colorTaken_ = false;
};

// The level lists as the home scene's data file describes them.
struct LevelListConfig {
    int count = 20;
    int cashBase = 500, cashStep = 500;
    int diamondBase = 5, diamondStep = 5;
};

class MainMenuManager : public engine::Component {
    STL_COMPONENT(MainMenuManager)
public:
    static inline engine::Ref<MainMenuManager> Instance;
    static inline bool loadRemoteConfigCachedData = false;
    static inline bool playSceneLoaded = false;

    engine::Ref<engine::GameObject> popupHome, popupListLevel, popupGarage, popupOfferCash;
    engine::Ref<ShopUIController> popupShop;
    engine::Ref<DailyRewardPopup> popupDailyReward;
    engine::Ref<engine::Text> textCash, textDiamond;
    engine::Ref<engine::GameObject> goTrack;  // holds a canvas group
    engine::Ref<engine::GameObject> goScrollMode, goScrollTrack, goScrollVizuRivoz;
    std::vector<engine::Ref<ModeUIFrame>> frameModes;
    int currentTrackSelected = 0;
    engine::Ref<engine::AudioSource> bgMusic;
    engine::Vector3 startCameraLocalPos{1.32f, -0.28f, -4.25f};
    engine::Vector2 startCameraRotation{22, -43};
    engine::Vector3 garageCameraLocalPos{-0.45f, -0.4f, -4.9f};
    engine::Vector2 garageCameraRotation{20, 235};
    engine::Ref<GarageCameraController> cameraController;
    engine::Vector3 cameraWorldPos;
    engine::Ref<engine::Text> textTrackUnlocked;
    std::vector<std::shared_ptr<engine::Sprite>> arSpriteTrackUI, arSpriteTrackVizuRivozUI;
    // Makes one level item under `parent` (the designer's item template).
    std::function<TrackUIController*(engine::Transform* parent)> trackItemTemplate;
    engine::Ref<engine::RectTransform> tfTrackUI, tfTrackVizuRivozUI;
    engine::Ref<engine::Text> textVersion;
    engine::Ref<engine::GameObject> goCarHome, goRoad1;
    engine::Ref<engine::GameObject> cameraHome;
    engine::Ref<engine::Text> tempText;
    bool isShowingHint = false;
    int countCheat = 0;
    std::string dateTime;  // local time of the last cheat tap, to the second
    engine::Ref<GarageController> garage;

    // Data-file values.
    LevelListConfig trackList{20, 500, 500, 5, 5};
    LevelListConfig vizuRivozList{4, 3000, 500, 30, 5};
    float titleDelay = 0.3f, titleFill = 5.7f, loadingWait = 6.0f;
    float trackScrollStep = -785.6f, trackScrollOffset = 590.0f;
    float backdropCarTravel = 463.5f, backdropCarLoop = 6.0f;

    // The items built by the last SetTrackUI / SetTrackVizuRivozUI.
    std::vector<engine::Ref<TrackUIController>> trackItems, vizuRivozItems;
    // True once the loading panel has faded out (the home panel can be used).
    bool loadingDone = false;

    int ExecutionOrder() const override { return -100; }
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    void SetCashUI();
    void SetDiamondUI();
    void SetTrackUI();
    void SetTrackVizuRivozUI();
    void UnlockAllTrack();
    void OnClickPlay();
    void ShowMode(bool isBack);
    void OnClickTrackMode();
    void OnClickFallMode();
    void OnClickSelectTrack(GameMode gameMode, int id);
    void OnClickGarage();
    void OnClickReady();
    void OnClickPlayGame();
    void OnClickShowHome();
    void OnClickBack();
    void OnClickGetCash();
    void OnClickGetDiamond();
    void ShowText(const std::string& st);
    void ShowComingSoon() { ShowText("Coming Soon!"); }
    void ShowMessage(const std::string& msg);
    // The developer cheat on a hidden control: five taps, each at most a second after the previous one, open
    // every level and car, remove the ads and reload the home scene.
    void OnClickCheat();

    // "m/20": the Track levels open, clamped to 1..20.
    static std::string ProgressText(int numTrackUnlocked, int total = 20);

private:
    engine::Routine LoadingSequence();
    void BuildList(const LevelListConfig& cfg, GameMode mode, engine::RectTransform* parent,
                   const std::vector<std::shared_ptr<engine::Sprite>>& sprites, int unlocked,
                   std::vector<engine::Ref<TrackUIController>>& out);
    void AnimateEntry(const std::vector<engine::Ref<TrackUIController>>& items, float base, float step);
    void CameraPose(bool garagePose, float duration);
    void ShowHomePanel();
};

}  // namespace game

namespace game {

// Escape, the phone's back key and a gamepad's B go back one screen of the home scene: the garage's back
// button while the garage is open, else the level-list popup's back button while it is open. The tap must reach
// the button as a finger's would (nothing happens while the loading panel or a popup covers it).
class HomeBackKey : public engine::Component {
    STL_COMPONENT(HomeBackKey)
public:
    engine::Ref<engine::Button> garageBack, listBack;
    static bool KeyPressed();
    void Update() override;
};

}  // namespace game
