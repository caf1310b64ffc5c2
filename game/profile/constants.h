// Game-wide constants and the game mode.
#pragma once

#include <cstdint>

namespace game {

// Stored in the profile as its integer value.
enum class GameMode : int32_t { Track = 0, VizuRivoz = 1 };

// The value name, as analytics events send it ("Track", "VizuRivoz").
const char* ToString(GameMode mode);

struct Constants {
    static constexpr int CASH_REWARD_ADS = 2000;    // cash for one free-cash rewarded ad
    static constexpr int MAX_LEVEL_TRACK = 20;      // levels in Track mode
    static constexpr int MAX_LEVEL_FALL_BREAK = 4;  // levels in VizuRivoz mode
};

}  // namespace game
