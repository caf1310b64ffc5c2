// Small builders shared by the interface tests: a 1920 x 1080 screen with one scaled canvas.
#pragma once

#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"

namespace engine::uitest {

inline RectTransform* RT(GameObject* go) { return static_cast<RectTransform*>(go->transform()); }

inline Canvas* MakeCanvas(const std::string& name = "Canvas", int sortingOrder = 0) {
    GameObject* go = GameObject::CreateUI(name);
    go->AddComponent<CanvasScaler>();
    Canvas* c = go->AddComponent<Canvas>();
    c->sortingOrder = sortingOrder;
    return c;
}

// A widget centred on its parent's centre by default, with an Image unless told otherwise.
inline RectTransform* MakeWidget(const std::string& name, Transform* parent, Vector2 anchored, Vector2 size,
                                 bool image = true) {
    GameObject* go = GameObject::CreateUI(name);
    RectTransform* rt = RT(go);
    rt->SetParent(parent, false);
    rt->set_sizeDelta(size);
    rt->set_anchoredPosition(anchored);
    if (image) go->AddComponent<Image>();
    return rt;
}

// Screen pixel of a point given relative to the centre of the default 1920 x 1080 screen.
inline Vector2 Screen(float x, float y) { return {960.0f + x, 540.0f + y}; }

}  // namespace engine::uitest
