// The profile keeper: loads the player profile when it is created and writes it to storage when the game goes
// to the background or quits. Designers place one in each scene; the copy brought by a later scene finds the
// first one and removes itself.
//
// Progress is also written the moment it is earned, so a process the system kills loses nothing it paid out:
// the game calls SaveProgress() when a level's win is recorded and its rewards are credited (the win screen),
// and after every purchase or claim (rewarded-ad rewards, repairs and skips paid with an ad). It is the same
// document, written the same way as on pause and quit.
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
    // Writes the profile (once it is loaded) and flushes the settings store now. Returns true when everything
    // reached storage (a failure is logged by the store, and the next save tries again).
    static bool SaveProgress();
};

}  // namespace game
