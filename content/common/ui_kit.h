// The building blocks both scene builders lay their interfaces out with, in the game's one look: the palette
// and fonts, widgets pinned to an anchor of their parent, filled panels, outlined captions, clicking buttons,
// widget groups and canvases laid out for the 1920 x 1080 reference screen.
#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/math/color.h"
#include "engine/math/vector.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas.h"
#include "engine/ui/canvas_group.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/text.h"

namespace game::uikit {

inline const engine::Color kPanel{0.09f, 0.11f, 0.16f, 0.94f};
inline const engine::Color kDim{0, 0, 0, 0.62f};
inline const engine::Color kBlue{0.16f, 0.47f, 0.93f, 1};
inline const engine::Color kGreen{0.18f, 0.72f, 0.36f, 1};
inline const engine::Color kOrange{0.96f, 0.58f, 0.12f, 1};
inline const engine::Color kRed{0.86f, 0.2f, 0.2f, 1};
inline const engine::Color kGrey{0.35f, 0.38f, 0.45f, 1};
inline const engine::Color kGold{1.0f, 0.8f, 0.2f, 1};
inline constexpr const char* kFont = "DejaVuSans";
inline constexpr const char* kBold = "DejaVuSans-Bold";

engine::RectTransform* Rt(engine::GameObject* go);
// A widget pinned at `anchor` of its parent (pivot at its centre); no parent when `parent` is null.
engine::GameObject* Node(engine::GameObject* parent, const std::string& name, engine::Vector2 anchor,
                         engine::Vector2 pos, engine::Vector2 size);
engine::GameObject* Centered(engine::GameObject* parent, const std::string& name, engine::Vector2 pos,
                             engine::Vector2 size);
// A widget covering its whole parent.
engine::GameObject* Fill(engine::GameObject* parent, const std::string& name);
engine::Image* Paint(engine::GameObject* go, engine::Color c, bool raycast = true);
// A caption with a soft dark outline; it never catches touches.
engine::Text* Label(engine::GameObject* parent, const std::string& name, const std::string& text, int size,
                    engine::Vector2 pos, engine::Vector2 box, engine::Color color = engine::Color::white(),
                    bool bold = true, engine::TextAnchor align = engine::TextAnchor::MiddleCenter);
// A coloured button with a centred caption (none when empty) that clicks when pressed.
engine::Button* MakeButton(engine::GameObject* parent, const std::string& name, const std::string& caption,
                           engine::Vector2 pos, engine::Vector2 size, engine::Color color, int fontSize = 40,
                           engine::Vector2 anchor = {0.5f, 0.5f});
engine::CanvasGroup* Group(engine::GameObject* go);
// A root canvas at sorting order `order` whose scaler blends the reference width and height evenly, in `match`
// mode.
engine::Canvas* MakeCanvas(const std::string& name, int order,
                           engine::ScreenMatchMode match = engine::ScreenMatchMode::MatchWidthOrHeight);

}  // namespace game::uikit
