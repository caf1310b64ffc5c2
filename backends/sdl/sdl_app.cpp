/*
 * Starts SDL, opens a window with a current GL context, reports display facts and passes a few
 * platform requests on to SDL. SdlSystem::Init has to succeed first, because SdlWindow::Create
 * refuses to work without the video subsystem. Windows must be destroyed before the SdlSystem,
 * whose destructor shuts SDL down. Startup failures come back as text in the Result or the error
 * argument, and a quit request travels through the event queue like any other event.
 */
#include "backends/sdl/sdl_app.h"

#include <SDL2/SDL.h>
#include <fmt/format.h>

#include <cstdlib>
#include <cstring>

#include "engine/log/log.h"

namespace engine {

namespace {
// A variable that is set but empty counts as not set.
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}
}  // namespace

// Looks only at the environment and does not try to connect, so Init still has to check which
// driver SDL really opened.
bool SdlSystem::DisplayConfigured() {
    return EnvSet("DISPLAY") || EnvSet("WAYLAND_DISPLAY") || EnvSet("SDL_VIDEODRIVER");
}

// On success the result holds the system, whose lifetime is that of SDL itself. Otherwise it holds
// an error, with noDisplay set when the video could not be brought up.
SdlSystem::Result SdlSystem::Init(bool headless, bool gamepads) {
    Result r;
    if (!headless && !DisplayConfigured()) {
        r.noDisplay = true;
        r.error = "no display to open a window on (DISPLAY and WAYLAND_DISPLAY are not set)";
        return r;
    }
    // Mouse and touch stay apart: the engine makes its own touch from the mouse.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_VIDEO_HIGHDPI_DISABLED, "0");
    // SIGINT / SIGTERM arrive as SDL_QUIT: Ctrl-C or a `kill` leaves the way a closed window does (the profile
    // is saved on the way out).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "0");
    // SDL picks its video driver inside SDL_Init, so the hint has to come before it.
    if (headless) SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    Uint32 flags = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;
    if (gamepads && !headless) flags |= SDL_INIT_GAMECONTROLLER;
    if (SDL_Init(flags) != 0) {
        // Copied at once, because the second SDL_Init below may replace SDL's error text.
        std::string err = SDL_GetError();
        if (headless) {
            // Without even the offscreen driver there is no GL; the loop still runs, without drawing.
            if (SDL_Init(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
                r.error = fmt::format("SDL could not start: {}", SDL_GetError());
                return r;
            }
            // This system has no video: videoAvailable() is false, and SdlWindow::Create would
            // return null with an error.
            r.system.reset(new SdlSystem());
            r.system->headless_ = true;
            Log::Warn("headless: no video driver ({}); running without drawing", err);
            return r;
        }
        r.error = fmt::format("SDL could not start the video: {}", err);
        r.noDisplay = true;
        return r;
    }
    r.system.reset(new SdlSystem());
    r.system->headless_ = headless;
    const char* d = SDL_GetCurrentVideoDriver();
    r.system->driver_ = d ? d : "";
    // SDL can start successfully on a driver that shows nothing, which is no use to a player.
    // Someone who set SDL_VIDEODRIVER asked for that driver and keeps it. Resetting the system
    // also shuts SDL down again.
    if (!headless && !EnvSet("SDL_VIDEODRIVER") &&
        (r.system->driver_ == "offscreen" || r.system->driver_ == "dummy")) {
        r.system.reset();
        r.noDisplay = true;
        r.error = "no display could be opened (SDL fell back to its offscreen driver)";
    }
    return r;
}

SdlSystem::~SdlSystem() { SDL_Quit(); }

// Asks SDL instead of using headless_, since a headless run may or may not have the offscreen
// driver.
bool SdlSystem::videoAvailable() const { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

// ---- window ----------------------------------------------------------------------------------------------------

std::unique_ptr<SdlWindow> SdlWindow::Create(const WindowOptions& o, std::string& error) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) {
        error = "the video subsystem is not running";
        return nullptr;
    }
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    flags |= o.hidden ? SDL_WINDOW_HIDDEN : SDL_WINDOW_SHOWN;
    if (o.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    struct Attempt {
        int profile, major, minor;
        bool gles;
    };
    // OpenGL ES 3.0 is tried first and desktop OpenGL 3.3 core is the fallback; gles_ later
    // records which one was obtained.
    const Attempt attempts[] = {{SDL_GL_CONTEXT_PROFILE_ES, 3, 0, true}, {SDL_GL_CONTEXT_PROFILE_CORE, 3, 3, false}};
    std::string errors;
    for (const Attempt& a : attempts) {
        // The attributes shape the window's pixel format as well as the context, so they are set
        // before the window is created. The reset removes what the previous attempt left.
        SDL_GL_ResetAttributes();
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, a.profile);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, a.major);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, a.minor);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
        SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 8);
        SDL_Window* w = SDL_CreateWindow(o.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, o.width,
                                         o.height, flags);
        if (!w) {
            errors += fmt::format("\n  window for {} {}.{}: {}", a.gles ? "OpenGL ES" : "OpenGL", a.major, a.minor,
                                  SDL_GetError());
            continue;
        }
        SDL_GLContext ctx = SDL_GL_CreateContext(w);
        if (!ctx) {
            errors += fmt::format("\n  {} {}.{} context: {}", a.gles ? "OpenGL ES" : "OpenGL", a.major, a.minor,
                                  SDL_GetError());
            // The window was made for this attempt's attributes, so the next attempt starts with a
            // new one.
            SDL_DestroyWindow(w);
            continue;
        }
        std::unique_ptr<SdlWindow> win(new SdlWindow());
        win->window_ = w;
        win->context_ = ctx;
        win->gles_ = a.gles;
        win->fullscreen_ = o.fullscreen;
        SDL_GL_MakeCurrent(w, ctx);
        // A swap interval applies to the current context, so this has to follow
        // SDL_GL_MakeCurrent.
        win->SetSwapInterval(0);
        return win;
    }
    // Each failed attempt has added its own line, so the message gives the reason for both.
    error = "no OpenGL ES 3.0 or OpenGL 3.3 context could be created:" + errors;
    return nullptr;
}

SdlWindow::~SdlWindow() {
    // The context goes first, while the window it was created for still exists.
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
}

uint32_t SdlWindow::id() const { return SDL_GetWindowID(window_); }

// Gives the size in pixels, which on a high-density display can exceed the window size. When SDL
// reports nothing usable, the window size stands in.
void SdlWindow::DrawableSize(int& w, int& h) const {
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (w <= 0 || h <= 0) SDL_GetWindowSize(window_, &w, &h);
}

void SdlWindow::WindowSize(int& w, int& h) const { SDL_GetWindowSize(window_, &w, &h); }

void SdlWindow::Swap() { SDL_GL_SwapWindow(window_); }

void SdlWindow::SetSwapInterval(int interval) {
    if (interval == swapInterval_) return;
    // Stored before the call, so an interval the display refuses is tried and warned about once,
    // not on every repeated request. A failure to switch to 0 is not reported.
    swapInterval_ = interval;
    if (SDL_GL_SetSwapInterval(interval) != 0 && interval != 0)
        Log::Warn("the display does not take a swap interval of {}: {}", interval, SDL_GetError());
}

void SdlWindow::ToggleFullscreen() {
    fullscreen_ = !fullscreen_;
    // The desktop variant covers the screen at its present resolution and does not change the
    // display mode.
    SDL_SetWindowFullscreen(window_, fullscreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
}

int SdlWindow::refreshRate() const {
    SDL_DisplayMode mode;
    int display = SDL_GetWindowDisplayIndex(window_);
    // SDL reports a rate of 0 when it does not know it; that case and any failed query give 60.
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
        return mode.refresh_rate;
    return 60;
}

float SdlWindow::dpi() const {
    float ddpi = 0, hdpi = 0, vdpi = 0;
    int display = SDL_GetWindowDisplayIndex(window_);
    // 96 is used when the display is unknown or does not report its density.
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, &hdpi, &vdpi) == 0 && ddpi > 0) return ddpi;
    return 96.0f;
}

void SdlWindow::UpdateFacts(ApplicationFacts& facts) const {
    int w = 0, h = 0;
    DrawableSize(w, h);
    // The previous size is kept when no usable one is available, so the facts never receive a zero
    // width or height from here.
    if (w > 0 && h > 0) {
        facts.screenWidth = w;
        facts.screenHeight = h;
    }
    facts.dpi = dpi();
    facts.refreshRate = refreshRate();
}

// ---- platform ------------------------------------------------------------------------------------------------------

void SdlPlatform::OpenURL(const std::string& url) {
    Log::Info("open URL: {}", url);
    if (SDL_OpenURL(url.c_str()) != 0) Log::Warn("could not open '{}': {}", url, SDL_GetError());
}

void SdlPlatform::ShowToast(const std::string& message) {
    Log::Info("toast: {}", message);
    // A toast is shown as the window's title and stays until the title is set again. Without a
    // window it only reaches the log.
    if (window_ && window_->handle()) SDL_SetWindowTitle(window_->handle(), ("Stuntline - " + message).c_str());
}

// Only queues the event and returns; the program ends when its event loop handles it. SDL copies
// the event, so a local variable is enough.
void SdlPlatform::Quit() {
    SDL_Event e;
    std::memset(&e, 0, sizeof(e));
    e.type = SDL_QUIT;
    SDL_PushEvent(&e);
}

}  // namespace engine
