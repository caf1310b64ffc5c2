// A hand-driven engine with an event system and one 1920 x 1080 canvas, for widget tests that press and drag
// as a player would.
#pragma once

#include <string>

#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_system.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "support/test_engine.h"

namespace widgets_tests {

class WidgetFixture : public testing_support::EngineTest {
protected:
    void SetUp() override {
        events_ = engine().EmplaceSubsystem<engine::EventSystem>();
        engine::GameObject* go = engine::GameObject::CreateUI("Canvas");
        go->AddComponent<engine::CanvasScaler>();
        canvas_ = go->AddComponent<engine::Canvas>();
    }

    // A widget with an Image, centred `pos` units from the canvas centre.
    engine::RectTransform* Widget(const std::string& name, engine::Vector2 pos, engine::Vector2 size,
                                  engine::Transform* parent = nullptr) {
        engine::GameObject* go = engine::GameObject::CreateUI(name);
        auto* rt = static_cast<engine::RectTransform*>(go->transform());
        rt->SetParent(parent ? parent : canvas_->transform(), false);
        rt->set_sizeDelta(size);
        rt->set_anchoredPosition(pos);
        go->AddComponent<engine::Image>();
        return rt;
    }

    // One touch step of finger 0 at a screen pixel, then one frame.
    void Touch(engine::TouchPhase phase, engine::Vector2 pixel) {
        engine().input().QueueTouch(0, phase, pixel);
        Frames(1);
    }
    // Press at `from`, move through `to` in a few steps, release there.
    void Drag(engine::Vector2 from, engine::Vector2 to, int steps = 4) {
        Touch(engine::TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i)
            Touch(engine::TouchPhase::Moved, from + (to - from) * (static_cast<float>(i) / static_cast<float>(steps)));
        Touch(engine::TouchPhase::Ended, to);
    }
    // Screen pixel of a point given relative to the centre of the 1920 x 1080 screen.
    static engine::Vector2 Screen(float x, float y) { return {960.0f + x, 540.0f + y}; }

    engine::EventSystem* events_ = nullptr;
    engine::Canvas* canvas_ = nullptr;
};

}  // namespace widgets_tests
