// The home scene's own interface pieces on top of the shared kit (content/common/ui_kit.h): the diamond mark,
// the strip window of the level lists and the garage, and the pictures drawn in code.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "content/common/ui_kit.h"
#include "engine/core/game_object.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/render/sprite.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace game::homeui {

// The shared building blocks (palette, Node, Centered, Fill, Paint, Label, MakeButton, Group, MakeCanvas) are
// reached through this namespace too.
using namespace game::uikit;

// The diamond currency mark: a turned square of `size` units.
engine::GameObject* DiamondIcon(engine::GameObject* parent, engine::Vector2 pos, float size);

// On a horizontal strip or list: fades out the children of `content` that scrolling has moved past its edges, so
// only what is inside its rectangle is seen, pressed and drawn (a child out of sight costs no draw call). Children
// inside are left to their own animations. Each child needs a widget group.
class StripWindow : public engine::Component {
    STL_COMPONENT(StripWindow)
public:
    engine::Ref<engine::RectTransform> content;
    float fadeWidth = 150;  // units over which a frame leaving the strip fades (0: gone at once)
    void LateUpdate() override;

private:
    std::vector<bool> faded_;  // children whose alpha this window set
};

// A plain white picture (for filled bars).
std::shared_ptr<engine::Sprite> Flat(const std::string& name);
// The picture of a level item: a sky over hills and a road, its colours varied by the level index.
std::shared_ptr<engine::Sprite> LevelPicture(int index);
// The picture of a car frame: a car's side silhouette in the car's paint.
std::shared_ptr<engine::Sprite> CarPicture(int index, engine::Color paint);

}  // namespace game::homeui
