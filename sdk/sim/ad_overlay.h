// The simulated ads as a person sees them: a full-screen overlay for interstitial, rewarded and app-open ads (a
// dimmed panel, "AD", the kind of ad, a countdown and a close button) and a strip at the bottom of the screen
// for a banner. Built from the engine's interface objects on a canvas of its own with a very high sorting
// order, kept across scene loads; the panel catches every touch while it is up.
//
// Countdown: real time (it keeps running while the game clock is stopped). When it reaches zero the
// `onCountdownEnd` action runs once (a rewarded ad pays then); with `autoCloseAfter` >= 0 the overlay then asks
// to close itself that many seconds later (`onClose`), as a player who waits would. The close button asks to
// close at any time. Closing is decided by the owner: it calls HideFullscreen.
#pragma once

#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"

namespace engine::sdk {

// Drives the countdown of the overlay it sits on.
class SimAdOverlayView : public Component {
    STL_COMPONENT(SimAdOverlayView)
public:
    void Update() override;

    bool counting = false;
    double remaining = 0;
    bool countdownDone = false;
    double autoCloseAfter = -1;
    double sinceCountdownEnd = 0;
    std::string countdownPrefix;  // "Reward in " / "Ad ends in "
    std::string doneText;         // "Reward earned" / ""
    Ref<Text> countdownText;
    std::function<void()> onCountdownEnd;
    std::function<void()> onClose;
};

class SimAdOverlay {
public:
    // `title` names the simulated SDK on the canvas object ("Simulated mediation ads").
    SimAdOverlay(std::string title, int sortingOrder);
    ~SimAdOverlay();
    SimAdOverlay(const SimAdOverlay&) = delete;
    SimAdOverlay& operator=(const SimAdOverlay&) = delete;

    struct Show {
        std::string kind;            // "Interstitial", "Rewarded video", "App open"
        bool rewarded = false;
        double countdownSeconds = 5;
        bool runCountdown = true;    // false: the countdown stands still (a test decides instead)
        double autoCloseAfter = -1;
        std::function<void()> onCountdownEnd;
        std::function<void()> onClose;  // the close button, or the automatic close
    };
    void ShowFullscreen(Show show);
    void HideFullscreen();
    bool fullscreenVisible() const;

    void SetBannerVisible(bool visible);
    bool bannerVisible() const;

    // The objects, for tests and the renderer (null while not built).
    GameObject* root() const;
    Button* closeButton() const;
    Text* countdownText() const;
    Text* kindText() const;

private:
    void Build();
    std::string title_;
    int sortingOrder_;
    Ref<GameObject> root_;
    Ref<GameObject> panel_;
    Ref<GameObject> banner_;
    Ref<Button> close_;
    Ref<Text> countdown_;
    Ref<Text> kind_;
    Ref<SimAdOverlayView> view_;
    std::function<void()> onClose_;
};

}  // namespace engine::sdk
