/*
 * Gives tests temporary folders that last as long as their object, and plays taps and key presses
 * by queueing input and stepping the engine, so that a press and its release fall in separate
 * frames.
 */
#include "support/test_engine.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "engine/platform/platform.h"
#include "engine/ui/rect_transform.h"

namespace testing_support {

TempDir::TempDir() {
    // The process id in the name keeps test programs apart; the counter keeps folders within one
    // program apart.
    static std::atomic<int> counter{0};
    auto base = std::filesystem::temp_directory_path();
    for (;;) {
        path_ = base / ("stuntline-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // False also means the folder already exists, so the loop tries the next number rather
        // than share it.
        if (std::filesystem::create_directory(path_, ec)) break;
    }
}

TempDir::~TempDir() {
    // With an error_code a failed removal does not throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TapWidget(engine::Engine& engine, engine::GameObject* widget, int finger) {
    ASSERT_NE(widget, nullptr) << "a tap on nothing";
    const engine::Vector2 at =
        engine::RectTransformUtility::ScreenCenter(static_cast<engine::RectTransform*>(widget->transform()));
    engine.input().QueueTouch(finger, engine::TouchPhase::Began, at);
    engine.StepFrames(1);
    engine.input().QueueTouch(finger, engine::TouchPhase::Ended, at);
    engine.StepFrames(1);
}

void PressKey(engine::Engine& engine, engine::Key key) {
    engine.input().QueueKey(key, true);
    engine.StepFrames(1);
    engine.input().QueueKey(key, false);
    engine.StepFrames(1);
}

std::filesystem::path SourceDir() {
    // The folder holding content/ and config/, as the installed platform found it (see test_main.cpp).
    return engine::Io().contentRoot().parent_path();
}

}  // namespace testing_support
