// The profile keeper: loads the player profile when it is created and writes it to storage when the game goes
// to the background or quits. Designers place one in each scene; the copy brought by a later scene finds the
// first one and removes itself.
#pragma once

#include "engine/core/component.h"
#include "game/profile/user_data.h"

namespace game {

class SerializeEventHandler : public engine::Component {
    STL_COMPONENT(SerializeEventHandler)
public:
    bool saveData = false;           // set before every save; read by nothing else
    bool dontDestroyOnLoad = false;  // designer-set
    UserData* userData = nullptr;    // the loaded profile

    // Runs before the other components of a scene, so that the profile is there when they are created.
    int ExecutionOrder() const override { return -1000; }

    void Awake() override;
    void OnApplicationPause(bool pause) override;
    void OnApplicationQuit() override;
    // Saves now (bound to a control; not called by code).
    void SaveData();
};

}  // namespace game
