// A real window with an OpenGL context and the GL renderer on a hand-driven engine, for tests that draw.
// Without a display (DISPLAY / WAYLAND_DISPLAY unset) the tests skip; ./test runs them under xvfb-run.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "backends/gl/gl_renderer.h"
#include "backends/sdl/sdl_app.h"
#include "engine/math/color.h"
#include "engine/render/light.h"
#include "engine/render/quality_settings.h"
#include "support/test_engine.h"

namespace render_tests {

// Pixels read back from the renderer, rows from the bottom.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    engine::Color32 At(int x, int y) const {
        const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4u;
        return engine::Color32(rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]);
    }
};

inline bool Near(engine::Color32 c, int r, int g, int b, int tolerance = 6) {
    return std::abs(c.r - r) <= tolerance && std::abs(c.g - g) <= tolerance && std::abs(c.b - b) <= tolerance;
}

inline std::string Str(engine::Color32 c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ", " +
           std::to_string(c.a) + ")";
}

class GlFixture : public testing_support::EngineTest {
protected:
    // The window size; the interface scales the 1920 x 1080 reference to it.
    virtual int windowWidth() const { return 480; }
    virtual int windowHeight() const { return 270; }

    void SetUp() override {
        if (!engine::SdlSystem::DisplayConfigured()) GTEST_SKIP() << "no display to draw on (run under xvfb-run)";
        // SDL starts once for the whole test program: starting and stopping it for every test now and then leaves
        // the X11 driver unable to start again, and the game starts it once too.
        static std::unique_ptr<engine::SdlSystem> sdl;
        static std::string sdlError;
        if (!sdl && sdlError.empty()) {
            auto r = engine::SdlSystem::Init(false, true);
            sdl = std::move(r.system);
            sdlError = r.error;
        }
        ASSERT_TRUE(sdl) << sdlError;
        engine::WindowOptions o;
        o.width = windowWidth();
        o.height = windowHeight();
        std::string err;
        window_ = engine::SdlWindow::Create(o, err);
        ASSERT_TRUE(window_) << err;
        window_->UpdateFacts(engine().facts());
        // A window manager may refuse the size; the tests read the real one.
        renderer_ = engine().EmplaceSubsystem<engine::GlRenderer>();
    }

    void TearDown() override {
        // The renderer (owned by the engine) must go while its context is still current.
        engine_.reset();
        window_.reset();
    }

    // Replaces every scene object by an empty scene.
    void FreshScene() {
        if (!engine().scenes().HasScene(0)) engine().scenes().Register(0, "Empty", [](engine::Scene&) {});
        engine().scenes().LoadImmediately(0);
    }

    Picture ReadScreen() {
        Picture p;
        EXPECT_TRUE(renderer_->ReadScreen(p.rgba, p.width, p.height));
        return p;
    }

    std::unique_ptr<engine::SdlWindow> window_;
    engine::GlRenderer* renderer_ = nullptr;
};

}  // namespace render_tests
