// LoadingManager: the full-screen loading panel that covers every scene change, the start-up settings of the
// process, the short toast, and the flags that carry a run from one load of the game scene to the next (the
// checkpoint record) and where the garage was opened from. One instance, kept across scene loads.
#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "game/session/scene_singleton.h"

namespace game {

class LoadingManager : public SceneSingleton<LoadingManager> {
    STL_COMPONENT(LoadingManager)
public:
    bool isIngame = false;
    bool isPlayOver = false;
    bool isInGarageHome = false;
    bool isUseNextCheckpoint = false;
    int checkpointIndex = -1;
    engine::Ref<engine::GameObject> panelLoading;  // an image with children: image, image, text
    engine::Ref<engine::Image> imageTitle;
    engine::Ref<engine::Text> textRecommend;
    int recommendID = 0;

    static constexpr const char* kTips[3] = {"You can change the graphic quality at settings",
                                             "Turn on the sound for the best experience", "Be patient. Stay calm!"};

    int ExecutionOrder() const override { return -900; }
    void Awake() override;  // duplicate handling, then the debug log goes off for the process
    void Start() override;  // the start settings (once: the object survives loads)

    void SetTextRecommend();
    void ShowLoading();
    void FadeIn();
    void FadeOut();
    void ShowMessage(const std::string& msg);
};

}  // namespace game
