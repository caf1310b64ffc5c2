/*
 * Creates the tracker if none is found, touches both ad managers, and reports whether analytics
 * has answered.
 */
#include "game/frontend/boot_services.h"

#include "engine/core/game_object.h"
#include "game/ads/ad_manager.h"
#include "game/ads/ads_manager_admob.h"
#include "game/services/tracker.h"

namespace game {

void StartProcessServices() {
    engine::ConstructionBatch batch;
    if (!engine::FindObjectOfType<Analytics::TrackerController>()) {
        engine::GameObject* t = engine::GameObject::Create("TrackerController");
        t->AddComponent<Analytics::TrackerController>();
        engine::DontDestroyOnLoad(t);
    }
    AdManager::Instance();
    AdsManagerAdmob::Instance();
}

bool AnalyticsAnswered() {
    const Analytics::TrackerController* t = Analytics::TrackerController::_instance.get();
    // With no tracker there is no answer to wait for, so a waiting caller is let through.
    return !t || t->dependenciesAnswered;
}

}  // namespace game
