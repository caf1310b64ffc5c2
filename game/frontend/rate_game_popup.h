// RateGamePopup: asks for a star rating after some Track wins. Four or five stars mark the profile as rated and
// open the game's store page; fewer just close the popup, so it may come back at a later listed level.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas_group.h"

namespace game {

class RateGamePopup : public engine::Component {
    STL_COMPONENT(RateGamePopup)
public:
    engine::Ref<engine::CanvasGroup> canvasGroup;
    engine::Ref<engine::GameObject> main;  // not used by code
    std::function<void()> CloseAction;
    std::array<engine::Ref<engine::GameObject>, 5> imagesStarGray;  // star 1 first
    std::array<engine::Ref<engine::GameObject>, 5> imagesStarGold;
    int starScore = 0;

    void Show();
    void SelectStar(int index);  // 1..5
    void Submit();
    void Close();
    void UpdateStars();

    // The store page of this game.
    static std::string StoreUrl();
};

}  // namespace game
