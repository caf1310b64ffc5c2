// A hand-driven engine for tests: a fresh Engine per test, clocks advanced only by the test, and a temporary
// folder that is removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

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

// The folder holding content/ and config/ (the source checkout), found through the platform.
std::filesystem::path SourceDir();

}  // namespace testing_support
