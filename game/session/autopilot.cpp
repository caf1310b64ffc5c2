#include "game/session/autopilot.h"

#include <algorithm>
#include <cmath>

#include "engine/math/mathf.h"
#include "engine/time/time.h"
#include "game/session/track_path.h"
#include "vehicle/car_controller.h"
#include "vehicle/vehicle_system.h"

namespace game {

std::optional<AutopilotStyle> ParseAutopilotStyle(const std::string& name) {
    if (name == "smooth") return AutopilotStyle::Smooth;
    if (name == "keyboard") return AutopilotStyle::Keyboard;
    return std::nullopt;
}

void Autopilot::FixedUpdate() {
    if (!car) {
        if (engine::VehicleSystem* v = engine::VehicleSystem::Find()) car = v->activePlayerCar();
        progress = 0;
        located_ = false;
    }
    if (!path) path = engine::FindObjectOfType<TrackPath>();
    if (!car || !path || path->points.empty() || !car->canControl()) return;
    // The physics step's own clock: the frame's game time is the same for every step of a frame.
    const double now = engine::Time::fixedTime();
    lastInputs = Compute(*car, *path);
    lastInputs = Unstick(lastInputs, car->speedKmh(), now);
    if (style == AutopilotStyle::Keyboard) lastInputs = Keys(lastInputs, now);
    car->SetInputs(lastInputs);
    if (onInputs) onInputs(lastInputs);
}

engine::CarInputs Autopilot::Compute(engine::CarController& c, TrackPath& p) {
    // The body's own pose, not the Transform's (blended between steps for drawing, so it lags by a share of a
    // step that depends on the frame rate).
    engine::Vector3 pos = c.position();
    engine::Quaternion rot = c.rotation();
    // A driver whose keys land late steers for where the car will be by then (its speed and turn carried on).
    if (style == AutopilotStyle::Keyboard && c.body()) {
        pos = pos + c.body()->velocity() * reactionDelay;
        const engine::Vector3 w = c.body()->angularVelocity();
        if (w.sqrMagnitude() > 1e-8f)
            rot = engine::Quaternion::AngleAxis(w.magnitude() * reactionDelay * engine::Mathf::Rad2Deg, w.normalized()) *
                  rot;
    }
    // A new car may stand anywhere on the line (put back at a checkpoint): find it on the whole line once, then
    // search forward from where it was.
    progress = located_ ? p.Nearest(pos, static_cast<int>(progress), 40) : p.Nearest(pos, -1, 0);
    located_ = true;
    const float speed = c.body() ? c.body()->velocity().magnitude() : 0.0f;
    const float kmh = speed * 3.6f;

    // Look-ahead point along the line.
    float want = lookAhead + lookAheadPerSpeed * speed;
    if (p.points[progress].sight > 0) want = std::min(want, p.points[progress].sight);
    size_t target = progress;
    float along = 0;
    while (target + 1 < p.points.size() && along < want) {
        along += (p.points[target + 1].position - p.points[target].position).magnitude();
        ++target;
    }
    const engine::Vector3 local = engine::Quaternion::Inverse(rot) * (p.WorldPoint(target) - pos);

    // Pure pursuit: the wheel angle whose arc passes through the target.
    const auto& params = c.params;
    const float wheelbase =
        std::max(1.0f, params.wheels[0].position.z - params.wheels[2].position.z);
    const float dist2 = std::max(1.0f, local.x * local.x + local.z * local.z);
    const float wheelAngle = std::atan(2.0f * wheelbase * local.x / dist2) * engine::Mathf::Rad2Deg;
    const float lockT = std::clamp(kmh / std::max(1.0f, params.steering.highSpeedKmh), 0.0f, 1.0f);
    const float lock = params.steering.maxAngle + (params.steering.highSpeedAngle - params.steering.maxAngle) * lockT;
    engine::CarInputs in;
    in.steer = std::clamp(wheelAngle / std::max(1.0f, lock), -1.0f, 1.0f);
    // Turned round (after a crash): full lock towards the line until it is ahead again.
    if (local.z < 0) in.steer = local.x >= 0 ? 1.0f : -1.0f;

    // Speed: the slowest advice over the stretch ahead, allowing for braking distance.
    auto advice = [&](size_t i) {
        if (p.points[i].commit) return 1000.0f;  // never slow down for a loop
        const float a = p.points[i].targetSpeedKmh;
        return a > 0 ? a : cruiseKmh;
    };
    float targetKmh = advice(progress);
    float ahead = 0;
    for (size_t i = progress; i + 1 < p.points.size() && ahead < brakeLookAhead; ++i) {
        ahead += (p.points[i + 1].position - p.points[i].position).magnitude();
        // Braking at ~6 m/s²: v² = v_ahead² + 2·a·d.
        const float va = advice(i + 1) / 3.6f;
        const float allowed = std::sqrt(va * va + 2.0f * 6.0f * ahead) * 3.6f;
        targetKmh = std::min(targetKmh, allowed);
    }
    // Rolling backwards (the brake at a standstill selects reverse, and holding it would drive the car
    // backwards ever faster): gas, which takes it forward again.
    const float forwardSpeed = c.forwardSpeed();
    if (p.points[progress].commit || forwardSpeed < -0.5f) {
        in.throttle = 1;
        return in;
    }
    const float err = targetKmh - kmh;
    if (err > 0) {
        in.throttle = std::clamp(err / 8.0f, 0.25f, 1.0f);
    } else if (err < -6) {
        in.brake = std::clamp((-err - 6) / 15.0f, 0.0f, 1.0f);
    }
    return in;
}

engine::CarInputs Autopilot::Unstick(const engine::CarInputs& drive, float kmh, double now) {
    if (now < reverseUntil_) {  // backing away: the brake at a standstill selects reverse
        engine::CarInputs back;
        back.brake = 1;
        back.steer = reverseSteer_;
        return back;
    }
    if (drive.throttle > 0 && kmh < 4) {
        if (stuckSince_ < 0) stuckSince_ = now;
        if (now - stuckSince_ >= 1.0) {  // pressing on and going nowhere: wedged against something
            reverseUntil_ = now + 1.5;
            reverseSteer_ = drive.steer > 0 ? -1.0f : 1.0f;  // the nose swings towards the line
            stuckSince_ = -1;
        }
    } else {
        stuckSince_ = -1;
    }
    return drive;
}

engine::CarInputs Autopilot::Keys(const engine::CarInputs& smooth, double now) {
    engine::CarInputs want;
    // Steering: a key is down for the share of time the smooth steering asks for (what is not given now is
    // owed later), changed no faster than a hand taps.
    const float dt = lastKeysAt_ < 0 ? 0.0f : static_cast<float>(now - lastKeysAt_);
    lastKeysAt_ = now;
    const float owedMax = 3 * minKeyHold;
    steerDebt_ = std::clamp(steerDebt_ + (smooth.steer - decided_.steer) * dt, -owedMax, owedMax);
    want.steer = decided_.steer;
    if (now - steerChangedAt_ >= minKeyHold) {
        const float owed = 0.5f * minKeyHold;  // key-seconds owed before a key changes
        const float next = steerDebt_ > owed ? 1.0f : steerDebt_ < -owed ? -1.0f : 0.0f;
        if (next != decided_.steer) {
            want.steer = next;
            steerChangedAt_ = now;
        }
    }
    want.throttle = smooth.throttle > 0 ? 1.0f : 0.0f;  // gas while below the speed wanted
    want.brake = smooth.brake >= 0.3f ? 1.0f : 0.0f;
    if (want.steer != decided_.steer || want.throttle != decided_.throttle || want.brake != decided_.brake) {
        decided_ = want;
        pending_.push_back({now + reactionDelay, want});
    }
    while (!pending_.empty() && pending_.front().due <= now + 1e-6) {
        pressed_ = pending_.front().keys;
        pending_.pop_front();
    }
    return pressed_;
}

}  // namespace game
