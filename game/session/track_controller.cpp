/*
 * Activations from the checkpoint volumes pass through a filter that lets progress move only
 * forward. Awake subscribes to the volumes, and an accepted activation updates currentCheckPoint
 * first, then the loading manager's index, then the listeners and the notification. That stored
 * index is read back by the next LoadCheckpoint.
 */
#include "game/session/track_controller.h"

#include "game/frontend/loading_manager.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/session/car_volumes.h"
#include "game/session/session_events.h"

namespace game {

void TrackController::Awake() { LoadCheckpoint(); }

void TrackController::LoadCheckpoint() {
    listCheckpoints.clear();
    if (!checkpoint) return;
    LoadingManager* loading = LoadingManager::Instance();
    const int from = loading ? loading->checkpointIndex : -1;
    engine::Transform* parent = checkpoint.get();
    for (int i = 0; i < parent->childCount(); ++i) {
        engine::Transform* child = parent->GetChild(i);
        auto* cp = child->gameObject()->GetComponent<CarVolumeCheckPoint>();
        if (!cp) continue;
        // Children without the component are skipped but still use up a number, so orders may have
        // gaps.
        cp->order = i;
        engine::Ref<TrackController> self(this);
        cp->OnActivated.push_back([self](CarVolumeCheckPoint* c, engine::CarController* car) {
            if (self) self->OnCheckPointActivated(c, car);
        });
        // With no loading manager `from` is -1 and every volume is active; with 1, children 0 and
        // 1 are hidden.
        child->gameObject()->SetActive(i > from);
        listCheckpoints.push_back(cp);
    }
}

void TrackController::OnCheckPointActivated(CarVolumeCheckPoint* checkPoint, engine::CarController*) {
    if (!checkPoint) return;
    if (currentCheckPoint.get() == checkPoint) return;
    if (currentCheckPoint && checkPoint->order < currentCheckPoint->order) return;
    currentCheckPoint = checkPoint;
    if (LoadingManager* loading = LoadingManager::Instance()) loading->checkpointIndex = checkPoint->order;
    SessionEvents::Emit("checkpoint", std::to_string(checkPoint->order + 1));
    if (UIManager* ui = UIManager::Instance.get()) ui->ShowCheckPointNotification();
}

}  // namespace game
