#include "vehicle/drivetrain.h"

#include <algorithm>
#include <cmath>

#include "engine/math/mathf.h"

namespace engine::drivetrain {

namespace {
constexpr float kRadPerSecToRpm = 60.0f / (2.0f * Mathf::PI);
// Below this forward speed (m/s) the car counts as standing for the reverse logic.
constexpr float kStandstill = 0.8f;
}  // namespace

float TotalRatio(const TransmissionParams& t, int gear) {
    if (gear == 0) return 0.0f;
    if (gear < 0) return -t.reverseRatio * t.finalDrive;
    const size_t index = static_cast<size_t>(std::min<int>(gear, static_cast<int>(t.gears.size())) - 1);
    return t.gears[index] * t.finalDrive;
}

float EngineTorque(const EngineParams& e, float rpm, float throttle) {
    if (rpm >= e.maxRpm) return 0.0f;
    return std::max(0.0f, e.torqueCurve.Evaluate(rpm)) * Mathf::Clamp01(throttle);
}

float EngineRpm(const EngineParams& e, const TransmissionParams& t, int gear, float wheelAngularSpeed, float throttle) {
    const float ratio = TotalRatio(t, gear);
    const float fromWheels = std::abs(wheelAngularSpeed * ratio) * kRadPerSecToRpm;
    // A slipping clutch keeps the engine in its torque band when pulling away.
    const float clutchRpm = e.idleRpm + Mathf::Clamp01(throttle) * (std::min(e.maxRpm * 0.45f, 3000.0f) - e.idleRpm);
    return std::clamp(std::max(fromWheels, clutchRpm), e.idleRpm, e.maxRpm);
}

float WheelDriveTorque(const EngineParams& e, const TransmissionParams& t, int gear, float engineRpm, float throttle) {
    return EngineTorque(e, engineRpm, throttle) * TotalRatio(t, gear) * t.efficiency;
}

float TopSpeedFactor(float speedKmh, float topSpeedKmh) {
    const float band = topSpeedKmh * 0.04f;
    return Mathf::Clamp01((topSpeedKmh - std::abs(speedKmh)) / band);
}

bool UpdateGearbox(GearboxState& s, const EngineParams& /*e*/, const TransmissionParams& t, float wheelAngularSpeed,
                   float forwardSpeed, float throttle, float brake, float dt) {
    const int before = s.gear;
    if (s.shiftTimer > 0) s.shiftTimer = std::max(0.0f, s.shiftTimer - dt);

    const bool standing = std::abs(forwardSpeed) < kStandstill;
    // Direction changes happen at a standstill only.
    const bool wantsBack = s.gear >= 0 && standing && brake > 0.1f && throttle < 0.05f;
    s.reverseTimer = wantsBack ? s.reverseTimer + dt : 0.0f;
    if (wantsBack && s.reverseTimer >= kReverseDelay) {
        s.gear = -1;
        s.reverseTimer = 0;
    } else if (s.gear < 0 && standing && throttle > 0.1f && brake < 0.05f) {
        s.gear = 1;
    } else if (s.gear == 0) {
        s.gear = 1;
    }

    if (s.gear > 0 && s.shiftTimer <= 0) {
        const int top = static_cast<int>(t.gears.size());
        const float rpm = std::abs(wheelAngularSpeed * TotalRatio(t, s.gear)) * kRadPerSecToRpm;
        if (rpm > t.shiftUpRpm && s.gear < top) {
            ++s.gear;
        } else if (s.gear > 1) {
            // Shift down when the engine would fall below the shift-down speed, but only if the lower gear
            // does not put it straight above the shift-up speed (no hunting between two gears).
            const float lowerRpm = std::abs(wheelAngularSpeed * TotalRatio(t, s.gear - 1)) * kRadPerSecToRpm;
            if (rpm < t.shiftDownRpm && lowerRpm < t.shiftUpRpm * 0.95f) --s.gear;
        }
    }
    if (s.gear != before && before != 0) s.shiftTimer = t.shiftTime;
    return s.gear != before;
}

PedalMap MapPedals(const GearboxState& s, float throttle, float brake) {
    if (s.gear < 0) return {Mathf::Clamp01(brake), Mathf::Clamp01(throttle)};
    return {Mathf::Clamp01(throttle), Mathf::Clamp01(brake)};
}

float SteerLimit(const SteeringParams& s, float speedKmh) {
    // Falls quickly at first: most of the lock goes by town speeds, so the front tyres are not dragged sideways.
    const float k = std::sqrt(Mathf::Clamp01(std::abs(speedKmh) / s.highSpeedKmh));
    return s.maxAngle + (s.highSpeedAngle - s.maxAngle) * k;
}

float UpdateSteerAngle(const SteeringParams& s, float currentAngle, float steerInput, float speedKmh, float dt) {
    const float target = Mathf::Clamp(steerInput, -1.0f, 1.0f) * SteerLimit(s, speedKmh);
    const float step = s.steerSpeed * dt;
    if (std::abs(target - currentAngle) <= step) return target;
    return currentAngle + (target > currentAngle ? step : -step);
}

}  // namespace engine::drivetrain
