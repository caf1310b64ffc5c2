#include "game/profile/serialize_event_handler.h"

#include "engine/core/game_object.h"
#include "engine/log/log.h"
#include "engine/storage/settings_store.h"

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
    UserData::Save();
    engine::Settings::Current().Save();
}

}  // namespace game
