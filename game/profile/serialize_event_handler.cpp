#include "game/profile/serialize_event_handler.h"

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"
#include "sdk/toast.h"

namespace game {

void SerializeEventHandler::Awake() {
    auto* first = engine::FindObjectOfType<SerializeEventHandler>();
    if (first && first != this) {
        engine::Debug::Log("Duplicate Singleton: Destroy {}", gameObject()->name());
        engine::Destroy(gameObject());
        return;
    }
    UserData::Load(false);
    userData = UserData::current;
    if (dontDestroyOnLoad) engine::DontDestroyOnLoad(gameObject());
}

void SerializeEventHandler::OnApplicationPause(bool pause) {
    if (pause) SaveData();
}

void SerializeEventHandler::OnApplicationQuit() { SaveData(); }

void SerializeEventHandler::SaveData() {
    saveData = true;
    SaveProgress();
}

bool SerializeEventHandler::SaveProgress() {
    // The profile (stamped, written and flushed with the rest of the store), or whatever else changed.
    const bool saved = UserData::IsLoaded() ? UserData::Save() : engine::Settings::Current().Save();
    if (!saved) {
        // The store has logged the cause; the player sees it too, since the game plays on with the progress
        // only in memory until a save succeeds.
        engine::sdk::Toast::Show("Progress not saved: " + engine::Settings::Current().lastSaveError(),
                                 engine::sdk::Toast::Length::Long);
    }
    return saved;
}

}  // namespace game
