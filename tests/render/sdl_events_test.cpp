// SDL events reaching the engine: the mouse as a touch with its own finger id, the per-frame pointer delta,
// touch-screen fingers, keys and game pads, and the application events (minimise -> pause, restore -> resume,
// close -> quit). Events are pushed into SDL's queue as the system would deliver them.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "backends/sdl/sdl_input.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"
#include "gl_fixture.h"

namespace {

using namespace engine;

class AppEventLog : public Component {
    STL_COMPONENT(AppEventLog)
public:
    std::vector<std::string> events;
    void OnApplicationPause(bool paused) override { events.push_back(paused ? "pause" : "resume"); }
    void OnApplicationFocus(bool focused) override { events.push_back(focused ? "focus" : "blur"); }
    void OnApplicationQuit() override { events.push_back("quit"); }
};

// Pushed window and mouse events carry this mark; the display's own (focus moving between the windows of
// tests running side by side, the pointer entering) are dropped, so each test sees only what it sends.
constexpr Sint32 kMark = 0x5EED;

int OnlyOurEvents(void*, SDL_Event* e) {
    switch (e->type) {
        case SDL_WINDOWEVENT: return e->window.data1 == kMark ? 1 : 0;
        case SDL_MOUSEMOTION: return e->motion.which == static_cast<Uint32>(kMark) ? 1 : 0;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: return e->button.which == static_cast<Uint32>(kMark) ? 1 : 0;
        default: return 1;
    }
}

class SdlEventsTest : public render_tests::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        pump_ = std::make_unique<SdlEventPump>(engine(), window_.get());
        // Whatever the display sent about the new window (shown, exposed, entered) goes first.
        for (int i = 0; i < 5; ++i) Frame();
        SDL_SetEventFilter(OnlyOurEvents, nullptr);
        // Start from a focused, visible window whatever the display did.
        WindowEvent(SDL_WINDOWEVENT_RESTORED);
        WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
        Frame();
        log_ = GameObject::Create("Log")->AddComponent<AppEventLog>();
        Frame();
        window_->WindowSize(ww_, wh_);
        window_->DrawableSize(dw_, dh_);
    }
    void TearDown() override {
        SDL_SetEventFilter(nullptr, nullptr);
        pump_.reset();
        GlFixture::TearDown();
    }
    void Frame() {
        pump_->Pump();
        engine().RunFrame(1.0 / 60.0);
    }
    void Push(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }
    void Mouse(Uint32 type, int x, int y, int xrel = 0, int yrel = 0) {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        if (type == SDL_MOUSEMOTION) {
            e.motion.windowID = window_->id();
            e.motion.x = x;
            e.motion.y = y;
            e.motion.xrel = xrel;
            e.motion.yrel = yrel;
            e.motion.which = static_cast<Uint32>(kMark);
            e.motion.state = SDL_BUTTON_LMASK;
        } else {
            e.button.windowID = window_->id();
            e.button.which = static_cast<Uint32>(kMark);
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = x;
            e.button.y = y;
        }
        Push(e);
    }
    void WindowEvent(SDL_WindowEventID id) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window_->id();
        e.window.event = static_cast<Uint8>(id);
        e.window.data1 = kMark;
        Push(e);
    }
    // Window coordinates (origin upper left) -> engine pixels (origin lower left).
    Vector2 Pixels(int x, int y) const {
        return Vector2(static_cast<float>(x) * static_cast<float>(dw_) / static_cast<float>(ww_),
                       static_cast<float>(dh_) - static_cast<float>(y) * static_cast<float>(dh_) / static_cast<float>(wh_));
    }

    std::unique_ptr<SdlEventPump> pump_;
    AppEventLog* log_ = nullptr;
    int ww_ = 1, wh_ = 1, dw_ = 1, dh_ = 1;
};

TEST_F(SdlEventsTest, MousePressDragReleaseIsOneTouch) {
    Mouse(SDL_MOUSEBUTTONDOWN, 100, 50);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    Touch t = Input::GetTouch(0);
    EXPECT_EQ(t.fingerId, Input::kMouseFingerId);
    EXPECT_EQ(t.phase, TouchPhase::Began);
    EXPECT_EQ(t.position, Pixels(100, 50));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));

    Mouse(SDL_MOUSEMOTION, 130, 60, 30, 10);
    Mouse(SDL_MOUSEMOTION, 150, 70, 20, 10);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    t = Input::GetTouch(0);
    EXPECT_EQ(t.fingerId, Input::kMouseFingerId);
    EXPECT_EQ(t.phase, TouchPhase::Moved);
    EXPECT_EQ(t.position, Pixels(150, 70));
    EXPECT_EQ(t.deltaPosition, Pixels(150, 70) - Pixels(100, 50));
    // "Mouse X" is the pointer's horizontal travel of this frame, in tenths of a pixel.
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), (Pixels(150, 0).x - Pixels(100, 0).x) * 0.1f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), (Pixels(0, 70).y - Pixels(0, 50).y) * 0.1f);

    Frame();  // no motion: no travel, the touch is held still
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);

    Mouse(SDL_MOUSEBUTTONUP, 150, 70);
    Frame();
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).fingerId, Input::kMouseFingerId);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);

    // Moving without a button pressed moves the pointer but makes no touch.
    Mouse(SDL_MOUSEMOTION, 200, 80, 50, 10);
    Frame();
    EXPECT_EQ(Input::touchCount(), 0);
    EXPECT_EQ(Input::mousePosition(), Pixels(200, 80));
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), (Pixels(200, 0).x - Pixels(150, 0).x) * 0.1f);
}

TEST_F(SdlEventsTest, MinimiseAndFocusLossPauseRestoreResumes) {
    Mouse(SDL_MOUSEBUTTONDOWN, 10, 10);
    Frame();
    WindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    Frame();
    EXPECT_EQ(log_->events, (std::vector<std::string>{"pause"}));
    EXPECT_TRUE(pump_->paused());
    // A touch held while the window went away is cancelled, not left pressed.
    ASSERT_EQ(Input::touchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);

    WindowEvent(SDL_WINDOWEVENT_RESTORED);
    Frame();
    EXPECT_EQ(log_->events, (std::vector<std::string>{"pause", "resume"}));

    log_->events.clear();
    WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    Frame();
    WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    Frame();
    EXPECT_EQ(log_->events, (std::vector<std::string>{"blur", "pause", "resume", "focus"}));
    // Another window's events are not ours.
    log_->events.clear();
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_WINDOWEVENT;
    e.window.windowID = window_->id() + 1000;
    e.window.event = SDL_WINDOWEVENT_MINIMIZED;
    e.window.data1 = kMark;
    Push(e);
    Frame();
    EXPECT_TRUE(log_->events.empty());
}

TEST_F(SdlEventsTest, ClosingTheWindowQuits) {
    WindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(pump_->Pump());
    engine().RunFrame(1.0 / 60.0);
    EXPECT_TRUE(engine().quitRequested());
    EXPECT_EQ(log_->events, (std::vector<std::string>{"quit"}));
    // A second close (or SDL_QUIT after it) does not quit twice.
    SdlEventPump::PushQuit();
    Frame();
    EXPECT_EQ(log_->events, (std::vector<std::string>{"quit"}));
}

TEST_F(SdlEventsTest, TouchScreenFingersGetSmallIdsInOrder) {
    auto finger = [&](Uint32 type, SDL_FingerID id, float x, float y) {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.tfinger.touchId = 1;
        e.tfinger.fingerId = id;
        e.tfinger.x = x;
        e.tfinger.y = y;
        Push(e);
    };
    finger(SDL_FINGERDOWN, 9001, 0.25f, 0.5f);
    finger(SDL_FINGERDOWN, 4242, 0.75f, 0.25f);
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    const float W = static_cast<float>(engine().facts().screenWidth), H = static_cast<float>(engine().facts().screenHeight);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(0).position, Vector2(0.25f * W, 0.5f * H));
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    EXPECT_EQ(Input::GetTouch(1).position, Vector2(0.75f * W, 0.75f * H));
    finger(SDL_FINGERUP, 9001, 0.25f, 0.5f);
    Frame();
    Frame();
    finger(SDL_FINGERDOWN, 77, 0.5f, 0.5f);  // the free id 0 is used again
    Frame();
    ASSERT_EQ(Input::touchCount(), 2);
    bool sawReused = false;
    for (int i = 0; i < Input::touchCount(); ++i)
        if (Input::GetTouch(i).phase == TouchPhase::Began) sawReused = Input::GetTouch(i).fingerId == 0;
    EXPECT_TRUE(sawReused);
}

TEST_F(SdlEventsTest, KeysAndGamePadReachInput) {
    auto key = [&](Uint32 type, SDL_Scancode sc) {
        SDL_Event e;
        SDL_zero(e);
        e.type = type;
        e.key.windowID = window_->id();
        e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
        Push(e);
    };
    key(SDL_KEYDOWN, SDL_SCANCODE_LEFT);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(Key::Left));
    key(SDL_KEYUP, SDL_SCANCODE_LEFT);
    Frame();
    EXPECT_TRUE(Input::GetKeyUp(Key::Left));
    EXPECT_FALSE(Input::GetKey(Key::Left));

    // F11 switches between a window and the full screen.
    EXPECT_FALSE(window_->fullscreen());
    key(SDL_KEYDOWN, SDL_SCANCODE_F11);
    Frame();
    EXPECT_TRUE(window_->fullscreen());
    key(SDL_KEYUP, SDL_SCANCODE_F11);
    key(SDL_KEYDOWN, SDL_SCANCODE_F11);
    Frame();
    EXPECT_FALSE(window_->fullscreen());

    auto axis = [&](SDL_GameControllerAxis a, Sint16 v) {
        SDL_Event e;
        SDL_zero(e);
        e.type = SDL_CONTROLLERAXISMOTION;
        e.caxis.axis = static_cast<Uint8>(a);
        e.caxis.value = v;
        Push(e);
    };
    axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    axis(SDL_CONTROLLER_AXIS_LEFTY, 32767);  // stick pulled towards the player
    axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 16384);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), -1.0f);
    EXPECT_NEAR(Input::GetAxis("Throttle"), 0.5f, 0.01f);
    axis(SDL_CONTROLLER_AXIS_LEFTX, 3000);  // inside the dead zone
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.0f);

    SDL_Event b;
    SDL_zero(b);
    b.type = SDL_CONTROLLERBUTTONDOWN;
    b.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    b.cbutton.state = SDL_PRESSED;
    Push(b);
    Frame();
    EXPECT_TRUE(Input::GetKeyDown(Key::GamepadA));
}

}  // namespace
