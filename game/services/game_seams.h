// Where the ads and analytics code asks the rest of the game for something that belongs to a screen or manager
// of its own.
//
//   isInGarageHome   whether the home scene is showing the garage right now (the loading manager's flag): car
//                    unlock events are named "..._garage" then, "..._play" otherwise. The loading manager sets
//                    this hook when it starts; until then the answer is false.
//
// The player's toast ("No Ads Available") is the platform's short message (engine::sdk::Toast::Show), and
// the master volume the ad managers mute and restore is the engine's AudioListener::volume().
#pragma once

#include <functional>

namespace game {

struct GameSeams {
    static inline std::function<bool()> isInGarageHome;

    static bool IsInGarageHome() { return isInGarageHome ? isInGarageHome() : false; }
    static void Reset() { isInGarageHome = nullptr; }
};

}  // namespace game
