// Designer data of a level: TrackLevel (on the level object), TrackDataManager (the level lists) and
// TrackCommonData (per-level reward data with the fixed cash table by level).
#pragma once

#include <array>
#include <memory>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/render/light.h"
#include "engine/render/material.h"

namespace game {

class LandingPlatform;

class TrackLevel : public engine::Component {
    STL_COMPONENT(TrackLevel)
public:
    engine::Ref<engine::Light> directionLight;
    engine::Ref<engine::GameObject> falloutGroup;
    std::shared_ptr<engine::Material> skyboxMaterial;
    std::vector<engine::Ref<engine::GameObject>> forceRespawnObjects;
    float skyboxRotation = 0;
    engine::Ref<engine::Transform> ocean;
    engine::Ref<engine::Transform> checkPoint;
    engine::Ref<LandingPlatform> landingPlatform;
};

struct TrackDataManager {
    std::vector<engine::Ref<TrackLevel>> trackLevels;
    std::vector<engine::Ref<TrackLevel>> rampLevels;
    std::vector<std::shared_ptr<engine::Material>> skyboxMaterials;
};

class TrackCommonData : public engine::Component {
    STL_COMPONENT(TrackCommonData)
public:
    int rewardCash = 200;
    int rewardDiamond = 0;
    int resetCount = 0;
    float timeGold = 0;
    float timeSilver = 0;

    static constexpr std::array<int, 15> rewardCashPool{270, 360, 360, 420, 450, 520, 600, 680,
                                                        680, 720, 750, 810, 900, 1200, 0};
    // Cash for a 1-based level number (clamped into the table).
    static int GetRewardCashForLevel(int level);
};

}  // namespace game
