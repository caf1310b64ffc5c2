// A car's look and the components that put it on a car.
//
//   CarCustomizeProperty  the look: body colour ("_MainColor"), decal colour ("_DecalColor") and decal picture,
//                         rim, tyre and wheel model ids, and the ride height (a fraction of
//                         maxSuspensionDistance).
//   CarCustomizeKeeper    writes the two colours (and the decal picture, as "_MainTex") into the car's body
//                         renderers as per-renderer overrides of the body slot. The shared body material is never
//                         changed or copied, so two cars that share it can wear different colours, and other
//                         overrides already on a renderer stay.
//   CarVisualKeeper       the car's colliders, shadow, body renderers and its four wheel mounts (front left, front
//                         right, rear left, rear right). Each mount's first child is the rim (whose own first
//                         child is the brake disc), its second child the tyre.
//   WheelVisual           describes one wheel model (on the rim object the wheel screen makes).
//   ItemCustomize         a colour swatch: pressing it enlarges it (and shrinks its siblings in `group`) and
//                         hands its colour to `onSelect` (the colour editor puts it into the picker, so a swatch
//                         is previewed and paid for like any other colour).
//
// Each car's look is kept in the settings store under "car_look.<car id>" as a small JSON document (the profile
// document is not touched). ApplyStoredLook puts that look on a car object wherever the car appears: the garage,
// a level, a picture of the car. A car without a stored look keeps the paint and wheels it was built with.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/math/color.h"
#include "engine/render/renderer.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"

namespace engine {
class Collider;
class PhysicMaterial;
class Texture;
class Transform;
}  // namespace engine

namespace game {

struct CarCustomizeProperty {
    std::string carId;
    engine::Color mainColor = engine::Color(1, 0, 0, 1);
    engine::Color decorColor = engine::Color(1, 1, 1, 1);
    std::string decalTextureId;
    std::string rimId = "Rim_010";
    std::string tireId = "Tire_010";
    std::string wheelId = "Wheel_01";
    float suspension = 0;  // 0..1
    static constexpr float maxSuspensionDistance = 0.1f;

    bool operator==(const CarCustomizeProperty&) const = default;
};

class CarCustomizeKeeper : public engine::Component {
    STL_COMPONENT(CarCustomizeKeeper)
public:
    std::shared_ptr<CarCustomizeProperty> property = std::make_shared<CarCustomizeProperty>();
    std::vector<engine::Ref<engine::Renderer>> renderers;
    std::vector<int> materialIndices;  // per renderer: its body slot

    static int MainColorId();
    static int DecalColorId();
    static int DecalTextureId();

    // Writes property->mainColor and property->decorColor (and the decal picture, or removes it for none) into
    // every listed renderer's body slot, keeping the slot's other overrides.
    void UpdateMaterialProperty();
    // The body colour / decal colour / decal picture the first listed renderer draws with now (its override, else
    // its material's value).
    engine::Color ShownColor(int propertyId) const;
    std::shared_ptr<engine::Texture> ShownDecal() const;
    // Previews without touching the record: the colour (or picture) goes on the renderers only.
    void PreviewColor(int propertyId, const engine::Color& c);
    void PreviewDecal(const std::shared_ptr<engine::Texture>& t);
};

class WheelVisual : public engine::Component {
    STL_COMPONENT(WheelVisual)
public:
    float radius = 0;
    float width = 0;
    engine::Ref<engine::MeshRenderer> shadow, brake, wheel;
};

class CarVisualKeeper : public engine::Component {
    STL_COMPONENT(CarVisualKeeper)
public:
    std::vector<engine::Ref<engine::Collider>> meshColliders;
    engine::Ref<engine::Renderer> shadowRenderer;
    std::vector<engine::Ref<engine::Renderer>> mainRenderers;
    std::vector<engine::Ref<engine::Transform>> wheelPositions;  // four mounts, the front two first
    engine::Ref<engine::Transform> wheelsRoot;                   // parent of the mounts
    // What the car shows now: the wheel model and tyre on its mounts, the ride height of a shown car.
    std::string shownWheelId = "Wheel_01";
    std::string shownTireId = "Tire_010";
    float rideHeight = 0;

    // The three renderers of mount `idx` (null where the mount or the part is missing). False for a bad index.
    bool GetWheelRenderer(int idx, engine::Renderer*& rimRenderer, engine::Renderer*& tireRenderer,
                          engine::Renderer*& discRenderer) const;
    void SetColliderMaterial(const std::shared_ptr<engine::PhysicMaterial>& material);
};

class ItemCustomize : public engine::Component {
    STL_COMPONENT(ItemCustomize)
public:
    engine::Ref<engine::Button> button;
    engine::Ref<engine::GameObject> goSelected;
    engine::Color color = engine::Color::white();
    engine::Ref<engine::Image> imgColor;
    std::vector<engine::Ref<ItemCustomize>> group;  // the swatches of one panel (this one included)
    std::function<void(engine::Color)> onSelect;

    void Start() override;
    void OnClickSelectItem();
    void SetItemStatus() {}
};

// ---- the stored look ----------------------------------------------------------------------------------------

std::string CarLookKey(const std::string& carId);
// The look as stored (a JSON object; unknown keys are refused so a damaged value is noticed).
std::string LookToJson(const CarCustomizeProperty& p);
// The look read back; on a damaged value the error names the key and what is wrong, and nothing is changed.
std::optional<CarCustomizeProperty> LookFromJson(const std::string& text, const std::string& key,
                                                 std::string* error = nullptr);
// The stored look of a car, if any (a damaged one is logged and ignored: the car shows its built look and the
// stored value stays as it was, for the player or a later version to recover).
std::optional<CarCustomizeProperty> LoadStoredLook(const std::string& carId);
// Writes the look under its car's key and saves the settings store now. False when the save failed (it is
// retried by the next save).
bool StoreLook(const CarCustomizeProperty& p);

// Adds (once) the keeper and the visual keeper to a car built by the vehicle builder, its record filled from
// the car as built (paint, wheel models "stock"). Returns the keeper (null for a null object).
CarCustomizeKeeper* EnsureCustomization(engine::GameObject* car, const std::string& carId);
// Puts the record's look on the car: colours and decal, wheel models, ride height. A driven car (its controller
// enabled) gets the ride height as wheels hanging that much lower under the body (its springs then carry the
// body higher); a shown car gets its body raised above its wheels. Wheel ids that the wheel catalogue does not know leave the car's wheels as they are.
void ApplyLook(engine::GameObject* car, const CarCustomizeProperty& look);
// EnsureCustomization, then the stored look (if any) through ApplyLook. Returns the keeper.
CarCustomizeKeeper* ApplyStoredLook(engine::GameObject* car, const std::string& carId);

// The ride height of a shown car: its body `height` above where it was built, its wheels where they were.
void SetShownRideHeight(engine::GameObject* car, float height);

}  // namespace game
