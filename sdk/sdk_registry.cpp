/*
 * Keeps one process-wide set of SDK pointers behind a mutex and hands out references into it. The
 * accessors go through Get, which locks and calls Set, and Set fills an empty global with
 * simulated SDKs. Install replaces the whole set, and Reset is an Install of an empty one. The
 * references carry no ownership, so they are valid only while the set or another shared_ptr keeps
 * the object alive.
 */
#include "sdk/sdk_registry.h"

#include <mutex>

#include "engine/log/log.h"
#include "engine/storage/data_dir.h"
#include "sdk/sim/simulated_ad_network.h"
#include "sdk/sim/simulated_attribution.h"
#include "sdk/sim/simulated_firebase.h"
#include "sdk/sim/simulated_mediation.h"

namespace engine::sdk {

namespace {

std::mutex g_mutex;
SdkSet g_set;

// The set, installing the simulated default first when nothing is installed.
SdkSet& Set() {
    // The mediation pointer alone stands for the whole set, as it does in installed(). The caller
    // must hold g_mutex, because this may assign g_set.
    if (!g_set.mediation) {
        DataDirResult dir = DataDir();
        if (!dir.ok())
            Log::Warn("simulated SDKs: {}; analytics and attribution records are not written to disk", dir.error);
        g_set = MakeSimulatedSdks(dir.ok() ? dir.path : std::filesystem::path()).set();
    }
    return g_set;
}

// One SDK of the set, under the lock.
template <class T>
T& Get(std::shared_ptr<T> SdkSet::*member) {
    std::lock_guard lock(g_mutex);
    return *(Set().*member);
}

}  // namespace

MediationSdk& Sdks::Mediation() { return Get(&SdkSet::mediation); }
AdNetworkSdk& Sdks::AdNetwork() { return Get(&SdkSet::adNetwork); }
AppDependencies& Sdks::Dependencies() { return Get(&SdkSet::dependencies); }
AnalyticsSdk& Sdks::Analytics() { return Get(&SdkSet::analytics); }
RemoteConfigSdk& Sdks::RemoteConfig() { return Get(&SdkSet::remoteConfig); }
AttributionSdk& Sdks::Attribution() { return Get(&SdkSet::attribution); }

void Sdks::Install(SdkSet set) {
    SdkSet old;
    {
        std::lock_guard lock(g_mutex);
        old = std::move(g_set);
        g_set = std::move(set);
    }
    // `old` goes here, outside the lock: its threads may still be delivering callbacks that reach the SDKs.
}

void Sdks::Reset() { Install(SdkSet{}); }

bool Sdks::installed() {
    std::lock_guard lock(g_mutex);
    return static_cast<bool>(g_set.mediation);
}

SdkSet SimulatedSdks::set() const {
    return SdkSet{mediation, adNetwork, dependencies, analytics, remoteConfig, attribution};
}

SimulatedSdks MakeSimulatedSdks(const std::filesystem::path& dataFolder, bool scripted) {
    // An empty folder must stay an empty path: joined with a name it would become a relative path
    // such as "analytics.jsonl" in the working directory.
    auto file = [&](const char* name) { return dataFolder.empty() ? std::filesystem::path() : dataFolder / name; };
    SimulatedSdks s;
    s.mediation = std::make_shared<SimulatedMediationSdk>();
    s.adNetwork = std::make_shared<SimulatedAdNetworkSdk>();
    s.dependencies = std::make_shared<SimulatedAppDependencies>();
    s.analytics = std::make_shared<SimulatedAnalytics>(file("analytics.jsonl"));
    s.remoteConfig = std::make_shared<SimulatedRemoteConfig>(file("remote_config.json"));
    s.attribution = std::make_shared<SimulatedAttribution>(file("attribution.jsonl"));
    s.mediation->core().SetScripted(scripted);
    s.adNetwork->core().SetScripted(scripted);
    s.dependencies->scripted = scripted;
    s.remoteConfig->scripted = scripted;
    return s;
}

// The returned handles share ownership with the installed set, so the objects outlive a Reset
// while a test holds them.
SimulatedSdks InstallSimulatedSdks(const std::filesystem::path& dataFolder, bool scripted) {
    SimulatedSdks s = MakeSimulatedSdks(dataFolder, scripted);
    Sdks::Install(s.set());
    return s;
}

}  // namespace engine::sdk
