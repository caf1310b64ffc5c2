// The ad network simulation shared by the two simulated ad SDKs: ads that load after a delay and succeed or
// fail, display on the full-screen overlay, pay revenue, reward and close.
//
// Automatic mode (the default): every decision comes from `SimAdSettings`. A load is answered after
// `loadLatency` seconds of the engine's real clock: it fails without network (the settings' switch, or the
// engine reporting no reachability), fails while `failNextLoads` counts down, and otherwise fills with the
// chance `fillRate` (drawn from the simulation's own generator, seeded by `seed`, so the game's random sequence
// is not disturbed). A shown ad appears on the next frame and pays `revenuePerImpression`; its countdown runs
// for `countdownSeconds` of real time, a rewarded ad pays its reward when the countdown ends, and the ad
// closes `autoCloseAfter` seconds later (or when the close button is pressed; closing a rewarded ad before the
// countdown ends pays nothing). A visible, loaded banner pays `bannerRevenuePerImpression` when it appears and
// every `bannerRefreshSeconds` while it stays visible.
//
// Scripted mode (tests): nothing is decided by the simulation. Initialization, loads and shows wait until a
// `ScriptedAdController` settles them: which load succeeds or fails, when an ad appears or fails to, when it
// pays, rewards and closes. Only the rules of the SDK itself still apply at once (showing an ad that is not
// loaded fails to display).
//
// While a full-screen ad is on screen the application counts as paused (`pauseAppWhileShowing`): the engine
// gets a Pause event when the ad appears and a Resume when it closes, as a phone sends them when an ad opens
// over the game.
//
// Threads: decisions and ad state live on the main thread. Callbacks are delivered on the main thread, or, with
// `callbacksOnWorkerThread`, from a thread the simulation owns, as SDKs that call back from their own threads
// do. In scripted mode a controller call returns after its callback has run on that thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "sdk/sim/ad_overlay.h"

namespace engine::sdk {

class CallbackThread;
class ScriptedAdController;

enum class SimAdFormat { Interstitial, Rewarded, Banner, AppOpen };
const char* ToString(SimAdFormat format);

struct SimAdSettings {
    double fillRate = 1.0;
    double loadLatency = 1.0;                  // real seconds from a load request to its answer
    double initLatency = 0.5;                  // real seconds from initialization to its completion
    double revenuePerImpression = 0.002;       // US dollars per full-screen impression
    double bannerRevenuePerImpression = 0.0004;
    double bannerRefreshSeconds = 30.0;
    double countdownSeconds = 5.0;
    double bannerRetrySeconds = 10.0;          // self-reloading banners wait this long after a failed load
    double autoCloseAfter = 1.0;               // seconds after the countdown; negative: only the close button
    bool noNetwork = false;
    int failNextLoads = 0;                     // failure injection: the next n loads fail
    int failNextShows = 0;                     // the next n shows fail to display
    bool callbacksOnWorkerThread = false;
    // A full-screen ad covers the game the way a separate activity does: the application is paused while it is
    // on screen (a Pause event when it appears, a Resume when it closes).
    bool pauseAppWhileShowing = true;
    std::string networkName = "Simulated";     // reported as the serving network
    uint32_t seed = 20240611;
};

// A value shared between the main thread, which replaces it, and the delivery context, which reads a copy of
// it (the handlers or callbacks an SDK user attached).
template <class T>
class Guarded {
public:
    T Get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void Set(T value) {
        std::lock_guard lock(mutex_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// Failure codes of the simulation.
struct SimFailure {
    static constexpr int kNoNetwork = -1009;
    static constexpr int kNoFill = 204;
    static constexpr int kInjected = -1;
    static constexpr int kNotReady = -24;
    static constexpr int kAlreadyShowing = -23;
};

// One ad of the simulation. The SDK facade fills the hooks when it makes the ad; they run in the delivery
// context (main thread or the simulation's thread).
struct SimAd {
    enum class State { Idle, Loading, Loaded, LoadFailed, ShowRequested, Showing, Shown };

    int id = 0;
    SimAdFormat format = SimAdFormat::Interstitial;
    std::string unit;
    State state = State::Idle;       // main thread only
    bool rewardPaid = false;
    bool bannerVisible = false;
    uint64_t bannerGeneration = 0;
    bool autoRetry = false;          // banners of the mediation SDK reload themselves after a failure
    std::string placement;           // set before a show
    std::shared_ptr<void> keepUntilLoaded;  // an owner the load's answer must reach (released with it)
    std::atomic<bool> destroyed{false};

    std::function<void()> onLoaded;
    std::function<void(int code, const std::string& message)> onLoadFailed;
    std::function<void()> onDisplayed;
    std::function<void(int code, const std::string& message)> onDisplayFailed;
    std::function<void()> onClicked;
    std::function<void()> onRewarded;
    std::function<void()> onHidden;
    std::function<void(double usd)> onPaid;
};

class SimAdCore : public std::enable_shared_from_this<SimAdCore> {
public:
    SimAdCore(std::string title, SimAdSettings settings);
    ~SimAdCore();
    SimAdCore(const SimAdCore&) = delete;
    SimAdCore& operator=(const SimAdCore&) = delete;

    SimAdSettings settings;

    void SetScripted(bool scripted) { scripted_ = scripted; }
    bool scripted() const { return scripted_; }
    ScriptedAdController& script();

    // ---- used by the SDK facades (main thread) ----
    std::shared_ptr<SimAd> NewAd(SimAdFormat format, std::string unit);
    void RequestInit(std::function<void()> done);
    void RequestLoad(const std::shared_ptr<SimAd>& ad);
    void RequestShow(const std::shared_ptr<SimAd>& ad);
    void SetBannerVisible(const std::shared_ptr<SimAd>& ad, bool visible);
    void DestroyAd(const std::shared_ptr<SimAd>& ad);
    bool networkAvailable() const;
    SimAdOverlay& overlay() { return overlay_; }
    std::shared_ptr<SimAd> showing() const { return showing_; }

    // ---- the steps of an ad's life; the automatic flow and the scripted controller both drive these ----
    bool FinishInit();
    void FinishLoad(const std::shared_ptr<SimAd>& ad, bool ok, int code, const std::string& message);
    void BeginDisplay(const std::shared_ptr<SimAd>& ad);
    void FailDisplay(const std::shared_ptr<SimAd>& ad, int code, const std::string& message);
    void Click(const std::shared_ptr<SimAd>& ad);
    void GrantReward(const std::shared_ptr<SimAd>& ad);
    void EndDisplay(const std::shared_ptr<SimAd>& ad);
    void Pay(const std::shared_ptr<SimAd>& ad, double usd);

    // Pending work in scripted mode.
    std::shared_ptr<SimAd> TakePendingLoad(SimAdFormat format);
    int pendingLoadCount(SimAdFormat format) const;
    std::shared_ptr<SimAd> pendingShow(SimAdFormat format) const;
    bool hasPendingInit() const { return static_cast<bool>(pendingInit_); }
    // The newest live ad of a format (for banners: the one that is visible, else the newest).
    std::shared_ptr<SimAd> latest(SimAdFormat format) const;

    // Counters, for tests and the log.
    int loadRequests(SimAdFormat format) const { return loadRequests_[static_cast<int>(format)]; }
    int showRequests(SimAdFormat format) const { return showRequests_[static_cast<int>(format)]; }
    // The id of the simulation's callback thread (default-constructed before it started).
    std::thread::id workerThreadId() const;

private:
    void Deliver(const std::shared_ptr<SimAd>& ad, std::function<void()> job);
    void DeliverPlain(std::function<void()> job);
    void After(double seconds, std::function<void()> fn);
    void DecideLoad(const std::shared_ptr<SimAd>& ad);
    void BannerTick(const std::weak_ptr<SimAd>& weak, uint64_t generation);
    void UpdateBannerStrip();

    bool scripted_ = false;
    std::unique_ptr<ScriptedAdController> script_;
    std::unique_ptr<CallbackThread> worker_;
    std::mt19937 rng_;
    SimAdOverlay overlay_;
    int nextId_ = 0;
    std::function<void()> pendingInit_;
    std::deque<std::weak_ptr<SimAd>> pendingLoads_;
    // Held strongly: an ad on screen lives until it closes, even when its owner has moved on to the next one.
    std::shared_ptr<SimAd> pendingShow_;
    std::shared_ptr<SimAd> showing_;
    std::deque<std::weak_ptr<SimAd>> ads_;  // every ad made, newest last (expired ones pruned)
    int loadRequests_[4] = {0, 0, 0, 0};
    int showRequests_[4] = {0, 0, 0, 0};
};

// Settles what a scripted simulation waits for. Every call returns false, changing nothing, when there is
// nothing of that kind to settle.
class ScriptedAdController {
public:
    explicit ScriptedAdController(SimAdCore& core) : core_(core) {}

    bool CompleteInitialization();
    int pendingLoads(SimAdFormat format) const { return core_.pendingLoadCount(format); }
    // The oldest pending load of the format.
    bool SucceedLoad(SimAdFormat format);
    bool FailLoad(SimAdFormat format, const std::string& message = "No fill", int code = SimFailure::kNoFill);
    bool hasPendingShow(SimAdFormat format) const { return static_cast<bool>(core_.pendingShow(format)); }
    // The requested ad appears (displayed / opening callbacks), or fails to.
    bool Display(SimAdFormat format);
    bool FailDisplay(SimAdFormat format, const std::string& message = "Display failed");
    // The ad on screen.
    bool Click();
    bool EarnReward();
    bool Close();
    // A paid impression of the ad of that format on screen (or of the banner of that format).
    bool PayRevenue(SimAdFormat format, double usd);
    // Callbacks from the simulation's own thread (true) or the main thread (false).
    void DeliverOnWorkerThread(bool on) { core_.settings.callbacksOnWorkerThread = on; }

private:
    SimAdCore& core_;
};

}  // namespace engine::sdk
