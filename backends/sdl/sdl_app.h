// The desktop runtime on SDL2: start-up (video with or without a display), the window with its OpenGL context,
// and the platform services the engine asks for (open a URL, toast, quit).
//
// The window asks for an OpenGL ES 3.0 context first (what phones run; Mesa offers it on desktops) and falls back
// to desktop OpenGL 3.3 core; the renderer adapts its shaders to whichever it got. Vertical sync is off: the
// frame loop caps the frame rate itself (see FramePacer).
//
// Headless runs use SDL's "offscreen" video driver, which still gives an OpenGL context (through EGL, on a
// hidden surface) when the machine has one, so captures work without a display.
#pragma once

#include <memory>
#include <string>

#include "engine/app/application.h"

struct SDL_Window;

namespace engine {

class SdlSystem {
public:
    struct Result {
        std::unique_ptr<SdlSystem> system;
        std::string error;
        bool noDisplay = false;  // not headless, and there is no display to open a window on
    };
    // Starts SDL's video (and game controllers, when asked). Headless: the offscreen video driver.
    static Result Init(bool headless, bool gamepads = true);
    ~SdlSystem();
    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

    bool headless() const { return headless_; }
    // Whether a video driver runs (windows and GL contexts can be made).
    bool videoAvailable() const;
    const std::string& videoDriver() const { return driver_; }
    // True when DISPLAY or WAYLAND_DISPLAY names a display (or SDL_VIDEODRIVER asks for a driver explicitly).
    static bool DisplayConfigured();

private:
    SdlSystem() = default;
    bool headless_ = false;
    std::string driver_;
};

struct WindowOptions {
    std::string title = "Stuntline";
    int width = 1280;
    int height = 720;
    bool hidden = false;
    bool fullscreen = false;
};

class SdlWindow {
public:
    // Creates the window and its GL context and makes the context current. Null with `error` set on failure.
    static std::unique_ptr<SdlWindow> Create(const WindowOptions& options, std::string& error);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    SDL_Window* handle() const { return window_; }
    uint32_t id() const;
    bool gles() const { return gles_; }
    // Size in pixels of what the GL context draws (larger than the window size on high-dpi screens).
    void DrawableSize(int& width, int& height) const;
    // Size in window coordinates (what mouse events use).
    void WindowSize(int& width, int& height) const;
    void Swap();
    void SetSwapInterval(int interval);
    void ToggleFullscreen();
    bool fullscreen() const { return fullscreen_; }
    // The refresh rate of the window's display (60 when the display does not say).
    int refreshRate() const;
    float dpi() const;
    // Copies screen size, dpi and refresh rate into the facts.
    void UpdateFacts(ApplicationFacts& facts) const;

private:
    SdlWindow() = default;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    bool gles_ = true;
    bool fullscreen_ = false;
    int swapInterval_ = -100;
};

// Platform services on a desktop: URLs open in the system browser; a toast is written to the log and shown in
// the window title; Quit asks the frame loop to end through SDL's event queue (a window close, so the profile
// is saved on the way out).
class SdlPlatform : public Platform {
public:
    explicit SdlPlatform(SdlWindow* window) : window_(window) {}
    void OpenURL(const std::string& url) override;
    void ShowToast(const std::string& message) override;
    void Quit() override;

private:
    SdlWindow* window_;
};

}  // namespace engine
