/*
 * Assembles interface widgets from engine components, each helper building on the simpler ones.
 * Node creates and places a rectangle, Centered pins it to the parent's middle, and Label and
 * MakeButton add components on top of those. The returned pointers let callers adjust a widget
 * further after it is built.
 */
#include "content/common/ui_kit.h"

#include "game/ui/one_shot_ui_audio_handler.h"

namespace game::uikit {

using engine::Color;
using engine::GameObject;
using engine::Vector2;

// The cast is unchecked, so the object must have been made with CreateUI, which gives it a
// RectTransform.
engine::RectTransform* Rt(GameObject* go) { return static_cast<engine::RectTransform*>(go->transform()); }

GameObject* Node(GameObject* parent, const std::string& name, Vector2 anchor, Vector2 pos, Vector2 size) {
    GameObject* go = GameObject::CreateUI(name);
    engine::RectTransform* rt = Rt(go);
    // Passing false keeps the local layout values instead of preserving the world position.
    if (parent) rt->SetParent(parent->transform(), false);
    // With both anchors on one point, sizeDelta is the widget's full size and does not follow the
    // parent's.
    rt->set_anchorMin(anchor);
    rt->set_anchorMax(anchor);
    rt->set_sizeDelta(size);
    rt->set_anchoredPosition(pos);
    return go;
}

GameObject* Centered(GameObject* parent, const std::string& name, Vector2 pos, Vector2 size) {
    return Node(parent, name, {0.5f, 0.5f}, pos, size);
}

// Unlike Node, this needs a parent: the pointer is used without a null test.
GameObject* Fill(GameObject* parent, const std::string& name) {
    GameObject* go = GameObject::CreateUI(name);
    engine::RectTransform* rt = Rt(go);
    rt->SetParent(parent->transform(), false);
    rt->set_anchorMin({0, 0});
    rt->set_anchorMax({1, 1});
    // The anchors span the parent, so sizeDelta is what is added to the parent's size; zero makes
    // them equal.
    rt->set_sizeDelta({0, 0});
    rt->set_anchoredPosition({0, 0});
    return go;
}

engine::Image* Paint(GameObject* go, Color c, bool raycast) {
    engine::Image* img = go->AddComponent<engine::Image>();
    img->color = c;
    img->raycastTarget = raycast;
    return img;
}

engine::Text* Label(GameObject* parent, const std::string& name, const std::string& text, int size, Vector2 pos,
                    Vector2 box, Color color, bool bold, engine::TextAnchor align) {
    GameObject* go = Centered(parent, name, pos, box);
    engine::Text* t = go->AddComponent<engine::Text>();
    t->text = text;
    t->fontName = bold ? kBold : kFont;
    t->fontSize = size;
    t->alignment = align;
    t->color = color;
    t->raycastTarget = false;
    auto* outline = go->AddComponent<engine::Outline>();
    outline->effectColor = Color(0, 0, 0, 0.6f);
    outline->effectDistance = {2, -2};
    return t;
}

engine::Button* MakeButton(GameObject* parent, const std::string& name, const std::string& caption, Vector2 pos,
                           Vector2 size, Color color, int fontSize, Vector2 anchor) {
    GameObject* go = Node(parent, name, anchor, pos, size);
    // The raycast default stays on here, because this image is the area that catches presses for
    // the button.
    Paint(go, color);
    engine::Button* b = go->AddComponent<engine::Button>();
    PlayClickSound(b);
    // The caption's box equals the button's size, so its middle alignment centres the text on the
    // whole button.
    if (!caption.empty()) Label(go, "Caption", caption, fontSize, {0, 0}, size);
    return b;
}

engine::CanvasGroup* Group(GameObject* go) { return go->AddComponent<engine::CanvasGroup>(); }

engine::Canvas* MakeCanvas(const std::string& name, int order, engine::ScreenMatchMode match) {
    GameObject* go = GameObject::CreateUI(name);
    auto* scaler = go->AddComponent<engine::CanvasScaler>();
    scaler->screenMatchMode = match;
    scaler->matchWidthOrHeight = 0.5f;
    engine::Canvas* c = go->AddComponent<engine::Canvas>();
    c->sortingOrder = order;
    return c;
}

}  // namespace game::uikit
