#include "game/session/game_vehicle_rules.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/physics/rigidbody.h"
#include "game/ingame_ui/ui_manager.h"
#include "game/profile/user_data.h"
#include "game/session/game_manager.h"
#include "game/session/session_events.h"
#include "game/session/track_path.h"
#include "vehicle/car_controller.h"

namespace game {

namespace {
void SetActive(engine::GameObject* go, bool v) {
    if (go) go->SetActive(v);
}
}  // namespace

void GameVehicleRules::OnCarStart(engine::CarController& car) {
    GameManager* gm = GameManager::Instance.get();
    car.posStartY = (gm && gm->posSpawn ? gm->posSpawn->position().y : 0.0f) - 2.0f;
    car.isVizuRivozMode = UserData::current && UserData::current->currentModeSelected == GameMode::VizuRivoz;
}

void GameVehicleRules::OnDamagingCollision(engine::CarController& car, const engine::Collision&, float) {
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
    if (!ui->IsLoseShowing() && !ended && !(ui->uiWarningExplosion && ui->uiWarningExplosion->activeSelf()))
        SetActive(ui->notiRepair.get(), true);
}

void GameVehicleRules::OnUprightResetCheck(engine::CarController& car, float dt) {
    engine::Rigidbody* body = car.body();
    if ((body && body->isKinematic) || !car.autoReset) return;
    GameManager* gm = GameManager::Instance.get();
    const bool ended = gm && gm->isGameEnd;
    CheckStall(car, dt, ended);
    if (car.speedKmh() >= 10) return;
    const float roll = car.RollAngle();
    if (roll > 60 && roll < 300 && !ended) {
        car.resetTime += dt;
        if (car.resetTime > 3.0f) {
            car.ResetUpright();
            car.resetTime = 0;
        }
    }
    if (!car.isShowResult && car.isVizuRivozMode && car.transform()->position().y < car.posStartY && !ended) {
        car.loseTime += dt;
        if (car.loseTime > 7.0f) {
            ShowLose("YOUR CAR IS STUCK!");
            car.isShowResult = true;
        }
    }
}

// Back on the driving line where the car had got to (past a loop, which is no place to stand), facing along
// it; without a line, upright above where it is.
void GameVehicleRules::PutBackOnTheLine(engine::CarController& car) {
    if (!path_ || path_->points.size() < 2) {
        car.ResetUpright();
        return;
    }
    size_t i = std::min(progress_, path_->points.size() - 2);
    while (i + 2 < path_->points.size() && path_->points[i].commit) ++i;
    const engine::Vector3 p = path_->WorldPoint(i), up = path_->WorldUp(i);
    const engine::Vector3 ahead = path_->WorldPoint(i + 1) - p;
    car.transform()->SetPositionAndRotation(p + up * 1.0f, engine::Quaternion::LookRotation(ahead, up));
}

void GameVehicleRules::CheckStall(engine::CarController& car, float dt, bool ended) {
    const engine::Vector3 at = car.transform()->position();
    if (&car != stallCar_ || ended || car.isShowResult || !car.canControl() ||
        (UIManager::Instance && UIManager::Instance->IsLoseShowing())) {
        // Not a stall while the run waits (the intro), has ended, or shows its result.
        if (&car != stallCar_) {
            path_ = engine::FindObjectOfType<TrackPath>();
            progress_ = path_ && !path_->points.empty() ? path_->Nearest(at) : 0;
        }
        stallCar_ = &car;
        near_ = {at, 0};
        area_ = {at, 0};
        stallResets_ = 0;
        return;
    }
    if (path_ && !path_->points.empty()) progress_ = path_->Nearest(at, static_cast<int>(progress_), 40);
    if (!pressing_) {
        // Parked: nobody is trying to get anywhere.
        near_ = {at, 0};
        area_ = {at, 0};
        return;
    }
    auto across = [](const engine::Vector3& d) { return std::sqrt(d.x * d.x + d.z * d.z); };
    // Only getting well away from the last reset counts as having come loose (not a bounce after the drop).
    if (stallResets_ > 0 && across(at - resetAt_) > kStallAreaRadius) stallResets_ = 0;
    // Two watches: sitting within a few metres of one place, and going to and fro within a wider one.
    bool stalled = false;
    for (Watch* w : {&near_, &area_}) {
        const bool wide = w == &area_;
        if (across(at - w->from) > (wide ? kStallAreaRadius : kStallRadius)) {
            *w = {at, 0};
            continue;
        }
        w->time += dt;
        if (w->time > (wide ? kStallAreaSeconds : kStallSeconds)) stalled = true;
    }
    if (!stalled) return;
    near_ = {at, 0};
    area_ = {at, 0};
    if (stallResets_ == 0) {
        // Beached on a rail or wedged against a wall: put it upright above where it is, once.
        ++stallResets_;
        resetAt_ = at;
        PutBackOnTheLine(car);
        if (engine::Rigidbody* rb = car.body()) {
            rb->set_velocity(engine::Vector3::zero());
            rb->set_angularVelocity(engine::Vector3::zero());
        }
        SessionEvents::Emit("stall reset", fmt::format("at ({:.1f}, {:.1f}, {:.1f})", at.x, at.y, at.z));
    } else {
        ShowLose("YOUR CAR IS STUCK!");
        car.isShowResult = true;
    }
}

void GameVehicleRules::OnWheelForceStep(engine::CarController& car, engine::CarWheel&, float brakeInput,
                                        bool wheelOnGround) {
    // What the driver asks of this step (the inputs the simulation uses), for the stall watch.
    if (&car == stallCar_) pressing_ = car.inputs().throttle > 0.05f || car.inputs().brake > 0.05f;
    GameManager* gm = GameManager::Instance.get();
    if (gm && gm->isGameEnd) return;
    if (engine::Rigidbody* body = car.body()) body->drag = (brakeInput >= 0.05f && wheelOnGround) ? 1.0f : 0.01f;
}

}  // namespace game
