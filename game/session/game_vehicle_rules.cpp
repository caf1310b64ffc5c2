/*
 * Turns callbacks from the car simulation into level consequences: smoke, prompts, score, the
 * explosion, an upright reset and the lose popup. Counters and timers live on the car, while the
 * effects and prompts belong to the game and interface managers, which are looked up again on each
 * call and may be absent. The car start must come first, because the later checks read the mode
 * flag and height it stores.
 */
#include "game/session/game_vehicle_rules.h"

#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/physics/rigidbody.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/user_data.h"
#include "game/session/game_manager.h"
#include "game/session/session_events.h"
#include "vehicle/car_controller.h"

namespace game {

namespace {
void SetActive(engine::GameObject* go, bool v) {
    if (go) go->SetActive(v);
}
}  // namespace

void GameVehicleRules::OnCarStart(engine::CarController& car) {
    GameManager* gm = GameManager::Instance.get();
    // Without a spawn point the height counts as 0, so the line lies at -2; a spawn at 10 gives 8.
    car.posStartY = (gm && gm->posSpawn ? gm->posSpawn->position().y : 0.0f) - 2.0f;
    car.isVizuRivozMode = UserData::current && UserData::current->currentModeSelected == GameMode::VizuRivoz;
}

void GameVehicleRules::OnDamagingCollision(engine::CarController& car, const engine::Collision&, float) {
    // The thresholds below compare the count before this hit, so 6 means the seventh. Equality
    // fires a stage once as the count climbs past it, and counting goes on after the run has
    // ended.
    const int n = car.countDamage;
    car.countDamage = n + 1;
    GameManager* gm = GameManager::Instance.get();
    UIManager* ui = UIManager::Instance.get();
    SessionEvents::Emit("hit", std::to_string(car.countDamage));
    if (gm && !gm->isGameEnd) {
        if (n == 6) {
            SetActive(gm->fxSmoke1.get(), true);
        } else if (n == 14) {
            SetActive(gm->fxSmoke2.get(), true);
            // The delayed action holds a handle and tests it when it runs, and looks the interface
            // up afresh, since either may be gone by then. Light smoke stays on beside the heavy
            // smoke until that moment.
            engine::Ref<GameManager> gmRef(gm);
            gm->DelayDoFunction(0.7f, [gmRef] {
                UIManager* u = UIManager::Instance.get();
                if (u) {
                    SetActive(u->uiWarningExplosion.get(), true);
                    SetActive(u->tutRepair.get(), true);
                    u->StartRepairAttention();
                    if (u->notiRepair && u->notiRepair->activeSelf()) u->notiRepair->SetActive(false);
                }
                if (gmRef) SetActive(gmRef->fxSmoke1.get(), false);
            });
        } else if (n == 24 && !car.isVizuRivozMode) {
            SetActive(gm->uiWarningExplosion.get(), false);
            SetActive(gm->fxSmoke2.get(), false);
            gm->DestroyCar();
            gm->DelayDoFunction(2.0f, [] {
                ShowLose("YOUR CAR HAS BEEN EXPLODED");
            });
        }
    }
    if (ui) {
        ui->scoreDamage += engine::Random::Range(10000, 11000);
        ui->UpdateTextScore();
    }
}

void GameVehicleRules::OnWheelDetached(engine::CarController&, engine::CarWheel&) {
    GameManager* gm = GameManager::Instance.get();
    UIManager* ui = UIManager::Instance.get();
    if (!ui) return;
    const bool ended = gm && gm->isGameEnd;
    if (!ui->IsLoseShowing() && !ended) {
        SetActive(ui->tutRepair.get(), true);
        ui->StartRepairAttention();
    }
    // The small notice stays hidden while the explosion warning is up.
    if (!ui->IsLoseShowing() && !ended && !(ui->uiWarningExplosion && ui->uiWarningExplosion->activeSelf()))
        SetActive(ui->notiRepair.get(), true);
}

void GameVehicleRules::OnUprightResetCheck(engine::CarController& car, float dt) {
    engine::Rigidbody* body = car.body();
    if (car.speedKmh() >= 10 || (body && body->isKinematic) || !car.autoReset) return;
    GameManager* gm = GameManager::Instance.get();
    const bool ended = gm && gm->isGameEnd;
    const float roll = car.RollAngle();
    // Roll runs round the circle: 350 is a 10 degree lean and passes as upright, while 90 or 270
    // is on its side.
    if (roll > 60 && roll < 300 && !ended) {
        car.resetTime += dt;
        if (car.resetTime > 3.0f) {
            car.ResetUpright();
            car.resetTime = 0;
        }
    }
    if (!car.isShowResult && car.isVizuRivozMode && car.position().y < car.posStartY && !ended) {
        car.loseTime += dt;
        if (car.loseTime > 7.0f) {
            ShowLose("YOUR CAR IS STUCK!");
            // Latches the result so that later steps do not ask for the popup again.
            car.isShowResult = true;
        }
    }
}

void GameVehicleRules::OnWheelForceStep(engine::CarController& car, engine::CarWheel&, float brakeInput,
                                        bool wheelOnGround) {
    GameManager* gm = GameManager::Instance.get();
    if (gm && gm->isGameEnd) return;
    if (engine::Rigidbody* body = car.body()) body->drag = (brakeInput >= 0.05f && wheelOnGround) ? 1.0f : 0.01f;
}

}  // namespace game
