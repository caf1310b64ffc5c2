// The home scene's data file, content/home_scene/home.json: the timings of the loading sequence, the two level
// lists (item count and the rewards shown: base + step x index), the scrolling of the Track list and of the
// garage strip, the orbit camera's home and garage poses, the backdrop car's loop and the mode frames (title and
// colour, in mode order: Track, VizuRivoz). Every field is required; read by the strict reader.
#pragma once

#include <string>
#include <vector>

#include "engine/json/load_result.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "game/frontend/main_menu_manager.h"

namespace game {

struct HomeModeFrame {
    std::string title;
    engine::Color color;
};

struct HomeConfig {
    float titleDelay = 0.3f, titleFill = 5.7f, loadingWait = 6;
    LevelListConfig track{20, 500, 500, 5, 5};
    LevelListConfig vizuRivoz{4, 3000, 500, 30, 5};
    float trackScrollStep = -785.6f, trackScrollOffset = 590;
    float stripStep = 296;
    int stripVisibleSlots = 5;
    engine::Vector3 homeCameraPosition{1.32f, -0.28f, -4.25f};
    engine::Vector2 homeCameraRotation{22, -43};
    engine::Vector3 garageCameraPosition{-0.45f, -0.4f, -4.9f};
    engine::Vector2 garageCameraRotation{20, 235};
    float cameraDistanceScale = 1;
    float backdropTravel = 463.5f, backdropLoopSeconds = 6;
    std::vector<HomeModeFrame> modes;
};

engine::LoadResult<HomeConfig> ParseHomeConfig(const std::string& text, const std::string& file);
// Reads `<contentDir>/home_scene/home.json`.
engine::LoadResult<HomeConfig> LoadHomeConfig(const std::string& contentDir);

}  // namespace game
