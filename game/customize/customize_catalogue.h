// What the customization screens offer: rims, tyres and wheel models (content/wheels/catalogue.json) and the
// decal pictures (drawn in code).
//
//   rims    "id", and either "stock": true (the rim the car was built with: its spoke count, size and colour) or
//           "spokes" (0: a plain disc, 3..12: a star), "share" (rim radius / tyre radius, 0.3..0.9), "color"
//           ([r, g, b], 0..1) and optional "shininess" (0..1, default 0.8)
//   tyres   "id", "width" (times the car's own tyre width, 0.5..2) and "color"
//   wheels  "id", "rim" and "tyre" (ids from the two lists): a wheel model is one rim on one tyre. The first
//           wheel model is the car's stock wheel.
//
// Every id is unique within its list and every reference names an entry; the first problem of each kind is
// reported as "<file>: <path>: <what>". A catalogue that cannot be read is logged and the screens offer the
// stock wheel only, so the garage still works.
//
// The catalogue belongs to the engine (a subsystem): CustomizeCatalogue::Get() reads it from the content folder
// the first time it is wanted.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/json/load_result.h"
#include "engine/math/color.h"

namespace engine {
class GameObject;
class Texture2D;
class Transform;
struct CarTemplate;
}  // namespace engine

namespace game {

struct RimModel {
    std::string id;
    bool stock = false;
    int spokes = 0;
    float share = 0.64f;
    engine::Color color = engine::Color(0.75f, 0.76f, 0.78f, 1);
    float shininess = 0.8f;
};

struct TyreModel {
    std::string id;
    float width = 1;
    engine::Color color = engine::Color(0.12f, 0.12f, 0.13f, 1);
};

struct WheelModel {
    std::string id;
    std::string rim;
    std::string tyre;
};

struct WheelCatalogue {
    std::vector<RimModel> rims;
    std::vector<TyreModel> tyres;
    std::vector<WheelModel> wheels;

    const RimModel* FindRim(const std::string& id) const;
    const TyreModel* FindTyre(const std::string& id) const;
    // Index of a wheel model / tyre, -1 when unknown.
    int WheelIndex(const std::string& id) const;
    int TyreIndex(const std::string& id) const;
    // Only the stock wheel (what is offered when the file cannot be read).
    static WheelCatalogue StockOnly();
};

engine::LoadResult<WheelCatalogue> ParseWheelCatalogue(const std::string& text, const std::string& file);
engine::LoadResult<WheelCatalogue> LoadWheelCatalogue(const std::string& path);

struct DecalModel {
    std::string id;
    std::shared_ptr<engine::Texture2D> texture;  // null for "no decal"
};

class CustomizeCatalogue : public engine::Subsystem {
public:
    WheelCatalogue wheels = WheelCatalogue::StockOnly();
    std::vector<DecalModel> decals;
    std::string error;  // why the wheel file was not used; empty when it was

    // This engine's catalogue, read from "<content>/wheels/catalogue.json" on first use.
    static CustomizeCatalogue& Get();
    // Replaces the wheel list with the file at `path` (the stock wheel only, and `error` set, when it fails).
    void LoadWheels(const std::string& path);

    // Index of a decal id, 0 ("no decal") when unknown or empty.
    int DecalIndex(const std::string& id) const;
    const DecalModel& Decal(int index) const;
};

// The decal pictures: white marks on a clear ground, laid over each face of the body.
std::vector<DecalModel> MakeDecals();

// Puts wheel model `model` on a wheel mount of a car built from `t`, with tyre `tyreId` in place of the model's own
// ("" keeps the model's): the mount's rim (with its brake disc as its first child) and tyre are replaced by new
// ones, made first and second children of the mount. The rim object carries a WheelVisual. Returns it.
engine::GameObject* MountWheelModel(engine::Transform* mount, const WheelCatalogue& catalogue, const WheelModel& model,
                                    const std::string& tyreId, const engine::CarTemplate& t, int wheelIndex);

}  // namespace game
