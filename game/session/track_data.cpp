/*
 * Looks up the cash reward: levels below 1 pay 270, above 15 pay 0.
 */
#include "game/session/track_data.h"

#include <algorithm>

namespace game {

int TrackCommonData::GetRewardCashForLevel(int level) {
    const int i = std::clamp(level - 1, 0, static_cast<int>(rewardCashPool.size()) - 1);
    return rewardCashPool[static_cast<size_t>(i)];
}

}  // namespace game
