/*
 * Turns catalogue entries into pictures and registers them with a picture board. LevelFilePath
 * resolves a mode and index to a file, MakeLevelPicture builds and photographs that level, and
 * MakeCarPicture picks the object that stands for a car. The two Add functions fill a slot with a
 * key and two deferred callbacks, one for the fingerprint and one for the picture, so nothing is
 * photographed while registering.
 */
#include "content/capture/level_pictures.h"

#include <fmt/format.h>

#include <filesystem>
#include <memory>

#include "content/game_scene/track_textures.h"
#include "content/levels/level_loader.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/platform/platform.h"
#include "engine/ui/image.h"
#include "game/garage/garage_controller.h"
#include "vehicle/vehicle_system.h"

namespace game {

std::string LevelFilePath(const std::string& contentDir, GameMode mode, int index, std::string* error) {
    const std::filesystem::path folder = std::filesystem::path(contentDir) / "levels";
    auto cat = LoadLevelCatalogue(folder.string());
    if (!cat.ok()) {
        if (error) *error = cat.error;
        return {};
    }
    // Every mode other than VizuRivoz reads the Track list.
    const auto& files = mode == GameMode::VizuRivoz ? cat->vizuRivoz : cat->track;
    if (index < 0 || static_cast<size_t>(index) >= files.size()) {
        // The message counts from 1, so a failed index 20 is reported as level 21.
        if (error) *error = fmt::format("{} has no level {}", ToString(mode), index + 1);
        return {};
    }
    return (folder / files[static_cast<size_t>(index)]).string();
}

Picture MakeLevelPicture(const std::string& levelFile) {
    const std::string what = "level " + std::filesystem::path(levelFile).stem().string();
    auto def = LoadLevelFile(levelFile);
    if (!def.ok()) return Picture{nullptr, fmt::format("picture of {}: {}", what, def.error)};
    engine::GameObject* level = BuildLevelTemplate(*def);
    // The look is applied before the ground is hidden and the photograph taken, so the picture
    // shows the finished materials.
    ApplyTrackLook(level, *def);
    // The picture shows the track: the wide ground under it would leave the track a thin line in a field.
    if (engine::Transform* pieces = level->transform()->Find("Pieces"))
        for (size_t i = 0; i < def->pieces.size() && i < pieces->children().size(); ++i)
            if (def->pieces[i].look == "ground") pieces->children()[i]->gameObject()->SetActive(false);
    Picture p = Photograph(*level, LevelPictureShot(), what);
    // The template exists only for this picture and must stay alive until Photograph has returned.
    engine::Destroy(level);
    return p;
}

Picture MakeCarPicture(int carIndex, GarageController* garage) {
    engine::VehicleSystem& vehicles = engine::VehicleSystem::Get();
    const engine::CarTemplate* t = vehicles.GetTemplate(carIndex);
    const std::string what = "car " + (t ? t->name : std::to_string(carIndex));
    // A negative index turns into a huge size_t here, so it fails the range test instead of
    // indexing the list.
    if (garage && static_cast<size_t>(carIndex) < garage->listCars.size())
        if (engine::GameObject* shown = garage->listCars[static_cast<size_t>(carIndex)].get())
            return Photograph(*shown, CarPictureShot(), what);  // it wears the player's look
    engine::GameObject* car = vehicles.GetTemplateObject(carIndex);
    if (!car || !t) return Picture{nullptr, fmt::format("picture of {}: the catalogue has no such car", what)};
    // The catalogue template lacks the player's look, so the hook dresses the object it is handed,
    // named copy, by the car's name.
    return Photograph(*car, CarPictureShot(), what,
                      [id = t->name](engine::GameObject& copy) { ApplyStoredCarLook(copy, id); });
}

namespace {

std::string FileText(const std::string& path) {
    auto text = engine::Io().ReadFile(path);
    // An unreadable file still yields text, so a fingerprint can be formed; the path keeps two
    // unreadable files apart.
    return text.ok() ? *text : "unreadable:" + path;
}

}  // namespace

void AddCarPicture(PictureBoard& board, engine::Image* image, int carIndex, engine::Ref<GarageController> garage) {
    const engine::CarTemplate* t = engine::VehicleSystem::Get().GetTemplate(carIndex);
    if (!t || !image) return;
    PictureBoard::Slot s;
    s.image = image;
    const std::string stem = std::filesystem::path(t->sourcePath).stem().string();
    // A template without a source path falls back to its index, such as cars/3.
    s.key = "cars/" + (stem.empty() ? std::to_string(carIndex) : stem);
    s.what = "car " + t->name;
    // The file is read when the callback runs, not now, so later edits to the car or its stored
    // look change the fingerprint.
    s.fingerprint = [path = t->sourcePath, id = t->name] {
        return ContentFingerprint({kPictureStyle, FileText(path), StoredCarLookFingerprint(id)});
    };
    // The Ref is resolved only when the picture is made; if the garage is gone by then,
    // MakeCarPicture gets null and uses the template.
    s.make = [carIndex, garage] { return MakeCarPicture(carIndex, garage.get()); };
    board.Add(std::move(s));
}

void AddLevelPicture(PictureBoard& board, engine::Image* image, const std::string& contentDir, GameMode mode,
                     int index) {
    if (!image) return;
    std::string error;
    const std::string file = LevelFilePath(contentDir, mode, index, &error);
    if (file.empty()) return;  // the list shows more items than the catalogue has levels: the placeholder stays
    PictureBoard::Slot s;
    s.image = image;
    s.key = "levels/" + std::filesystem::path(file).stem().string();
    s.what = "level " + std::filesystem::path(file).stem().string();
    // The path is fixed at registration, but the file's text is read afresh at each call.
    s.fingerprint = [file] { return ContentFingerprint({kPictureStyle, FileText(file)}); };
    s.make = [file] { return MakeLevelPicture(file); };
    board.Add(std::move(s));
}

}  // namespace game
