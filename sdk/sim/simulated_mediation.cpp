/*
 * Simulates a mediation SDK on top of a shared ad core. Loading creates an ad, wires its hooks to
 * the callbacks of its format and hands it to the core; the core's later events then travel
 * through those hooks to whatever callbacks are set at that moment. One slot each is kept for the
 * interstitial, the rewarded ad and the banner, and calls check the unit id against the ad in the
 * slot. Hooks reach the callbacks through weak pointers, so events arriving after the SDK is
 * destroyed are dropped.
 */
#include "sdk/sim/simulated_mediation.h"

#include <atomic>
#include <cctype>
#include <utility>

#include "engine/log/log.h"
#include "sdk/main_thread.h"

namespace engine::sdk {

// Kept in its own shared block, apart from the SDK object, so that ad hooks and the initialization
// completion can hold it weakly and need no pointer to the SDK.
struct SimulatedMediationSdk::Callbacks {
    Guarded<InterstitialCallbacks> interstitial;
    Guarded<RewardedCallbacks> rewarded;
    Guarded<BannerCallbacks> banner;
    Guarded<std::function<void()>> onInitialized;
    std::atomic<bool> initialized{false};
};

namespace {

const char* FormatLabel(SimAdFormat f) {
    switch (f) {
        case SimAdFormat::Interstitial: return "INTER";
        case SimAdFormat::Rewarded: return "REWARDED";
        case SimAdFormat::Banner: return "BANNER";
        case SimAdFormat::AppOpen: return "APPOPEN";
    }
    return "";
}

// Calls the callback `member` of one format's callbacks (`slot`) with `args`, while the SDK is alive and the
// callback is set.
template <class C, class Cb, class M, class... A>
void Call(const std::weak_ptr<C>& sdk, Guarded<Cb> C::*slot, M member, A&&... args) {
    // The lock keeps the callback block alive for the whole call, and `f` is a local copy, so a
    // callback may replace the registered callbacks while it is running.
    if (auto c = sdk.lock())
        if (auto f = ((*c).*slot).Get().*member) f(std::forward<A>(args)...);
}

// The revenue hook, which every format has. `info` makes the ad's current info.
template <class C, class Cb, class Info>
void HookRevenue(SimAd& ad, const std::weak_ptr<C>& sdk, Guarded<Cb> C::*slot, const std::string& unit, Info info) {
    ad.onPaid = [sdk, slot, unit, info](double usd) {
        // The info is made when the payment arrives, and the revenue is then filled in for this
        // impression alone.
        MediationAdInfo i = info();
        i.revenue = usd;
        Call(sdk, slot, &Cb::onRevenuePaid, unit, i);
    };
}

// The hooks of a full-screen format: interstitial and rewarded callbacks share these names.
template <class C, class Cb, class Info>
void HookFullscreen(SimAd& ad, const std::weak_ptr<C>& sdk, Guarded<Cb> C::*slot, const std::string& unit,
                    Info info) {
    // Capturing by value copies the unit string and the weak pointer into each hook; references to
    // these parameters would dangle once this function returns.
    ad.onLoaded = [=] { Call(sdk, slot, &Cb::onLoaded, unit, info()); };
    ad.onLoadFailed = [=](int code, const std::string& m) {
        Call(sdk, slot, &Cb::onLoadFailed, unit, MediationErrorInfo{code, m});
    };
    ad.onDisplayed = [=] { Call(sdk, slot, &Cb::onDisplayed, unit, info()); };
    ad.onDisplayFailed = [=](int code, const std::string& m) {
        Call(sdk, slot, &Cb::onDisplayFailed, unit, MediationErrorInfo{code, m}, info());
    };
    ad.onClicked = [=] { Call(sdk, slot, &Cb::onClicked, unit, info()); };
    ad.onHidden = [=] { Call(sdk, slot, &Cb::onHidden, unit, info()); };
    HookRevenue(ad, sdk, slot, unit, info);
}

}  // namespace

SimAdSettings SimulatedMediationSdk::DefaultSettings() {
    SimAdSettings s;
    s.networkName = "AppLovin";
    s.callbacksOnWorkerThread = false;  // this SDK calls back on the main thread
    return s;
}

SimulatedMediationSdk::SimulatedMediationSdk(SimAdSettings settings)
    : core_(std::make_shared<SimAdCore>("Simulated mediation ads", std::move(settings))),
      callbacks_(std::make_shared<Callbacks>()) {}

SimulatedMediationSdk::~SimulatedMediationSdk() = default;

bool SimulatedMediationSdk::IsInitialized() const { return callbacks_->initialized; }

void SimulatedMediationSdk::SetOnSdkInitialized(std::function<void()> callback) {
    callbacks_->onInitialized.Set(std::move(callback));
}

void SimulatedMediationSdk::SetSdkKey(const std::string& key) {
    // The length sets the flag and the loop can only clear it, so both conditions must hold.
    // Characters are taken as unsigned because isalnum is undefined for negative values. A bad key
    // leads to a warning in Initialize(), which goes on regardless.
    keyValid_ = key.size() == 86;
    for (unsigned char c : key)
        if (!(std::isalnum(c) || c == '-' || c == '_')) keyValid_ = false;
}

void SimulatedMediationSdk::Initialize() {
    MainThread::Attach();
    if (!keyValid_)
        Log::Warn("simulated mediation SDK: the SDK key is missing or not 86 letters, digits, '-' or '_'");
    std::weak_ptr<Callbacks> weak = callbacks_;
    core_->RequestInit([weak] {
        auto cb = weak.lock();
        if (!cb) return;
        // Set before the callback, so that IsInitialized() is already true when the game asks from
        // inside it.
        cb->initialized = true;
        if (auto f = cb->onInitialized.Get()) f();
    });
}

MediationAdInfo SimulatedMediationSdk::Info(const SimAd& ad) const {
    MediationAdInfo info;
    info.adUnitIdentifier = ad.unit;
    info.adFormat = FormatLabel(ad.format);
    info.networkName = core_->settings.networkName;
    info.placement = ad.placement;
    return info;
}

// Creates an ad and attaches its hooks before any request is made for it, so no event can come
// before its handler.
std::shared_ptr<SimAd> SimulatedMediationSdk::MakeAd(SimAdFormat format, const std::string& unit) {
    auto ad = core_->NewAd(format, unit);
    SimAd* raw = ad.get();  // the hooks live inside the ad, so the ad outlives every call of them
    std::weak_ptr<Callbacks> weak = callbacks_;
    MediationAdInfo base = Info(*ad);
    // The placement is read at each event because Show() sets it long after the hooks are made;
    // the copy in `base` would still hold the value from creation. The raw pointer also avoids a
    // cycle: a shared pointer inside the ad's own hooks would keep the ad alive forever.
    auto info = [raw, base] {
        MediationAdInfo i = base;
        i.placement = raw->placement;
        return i;
    };
    if (format == SimAdFormat::Interstitial) {
        HookFullscreen(*raw, weak, &Callbacks::interstitial, unit, info);
    } else if (format == SimAdFormat::Rewarded) {
        HookFullscreen(*raw, weak, &Callbacks::rewarded, unit, info);
        raw->onRewarded = [weak, unit, info] {
            // The reward is the same for each ad: an amount of 1 labelled "coins".
            Call(weak, &Callbacks::rewarded, &RewardedCallbacks::onReceivedReward, unit, MediationReward{"coins", 1},
                 info());
        };
    } else {
        // Banners get just the revenue hook, so their load and click events are not forwarded.
        HookRevenue(*raw, weak, &Callbacks::banner, unit, info);
    }
    return ad;
}

void SimulatedMediationSdk::SetInterstitialCallbacks(InterstitialCallbacks callbacks) {
    callbacks_->interstitial.Set(std::move(callbacks));
}

void SimulatedMediationSdk::SetRewardedCallbacks(RewardedCallbacks callbacks) {
    callbacks_->rewarded.Set(std::move(callbacks));
}

void SimulatedMediationSdk::SetBannerCallbacks(BannerCallbacks callbacks) {
    callbacks_->banner.Set(std::move(callbacks));
}

void SimulatedMediationSdk::Load(std::shared_ptr<SimAd>& slot, SimAdFormat format, const std::string& unit) {
    MainThread::Attach();
    // Repeating a load for the same unit keeps the current ad. A different unit, or an ad in
    // another state, gets a fresh one: loading unit B while A is loaded drops A from the slot.
    if (slot && slot->unit == unit &&
        (slot->state == SimAd::State::Loading || slot->state == SimAd::State::Loaded))
        return;  // already loading or loaded: nothing new to do
    slot = MakeAd(format, unit);
    core_->RequestLoad(slot);
}

void SimulatedMediationSdk::Show(const std::shared_ptr<SimAd>& ad, SimAdFormat format, const std::string& unit,
                                 const std::string& placement) {
    std::shared_ptr<SimAd> target = ad;
    // The substitute is not stored in the slot, so an ad loaded for another unit stays there. Its
    // hooks carry the display failure to the callbacks of this format.
    if (!target || target->unit != unit) target = MakeAd(format, unit);  // fails to display: nothing loaded
    // Must precede the request, so that the events of this show report the new placement.
    target->placement = placement;
    core_->RequestShow(target);
}

void SimulatedMediationSdk::LoadInterstitial(const std::string& unit) {
    Load(interstitial_, SimAdFormat::Interstitial, unit);
}

bool SimulatedMediationSdk::IsInterstitialReady(const std::string& unit) const {
    // The unit must match too: an ad loaded for one unit does not make another one ready.
    return interstitial_ && interstitial_->unit == unit && interstitial_->state == SimAd::State::Loaded;
}

void SimulatedMediationSdk::ShowInterstitial(const std::string& unit, const std::string& placement) {
    Show(interstitial_, SimAdFormat::Interstitial, unit, placement);
}

void SimulatedMediationSdk::LoadRewardedAd(const std::string& unit) { Load(rewarded_, SimAdFormat::Rewarded, unit); }

bool SimulatedMediationSdk::IsRewardedAdReady(const std::string& unit) const {
    return rewarded_ && rewarded_->unit == unit && rewarded_->state == SimAd::State::Loaded;
}

void SimulatedMediationSdk::ShowRewardedAd(const std::string& unit, const std::string& placement) {
    Show(rewarded_, SimAdFormat::Rewarded, unit, placement);
}

void SimulatedMediationSdk::CreateBanner(const std::string& unit, BannerPosition /*position*/) {
    MainThread::Attach();
    // The old banner is destroyed through the core before its slot is reused; afterwards this
    // class has no pointer left with which to hide or destroy it.
    if (banner_) core_->DestroyAd(banner_);
    banner_ = MakeAd(SimAdFormat::Banner, unit);
    // Set before the load request so that it already applies to the first attempt.
    banner_->autoRetry = true;
    core_->RequestLoad(banner_);
}

void SimulatedMediationSdk::ShowBanner(const std::string& unit) {
    // Calls for a unit other than the current banner's, or before one is created, are ignored.
    if (banner_ && banner_->unit == unit) core_->SetBannerVisible(banner_, true);
}

void SimulatedMediationSdk::HideBanner(const std::string& unit) {
    if (banner_ && banner_->unit == unit) core_->SetBannerVisible(banner_, false);
}

}  // namespace engine::sdk
