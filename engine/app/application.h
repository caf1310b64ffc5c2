// Application facts and events, as the platform reports them.
//
// Facts (version, package id, screen, dpi, refresh rate, reachability, device id) are plain values that the
// platform backend fills in at start; tests set them by hand. Events (pause, resume, focus, quit) are queued by
// the backend and delivered to every component at the start of the next frame. Opening a URL and showing a toast
// go through the installed `Platform`; the headless platform records them so tests and logs can see them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

enum class NetworkReachability { NotReachable, ReachableViaCarrierDataNetwork, ReachableViaLocalAreaNetwork };

enum class AppEvent { Pause, Resume, FocusLost, FocusGained, Quit };

// What the outside world offers the game. The SDL backend installs a real one; the default is headless.
class Platform {
public:
    virtual ~Platform() = default;
    virtual void OpenURL(const std::string& url) = 0;
    virtual void ShowToast(const std::string& message) = 0;
    virtual void Quit() = 0;
};

class HeadlessPlatform : public Platform {
public:
    void OpenURL(const std::string& url) override;
    void ShowToast(const std::string& message) override;
    void Quit() override { quitRequested = true; }
    std::vector<std::string> openedUrls;
    std::vector<std::string> toasts;
    bool quitRequested = false;
};

struct ApplicationFacts {
    std::string version = "0.0.0";
    std::string identifier = "com.stuntline.game";
    std::string deviceUniqueIdentifier = "headless-device";
    std::string platformName = "Linux";
    int screenWidth = 1920;
    int screenHeight = 1080;
    float dpi = 96;
    int refreshRate = 60;
    int targetFrameRate = -1;
    int vSyncCount = 0;
    int qualityLevel = 1;
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    bool isFocused = true;
    bool isPaused = false;
    // False for a run that never draws a frame (the game without a window, no picture asked for): what only
    // shows on screen (a driver's arms on the wheel) may be left undone. Nothing the game plays by may depend on it.
    bool framesDrawn = true;
};

class Application {
public:
    static ApplicationFacts& facts();
    static const std::string& version() { return facts().version; }
    static const std::string& identifier() { return facts().identifier; }
    static NetworkReachability internetReachability() { return facts().reachability; }
    static void OpenURL(const std::string& url);
    static void ShowToast(const std::string& message);
    static void Quit();
    static bool quitRequested();
    static Platform& platform();
    // Queues an application event for delivery at the start of the next frame (thread-safe).
    static void Post(AppEvent e);
};

}  // namespace engine
