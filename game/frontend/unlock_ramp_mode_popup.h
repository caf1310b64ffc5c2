// UnlockRampModePopup: announces that the VizuRivoz mode has opened (shown once, from the win screen). Play now
// starts VizuRivoz level 1 at once; Later / Close carry on with the next Track level after the interstitial step.
#pragma once

#include <functional>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/math/color.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace game {

class UnlockRampModePopup : public engine::Component {
    STL_COMPONENT(UnlockRampModePopup)
public:
    engine::Ref<engine::Image> bg;
    engine::Ref<engine::RectTransform> main;
    engine::Ref<engine::GameObject> imageRampMode;
    engine::Ref<engine::GameObject> imageFlyMode;
    engine::Ref<engine::CanvasGroup> canvasGroup;
    float showDuration = 0.3f;
    std::function<void()> CloseAction;    // not set or called
    std::function<void()> PlayNowAction;  // not set or called
    engine::Color bgColor;

    void Awake() override;  // remembers the background colour as laid out

    void Show();
    void PlayNow();
    void Later() { Close(); }
    void Close();
    void SetUnlockRampMode(bool flag);
};

}  // namespace game
