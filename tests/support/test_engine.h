// A hand-driven engine for tests: a fresh Engine per test, clocks advanced only by the test, and a temporary
// folder that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/input/input.h"

namespace testing_support {

// A folder under the system temp dir, removed when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

class EngineTest : public ::testing::Test {
protected:
    EngineTest() : engine_(std::make_unique<engine::Engine>()) {}
    engine::Engine& engine() { return *engine_; }
    // Advances real (and, scaled, game) time in frames of 1/60 s.
    void Step(double seconds) { engine_->Step(seconds); }
    void Frames(int n) { engine_->StepFrames(n); }
    std::unique_ptr<engine::Engine> engine_;
};

// A player's tap through the event system: a finger down on the widget's centre, a frame, the finger up, a
// frame. Fails the test (and taps nothing) for a null widget.
void TapWidget(engine::Engine& engine, engine::GameObject* widget, int finger = 5);
// A key pressed for one frame and let go in the next.
void PressKey(engine::Engine& engine, engine::Key key);

// The folder holding content/ and config/ (the source checkout), found through the platform.
std::filesystem::path SourceDir();

}  // namespace testing_support
