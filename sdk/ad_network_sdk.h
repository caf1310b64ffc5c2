// The direct ad network SDK (app-open, interstitial, rewarded and banner ads without mediation), as the game uses
// it.
//
// Ads are objects the game creates (or, for app-open ads, receives from a load) and owns: it attaches handlers,
// loads, shows and finally destroys them. A destroyed ad reports nothing more.
//
// Threads: this SDK may call handlers (and the initialization completion) on a thread of its own. Whoever
// handles them and touches game state forwards the work to the main thread first with `RunOnMainThread`, which
// runs the action during the next frame update. `RunOnMainThread` may be called from any thread.
//
// Paid events carry the ad's value in micros of the currency (1 000 000 micros = 1 unit) and how precise the
// value is.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace engine::sdk {

enum class AdValuePrecision { Unknown = 0, Estimated = 1, PublisherProvided = 2, Precise = 3 };

// "Unknown", "Estimated", "PublisherProvided", "Precise".
const char* ToString(AdValuePrecision precision);

struct AdValue {
    int64_t valueMicros = 0;
    AdValuePrecision precision = AdValuePrecision::Unknown;
    std::string currencyCode = "USD";
};

struct AdError {
    int code = 0;
    std::string message;
};

// A default ad request (no targeting).
struct AdRequest {};

enum class AdOrientation { Portrait, Landscape };
enum class AdPosition { Top, Bottom };

struct AdSize {
    int width = 320;   // density-independent units
    int height = 50;
    bool adaptive = false;
};

// A loaded app-open ad.
class AppOpenAd {
public:
    struct Handlers {
        std::function<void()> onAdDidDismissFullScreenContent;
        std::function<void(const AdError&)> onAdFailedToPresentFullScreenContent;
        std::function<void()> onAdDidPresentFullScreenContent;
        std::function<void()> onAdDidRecordImpression;
        std::function<void(const AdValue&)> onPaidEvent;
    };
    virtual ~AppOpenAd() = default;
    virtual void SetHandlers(Handlers handlers) = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;
};

// What interstitial and rewarded ads share: an object its owner loads, asks whether it is ready, shows once and
// destroys.
class LoadableFullscreenAd {
public:
    virtual ~LoadableFullscreenAd() = default;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual bool IsLoaded() const = 0;
    virtual void Show() = 0;
    virtual void Destroy() = 0;
};

class InterstitialAd : public LoadableFullscreenAd {
public:
    struct Handlers {
        std::function<void()> onAdLoaded;
        std::function<void(const AdError&)> onAdFailedToLoad;
        std::function<void()> onAdOpening;
        std::function<void()> onAdClosed;
        std::function<void(const AdError&)> onAdFailedToShow;
        std::function<void(const AdValue&)> onPaidEvent;
    };
    virtual void SetHandlers(Handlers handlers) = 0;
};

class RewardedAd : public LoadableFullscreenAd {
public:
    struct Reward {
        std::string type;
        double amount = 0;
    };
    struct Handlers {
        std::function<void()> onAdLoaded;
        std::function<void(const AdError&)> onAdFailedToLoad;
        std::function<void()> onAdOpening;
        std::function<void(const AdError&)> onAdFailedToShow;
        std::function<void(const Reward&)> onUserEarnedReward;
        std::function<void()> onAdClosed;
        std::function<void(const AdValue&)> onPaidEvent;
    };
    virtual void SetHandlers(Handlers handlers) = 0;
};

class BannerView {
public:
    struct Handlers {
        std::function<void()> onAdLoaded;
        std::function<void(const AdError&)> onAdFailedToLoad;
        std::function<void()> onAdOpening;
        std::function<void()> onAdClosed;
        std::function<void(const AdValue&)> onPaidEvent;
    };
    virtual ~BannerView() = default;
    virtual void SetHandlers(Handlers handlers) = 0;
    virtual void LoadAd(const AdRequest& request) = 0;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void Destroy() = 0;
    virtual float GetHeightInPixels() const = 0;
};

class AdNetworkSdk {
public:
    virtual ~AdNetworkSdk() = default;

    // The completion may run on any thread.
    virtual void Initialize(std::function<void()> onComplete) = 0;
    // Runs `action` on the main thread during the next frame update. Callable from any thread.
    virtual void RunOnMainThread(std::function<void()> action) = 0;

    // Loads an app-open ad; the completion gets the ad, or null and the error. It may run on any thread.
    using AppOpenLoadCallback = std::function<void(std::shared_ptr<AppOpenAd> ad, const AdError* error)>;
    virtual void LoadAppOpenAd(const std::string& unit, AdOrientation orientation, const AdRequest& request,
                               AppOpenLoadCallback completion) = 0;
    virtual std::shared_ptr<InterstitialAd> CreateInterstitialAd(const std::string& unit) = 0;
    virtual std::shared_ptr<RewardedAd> CreateRewardedAd(const std::string& unit) = 0;
    virtual std::shared_ptr<BannerView> CreateBannerView(const std::string& unit, const AdSize& size,
                                                         AdPosition position) = 0;
    // The adaptive banner size for the full screen width in portrait orientation.
    virtual AdSize FullWidthAdaptiveBannerSize() const = 0;
};

}  // namespace engine::sdk
