// Pictures of levels and cars for the home scene and the capture tool, made by the picture maker
// (game/capture/picture_maker.h) from the content itself:
//
//   a level   its level file is read and built into a level template (the same pieces, materials and hazards
//             the game scene copies), photographed from above at a slant with the heading that shows it
//             largest, and the template is dropped again;
//   a car     the garage's display car of that index (with the look the player gave it), else the catalogue's
//             template of the car, dressed by the stored-look hook (picture_cache.h).
//
// AddCarPicture / AddLevelPicture register an image with the home scene's PictureBoard (picture_cache.h): the
// cache key is the content file's name ("cars/sedan", "levels/track_01") and the fingerprint covers the file's
// bytes, the picture style and, for cars, the stored look.
#pragma once

#include <string>

#include "engine/core/object.h"
#include "game/capture/picture_cache.h"
#include "game/capture/picture_maker.h"
#include "game/profile/constants.h"

namespace engine {
class Image;
}

namespace game {

class GarageController;

// The level file of `mode`'s level `index` (0-based) under `contentDir`/levels; empty with `error` set when the
// catalogue has none.
std::string LevelFilePath(const std::string& contentDir, GameMode mode, int index, std::string* error = nullptr);

Picture MakeLevelPicture(const std::string& levelFile);
Picture MakeCarPicture(int carIndex, GarageController* garage);

void AddCarPicture(PictureBoard& board, engine::Image* image, int carIndex, engine::Ref<GarageController> garage);
void AddLevelPicture(PictureBoard& board, engine::Image* image, const std::string& contentDir, GameMode mode,
                     int index);

}  // namespace game
