// Touches on interface widgets: ray-cast order, canvas groups, clicks and drags through the event system.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/input/input.h"
#include "engine/ui/button.h"
#include "engine/ui/canvas_group.h"
#include "ui_test_util.h"

namespace engine {
namespace {

using uitest::MakeCanvas;
using uitest::MakeWidget;
using uitest::RT;
using uitest::Screen;

// Writes every pointer event it receives as "name:event".
class Recorder : public Component,
                 public IPointerDownHandler,
                 public IPointerUpHandler,
                 public IPointerClickHandler,
                 public IBeginDragHandler,
                 public IDragHandler,
                 public IEndDragHandler {
    STL_COMPONENT(Recorder)
public:
    std::vector<std::string>* log = nullptr;
    Vector2 lastDelta;

    void OnPointerDown(PointerEventData&) override { Write("down"); }
    void OnPointerUp(PointerEventData&) override { Write("up"); }
    void OnPointerClick(PointerEventData&) override { Write("click"); }
    void OnBeginDrag(PointerEventData&) override { Write("begin"); }
    void OnDrag(PointerEventData& e) override {
        lastDelta = e.delta;
        Write("drag");
    }
    void OnEndDrag(PointerEventData&) override { Write("end"); }

private:
    void Write(const char* what) { log->push_back(gameObject()->name() + ":" + what); }
};

// Only drags (a scrolling container).
class DragOnly : public Component, public IBeginDragHandler, public IDragHandler, public IEndDragHandler {
    STL_COMPONENT(DragOnly)
public:
    std::vector<std::string>* log = nullptr;
    void OnBeginDrag(PointerEventData&) override { log->push_back("list:begin"); }
    void OnDrag(PointerEventData&) override { log->push_back("list:drag"); }
    void OnEndDrag(PointerEventData&) override { log->push_back("list:end"); }
};

// Only presses and clicks (a button-like item).
class PressOnly : public Component, public IPointerDownHandler, public IPointerUpHandler, public IPointerClickHandler {
    STL_COMPONENT(PressOnly)
public:
    std::vector<std::string>* log = nullptr;
    void OnPointerDown(PointerEventData&) override { log->push_back("item:down"); }
    void OnPointerUp(PointerEventData&) override { log->push_back("item:up"); }
    void OnPointerClick(PointerEventData&) override { log->push_back("item:click"); }
};

class UiEvents : public ::testing::Test {
protected:
    Engine engine;
    EventSystem* events = nullptr;
    Canvas* canvas = nullptr;
    std::vector<std::string> log;

    void SetUp() override {
        events = engine.EmplaceSubsystem<EventSystem>();
        canvas = MakeCanvas();
    }

    Button* MakeButton(const std::string& name, Transform* parent, Vector2 pos, Vector2 size, int* clicks) {
        RectTransform* rt = MakeWidget(name, parent, pos, size);
        Button* b = rt->gameObject()->AddComponent<Button>();
        b->onClick.AddListener([clicks] { ++*clicks; });
        return b;
    }
    Recorder* AddRecorder(RectTransform* rt) {
        Recorder* r = rt->gameObject()->AddComponent<Recorder>();
        r->log = &log;
        return r;
    }
    void Touch(TouchPhase phase, Vector2 pos, int finger = 0) {
        engine.input().QueueTouch(finger, phase, pos);
        engine.StepFrames(1);
    }
    GameObject* TopAt(Vector2 p) { return events->RaycastFirst(p).gameObject.get(); }
};

TEST_F(UiEvents, RaycastOrderFollowsSortingOrderThenDrawOrder) {
    RectTransform* a = MakeWidget("A", canvas->transform(), {0, 0}, {200, 200});
    RectTransform* child = MakeWidget("AChild", a, {-50, 0}, {40, 40});
    RectTransform* b = MakeWidget("B", canvas->transform(), {100, 0}, {200, 200});  // later sibling, overlaps A

    // Overlap of A and B: the later sibling is on top, A is still hit beneath it.
    std::vector<RaycastResult> hits = events->RaycastAll(Screen(50, 0));
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject.get(), b->gameObject());
    EXPECT_EQ(hits[1].gameObject.get(), a->gameObject());
    // A child is drawn over its parent.
    EXPECT_EQ(TopAt(Screen(-50, 0)), child->gameObject());
    // Outside everything.
    EXPECT_TRUE(events->RaycastAll(Screen(500, 0)).empty());

    // Not a ray-cast target, or inactive: not hit.
    b->gameObject()->GetComponent<Image>()->raycastTarget = false;
    EXPECT_EQ(TopAt(Screen(50, 0)), a->gameObject());
    child->gameObject()->SetActive(false);
    EXPECT_EQ(TopAt(Screen(-50, 0)), a->gameObject());

    // Equal sorting orders: the canvas created later is on top; a higher order wins whatever the creation order.
    Canvas* late = MakeCanvas("Late", 0);
    RectTransform* lateW = MakeWidget("LateW", late->transform(), {0, 0}, {50, 50});
    EXPECT_EQ(TopAt(Screen(0, 0)), lateW->gameObject());
    canvas->sortingOrder = 3;
    EXPECT_EQ(TopAt(Screen(0, 0)), a->gameObject());
}

TEST_F(UiEvents, ButtonClicksThroughQueuedTouches) {
    int clicks = 0;
    MakeButton("Play", canvas->transform(), {0, 0}, {200, 100}, &clicks);

    Touch(TouchPhase::Began, Screen(10, 10));
    EXPECT_EQ(clicks, 0);  // a press alone is not a click
    Touch(TouchPhase::Ended, Screen(12, 8));
    EXPECT_EQ(clicks, 1);

    // Released outside the button: no click.
    Touch(TouchPhase::Began, Screen(0, 0));
    Touch(TouchPhase::Moved, Screen(400, 0));
    Touch(TouchPhase::Ended, Screen(400, 0));
    EXPECT_EQ(clicks, 1);

    // A tap that begins and ends within one frame still clicks.
    engine.input().QueueTouch(3, TouchPhase::Began, Screen(0, 0));
    engine.input().QueueTouch(3, TouchPhase::Ended, Screen(0, 0));
    engine.StepFrames(1);
    EXPECT_EQ(clicks, 2);

    // The mouse is one more finger.
    Touch(TouchPhase::Began, Screen(0, 0), Input::kMouseFingerId);
    Touch(TouchPhase::Ended, Screen(0, 0), Input::kMouseFingerId);
    EXPECT_EQ(clicks, 3);
}

TEST_F(UiEvents, NonInteractableButtonAndCanvasGroups) {
    int bottomClicks = 0, topClicks = 0;
    Button* bottom = MakeButton("Bottom", canvas->transform(), {0, 0}, {300, 300}, &bottomClicks);
    RectTransform* popup = MakeWidget("Popup", canvas->transform(), {0, 0}, {200, 200}, false);
    CanvasGroup* group = popup->gameObject()->AddComponent<CanvasGroup>();
    Button* top = MakeButton("Top", popup, {0, 0}, {100, 100}, &topClicks);

    // Group not interactable: the top button still catches the touch, but nothing clicks.
    group->interactable = false;
    EXPECT_EQ(TopAt(Screen(0, 0)), top->gameObject());
    EXPECT_TRUE(events->ClickWidget(top->gameObject()));
    EXPECT_EQ(topClicks, 0);
    EXPECT_EQ(bottomClicks, 0);
    EXPECT_FALSE(top->IsInteractable());

    // Group lets touches through: the button beneath gets the click.
    group->interactable = true;
    group->blocksRaycasts = false;
    EXPECT_EQ(TopAt(Screen(0, 0)), bottom->gameObject());
    EXPECT_FALSE(events->ClickWidget(top->gameObject()));  // the point belongs to the button beneath
    EXPECT_EQ(bottomClicks, 1);
    EXPECT_EQ(topClicks, 0);

    // A child group that ignores its parents is hit again.
    CanvasGroup* own = top->gameObject()->AddComponent<CanvasGroup>();
    own->ignoreParentGroups = true;
    EXPECT_TRUE(events->ClickWidget(top->gameObject()));
    EXPECT_EQ(topClicks, 1);

    // The button's own flag.
    top->interactable = false;
    EXPECT_TRUE(events->ClickWidget(top->gameObject()));
    EXPECT_EQ(topClicks, 1);
    EXPECT_EQ(bottomClicks, 1);

    // A group locked between press and release: no click.
    top->interactable = true;
    Touch(TouchPhase::Began, Screen(0, 0));
    own->interactable = false;
    Touch(TouchPhase::Ended, Screen(0, 0));
    EXPECT_EQ(topClicks, 1);
}

TEST_F(UiEvents, PressFindsTheHandlerUpTheHierarchy) {
    RectTransform* card = MakeWidget("Card", canvas->transform(), {0, 0}, {300, 300});
    AddRecorder(card);
    MakeWidget("Icon", card, {0, 0}, {50, 50});  // an image without handlers, over the card
    Touch(TouchPhase::Began, Screen(0, 0));
    Touch(TouchPhase::Ended, Screen(0, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"Card:down", "Card:up", "Card:click"}));

    // In a locked group no handler reacts, not only buttons.
    log.clear();
    card->gameObject()->AddComponent<CanvasGroup>()->interactable = false;
    Touch(TouchPhase::Began, Screen(0, 0));
    Touch(TouchPhase::Moved, Screen(50, 0));
    Touch(TouchPhase::Ended, Screen(50, 0));
    EXPECT_TRUE(log.empty());
}

TEST_F(UiEvents, DragBeginsAfterTheThresholdAndEndsOnRelease) {
    RectTransform* knob = MakeWidget("Knob", canvas->transform(), {0, 0}, {100, 100});
    Recorder* r = AddRecorder(knob);

    Touch(TouchPhase::Began, Screen(0, 0));
    Touch(TouchPhase::Moved, Screen(5, 0));  // under the 10 px threshold
    EXPECT_EQ(log, (std::vector<std::string>{"Knob:down"}));
    Touch(TouchPhase::Moved, Screen(30, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"Knob:down", "Knob:begin", "Knob:drag"}));
    EXPECT_FLOAT_EQ(r->lastDelta.x, 25.0f);
    Touch(TouchPhase::Moved, Screen(300, 0));  // outside the widget: the drag goes on
    Touch(TouchPhase::Ended, Screen(300, 0));
    EXPECT_EQ(log, (std::vector<std::string>{"Knob:down", "Knob:begin", "Knob:drag", "Knob:drag", "Knob:up",
                                             "Knob:end"}));
}

TEST_F(UiEvents, DraggingAContainerTakesThePressFromTheButtonInside) {
    RectTransform* list = MakeWidget("List", canvas->transform(), {0, 0}, {600, 200});
    list->gameObject()->AddComponent<DragOnly>()->log = &log;
    RectTransform* item = MakeWidget("Item", list, {0, 0}, {100, 100});
    item->gameObject()->AddComponent<PressOnly>()->log = &log;

    Touch(TouchPhase::Began, Screen(0, 0));
    Touch(TouchPhase::Moved, Screen(40, 0));
    Touch(TouchPhase::Ended, Screen(40, 0));  // still over the item, but it was a drag
    EXPECT_EQ(log, (std::vector<std::string>{"item:down", "list:begin", "item:up", "list:drag", "list:end"}));
}

TEST_F(UiEvents, PointerOverWidgetPerFinger) {
    RectTransform* w = MakeWidget("W", canvas->transform(), {0, 0}, {100, 100});
    Touch(TouchPhase::Began, Screen(0, 0), 1);
    EXPECT_TRUE(events->IsPointerOverGameObject(1));
    EXPECT_FALSE(events->IsPointerOverGameObject(2));  // not touching

    engine.input().QueueTouch(2, TouchPhase::Began, Screen(400, 0));
    engine.StepFrames(1);
    EXPECT_TRUE(events->IsPointerOverGameObject(1));  // held still over the widget
    EXPECT_FALSE(events->IsPointerOverGameObject(2));

    // The frame a finger lifts over a widget still counts; the next frame it is gone.
    Touch(TouchPhase::Ended, Screen(0, 0), 1);
    EXPECT_TRUE(events->IsPointerOverGameObject(1));
    engine.StepFrames(1);
    EXPECT_FALSE(events->IsPointerOverGameObject(1));

    // A widget that lets touches through does not count.
    w->gameObject()->AddComponent<CanvasGroup>()->blocksRaycasts = false;
    Touch(TouchPhase::Began, Screen(0, 0), 4);
    EXPECT_FALSE(events->IsPointerOverGameObject(4));
}

TEST_F(UiEvents, DestroyedPressTargetIsForgotten) {
    int clicks = 0;
    Button* b = MakeButton("B", canvas->transform(), {0, 0}, {100, 100}, &clicks);
    Touch(TouchPhase::Began, Screen(0, 0));
    EXPECT_EQ(events->currentPressed(0), b->gameObject());
    Destroy(b->gameObject());
    engine.StepFrames(1);
    EXPECT_EQ(events->currentPressed(0), nullptr);
    Touch(TouchPhase::Ended, Screen(0, 0));
    EXPECT_EQ(clicks, 0);
}

}  // namespace
}  // namespace engine
