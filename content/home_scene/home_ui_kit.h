// Small building blocks of the home scene's interface, in the look of the game scene's screens (same palette,
// fonts, outlined labels, clicking buttons): widgets pinned to an anchor of their parent, filled panels,
// captions, buttons, canvases laid out for the 1920 x 1080 reference screen, and the pictures drawn in code.
#pragma once

#include <memory>
#include <string>
#include <vector>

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

inline const engine::Color kPanel{0.09f, 0.11f, 0.16f, 0.94f};
inline const engine::Color kBlue{0.16f, 0.47f, 0.93f, 1};
inline const engine::Color kGreen{0.18f, 0.72f, 0.36f, 1};
inline const engine::Color kOrange{0.96f, 0.58f, 0.12f, 1};
inline const engine::Color kRed{0.86f, 0.2f, 0.2f, 1};
inline const engine::Color kGrey{0.35f, 0.38f, 0.45f, 1};
inline const engine::Color kGold{1.0f, 0.8f, 0.2f, 1};

engine::RectTransform* Rt(engine::GameObject* go);
// A widget pinned at `anchor` of its parent (pivot at its centre); no parent when `parent` is null.
engine::GameObject* Node(engine::GameObject* parent, const std::string& name, engine::Vector2 anchor,
                         engine::Vector2 pos, engine::Vector2 size);
engine::GameObject* Centered(engine::GameObject* parent, const std::string& name, engine::Vector2 pos,
                             engine::Vector2 size);
// A widget covering its whole parent.
engine::GameObject* Fill(engine::GameObject* parent, const std::string& name);
engine::Image* Paint(engine::GameObject* go, engine::Color c, bool raycast = true);
engine::Text* Label(engine::GameObject* parent, const std::string& name, const std::string& text, int size,
                    engine::Vector2 pos, engine::Vector2 box, engine::Color color = engine::Color::white(),
                    bool bold = true, engine::TextAnchor align = engine::TextAnchor::MiddleCenter);
// A coloured button with a centred caption (none when empty) that clicks when pressed.
engine::Button* MakeButton(engine::GameObject* parent, const std::string& name, const std::string& caption,
                           engine::Vector2 pos, engine::Vector2 size, engine::Color color, int fontSize = 40,
                           engine::Vector2 anchor = {0.5f, 0.5f});
engine::CanvasGroup* Group(engine::GameObject* go);
engine::Canvas* MakeCanvas(const std::string& name, int order);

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
