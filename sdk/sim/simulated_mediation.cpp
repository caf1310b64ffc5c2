#include "sdk/sim/simulated_mediation.h"

#include <atomic>
#include <cctype>

#include "engine/log/log.h"
#include "sdk/main_thread.h"

namespace engine::sdk {

struct SimulatedMediationSdk::Callbacks {
    std::mutex mutex;
    InterstitialCallbacks interstitial;
    RewardedCallbacks rewarded;
    BannerCallbacks banner;
    std::function<void()> onInitialized;
    std::atomic<bool> initialized{false};

    InterstitialCallbacks Interstitial() {
        std::lock_guard lock(mutex);
        return interstitial;
    }
    RewardedCallbacks Rewarded() {
        std::lock_guard lock(mutex);
        return rewarded;
    }
    BannerCallbacks Banner() {
        std::lock_guard lock(mutex);
        return banner;
    }
    std::function<void()> Initialized() {
        std::lock_guard lock(mutex);
        return onInitialized;
    }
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
    std::lock_guard lock(callbacks_->mutex);
    callbacks_->onInitialized = std::move(callback);
}

void SimulatedMediationSdk::SetSdkKey(const std::string& key) {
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
        cb->initialized = true;
        if (auto f = cb->Initialized()) f();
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

std::shared_ptr<SimAd> SimulatedMediationSdk::MakeAd(SimAdFormat format, const std::string& unit) {
    auto ad = core_->NewAd(format, unit);
    SimAd* raw = ad.get();  // the hooks live inside the ad, so the ad outlives every call of them
    std::weak_ptr<Callbacks> weak = callbacks_;
    MediationAdInfo base = Info(*ad);
    auto info = [raw, base] {
        MediationAdInfo i = base;
        i.placement = raw->placement;
        return i;
    };
    auto error = [](int code, const std::string& message) { return MediationErrorInfo{code, message}; };

    if (format == SimAdFormat::Interstitial) {
        raw->onLoaded = [weak, unit, info] {
            if (auto c = weak.lock(); c)
                if (auto f = c->Interstitial().onLoaded) f(unit, info());
        };
        raw->onLoadFailed = [weak, unit, error](int code, const std::string& m) {
            if (auto c = weak.lock(); c)
                if (auto f = c->Interstitial().onLoadFailed) f(unit, error(code, m));
        };
        raw->onDisplayed = [weak, unit, info] {
            if (auto c = weak.lock(); c)
                if (auto f = c->Interstitial().onDisplayed) f(unit, info());
        };
        raw->onDisplayFailed = [weak, unit, info, error](int code, const std::string& m) {
            if (auto c = weak.lock(); c)
                if (auto f = c->Interstitial().onDisplayFailed) f(unit, error(code, m), info());
        };
        raw->onClicked = [weak, unit, info] {
            if (auto c = weak.lock(); c)
                if (auto f = c->Interstitial().onClicked) f(unit, info());
        };
        raw->onHidden = [weak, unit, info] {
            if (auto c = weak.lock(); c)
                if (auto f = c->Interstitial().onHidden) f(unit, info());
        };
        raw->onPaid = [weak, unit, info](double usd) {
            if (auto c = weak.lock(); c)
                if (auto f = c->Interstitial().onRevenuePaid) {
                    MediationAdInfo i = info();
                    i.revenue = usd;
                    f(unit, i);
                }
        };
    } else if (format == SimAdFormat::Rewarded) {
        raw->onLoaded = [weak, unit, info] {
            if (auto c = weak.lock(); c)
                if (auto f = c->Rewarded().onLoaded) f(unit, info());
        };
        raw->onLoadFailed = [weak, unit, error](int code, const std::string& m) {
            if (auto c = weak.lock(); c)
                if (auto f = c->Rewarded().onLoadFailed) f(unit, error(code, m));
        };
        raw->onDisplayed = [weak, unit, info] {
            if (auto c = weak.lock(); c)
                if (auto f = c->Rewarded().onDisplayed) f(unit, info());
        };
        raw->onDisplayFailed = [weak, unit, info, error](int code, const std::string& m) {
            if (auto c = weak.lock(); c)
                if (auto f = c->Rewarded().onDisplayFailed) f(unit, error(code, m), info());
        };
        raw->onClicked = [weak, unit, info] {
            if (auto c = weak.lock(); c)
                if (auto f = c->Rewarded().onClicked) f(unit, info());
        };
        raw->onHidden = [weak, unit, info] {
            if (auto c = weak.lock(); c)
                if (auto f = c->Rewarded().onHidden) f(unit, info());
        };
        raw->onRewarded = [weak, unit, info] {
            if (auto c = weak.lock(); c)
                if (auto f = c->Rewarded().onReceivedReward) f(unit, MediationReward{"coins", 1}, info());
        };
        raw->onPaid = [weak, unit, info](double usd) {
            if (auto c = weak.lock(); c)
                if (auto f = c->Rewarded().onRevenuePaid) {
                    MediationAdInfo i = info();
                    i.revenue = usd;
                    f(unit, i);
                }
        };
    } else {
        raw->onPaid = [weak, unit, info](double usd) {
            if (auto c = weak.lock(); c)
                if (auto f = c->Banner().onRevenuePaid) {
                    MediationAdInfo i = info();
                    i.revenue = usd;
                    f(unit, i);
                }
        };
    }
    return ad;
}

void SimulatedMediationSdk::SetInterstitialCallbacks(InterstitialCallbacks callbacks) {
    std::lock_guard lock(callbacks_->mutex);
    callbacks_->interstitial = std::move(callbacks);
}

void SimulatedMediationSdk::SetRewardedCallbacks(RewardedCallbacks callbacks) {
    std::lock_guard lock(callbacks_->mutex);
    callbacks_->rewarded = std::move(callbacks);
}

void SimulatedMediationSdk::SetBannerCallbacks(BannerCallbacks callbacks) {
    std::lock_guard lock(callbacks_->mutex);
    callbacks_->banner = std::move(callbacks);
}

void SimulatedMediationSdk::Load(std::shared_ptr<SimAd>& slot, SimAdFormat format, const std::string& unit) {
    MainThread::Attach();
    if (slot && slot->unit == unit &&
        (slot->state == SimAd::State::Loading || slot->state == SimAd::State::Loaded))
        return;  // already loading or loaded: nothing new to do
    slot = MakeAd(format, unit);
    core_->RequestLoad(slot);
}

void SimulatedMediationSdk::Show(const std::shared_ptr<SimAd>& ad, SimAdFormat format, const std::string& unit,
                                 const std::string& placement) {
    std::shared_ptr<SimAd> target = ad;
    if (!target || target->unit != unit) target = MakeAd(format, unit);  // fails to display: nothing loaded
    target->placement = placement;
    core_->RequestShow(target);
}

void SimulatedMediationSdk::LoadInterstitial(const std::string& unit) {
    Load(interstitial_, SimAdFormat::Interstitial, unit);
}

bool SimulatedMediationSdk::IsInterstitialReady(const std::string& unit) const {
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
    if (banner_) core_->DestroyAd(banner_);
    banner_ = MakeAd(SimAdFormat::Banner, unit);
    banner_->autoRetry = true;
    core_->RequestLoad(banner_);
}

void SimulatedMediationSdk::ShowBanner(const std::string& unit) {
    if (banner_ && banner_->unit == unit) core_->SetBannerVisible(banner_, true);
}

void SimulatedMediationSdk::HideBanner(const std::string& unit) {
    if (banner_ && banner_->unit == unit) core_->SetBannerVisible(banner_, false);
}

}  // namespace engine::sdk
