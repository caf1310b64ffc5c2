// The ad mediation SDK (interstitial, rewarded and banner ads through one mediation network), as the game uses it.
//
// The game sets the SDK key, registers the end-of-initialization callback, initializes, and then, per format,
// registers its callbacks, loads, asks whether an ad is ready and shows it. Banners are created once at a screen
// position and then shown or hidden.
//
// Threads: every callback of this SDK is delivered on the engine's main thread (the game still forwards any
// callback that arrives elsewhere, see game/ads/ad_manager.h).
//
// Revenue: each paid impression is reported through the format's revenue callback with its `MediationAdInfo`
// (revenue in US dollars, the network that served it, the ad unit, the format and the placement).
#pragma once

#include <functional>
#include <string>

namespace engine::sdk {

struct MediationAdInfo {
    std::string adUnitIdentifier;
    std::string adFormat;     // "INTER", "REWARDED", "BANNER"
    std::string networkName;  // the network that served the ad ("AdMob", "AppLovin", ...)
    std::string placement;
    double revenue = 0.0;     // US dollars
};

struct MediationErrorInfo {
    int code = 0;
    std::string message;
};

struct MediationReward {
    std::string label;
    int amount = 0;
};

enum class BannerPosition { TopCenter, BottomCenter };

// Callbacks of one format. Unset callbacks are skipped.
//
// Interstitials and rewarded videos share every callback but the reward.
struct FullscreenCallbacks {
    std::function<void(const std::string& unit, const MediationAdInfo&)> onLoaded;
    std::function<void(const std::string& unit, const MediationErrorInfo&)> onLoadFailed;
    std::function<void(const std::string& unit, const MediationAdInfo&)> onDisplayed;
    std::function<void(const std::string& unit, const MediationErrorInfo&, const MediationAdInfo&)> onDisplayFailed;
    std::function<void(const std::string& unit, const MediationAdInfo&)> onClicked;
    std::function<void(const std::string& unit, const MediationAdInfo&)> onHidden;
    std::function<void(const std::string& unit, const MediationAdInfo&)> onRevenuePaid;
};

struct InterstitialCallbacks : FullscreenCallbacks {};

struct RewardedCallbacks : FullscreenCallbacks {
    std::function<void(const std::string& unit, const MediationReward&, const MediationAdInfo&)> onReceivedReward;
};

struct BannerCallbacks {
    std::function<void(const std::string& unit, const MediationAdInfo&)> onRevenuePaid;
};

class MediationSdk {
public:
    virtual ~MediationSdk() = default;

    // Initialization. The callback runs once, when the SDK has finished initializing.
    virtual void SetOnSdkInitialized(std::function<void()> callback) = 0;
    virtual void SetSdkKey(const std::string& key) = 0;
    virtual void Initialize() = 0;
    virtual bool IsInitialized() const = 0;

    // Interstitials.
    virtual void SetInterstitialCallbacks(InterstitialCallbacks callbacks) = 0;
    virtual void LoadInterstitial(const std::string& unit) = 0;
    virtual bool IsInterstitialReady(const std::string& unit) const = 0;
    virtual void ShowInterstitial(const std::string& unit, const std::string& placement = "") = 0;

    // Rewarded videos.
    virtual void SetRewardedCallbacks(RewardedCallbacks callbacks) = 0;
    virtual void LoadRewardedAd(const std::string& unit) = 0;
    virtual bool IsRewardedAdReady(const std::string& unit) const = 0;
    virtual void ShowRewardedAd(const std::string& unit, const std::string& placement = "") = 0;

    // Banners.
    virtual void SetBannerCallbacks(BannerCallbacks callbacks) = 0;
    virtual void CreateBanner(const std::string& unit, BannerPosition position) = 0;
    virtual void ShowBanner(const std::string& unit) = 0;
    virtual void HideBanner(const std::string& unit) = 0;
};

}  // namespace engine::sdk
